// SPDX-License-Identifier: MIT
// What the storage library finds in a file that is no readable Works document, as a failure of
// failure_reasons.h: its status as a reason ("not a compound file", "compound file damaged: a
// sector chain loops"), and, for a compound file without a document stream, the streams it holds
// instead and whose file that makes it ("it holds WordDocument, ...: a Word document?").
#ifndef TARN_HOST_COMPOUND_FILE_REASONS_H
#define TARN_HOST_COMPOUND_FILE_REASONS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host/failure_reasons.h"
#include "host/storage_library.h"

namespace tarn::host {

// The failure for a BrindlioStatus other than kBrindlioOk; stream names the stream the damage
// was met on, when it was met on one.
Failure storageFailure(const StorageLibrary& library, uint32_t status, std::string_view stream = {});

// " (it holds A, B, ...: a Word document?)": the streams at the top of the document, those named
// by their program first and the property streams (a control character first) after them, each
// kind in name order, so many and the rest counted; and the program's kind of file where a stream
// tells it, or else guess when one is given ("a Publisher file", neighbour_files.h). Empty when
// the streams cannot be listed.
std::string whatTheFileHolds(const StorageLibrary& library, StorageHandle document, const char* guess = nullptr);

}  // namespace tarn::host

#endif
