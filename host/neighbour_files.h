// SPDX-License-Identifier: MIT
// The files of Works' neighbours that a user takes for Works documents: Works' own spreadsheets
// and databases, which the word processor's reader cannot read, and Microsoft Publisher's
// files, whose "CONTENTS" stream (a name the reader tries for a Works document stream) begins
// with no Works header. Each is told by the signs its program leaves in the compound file, in
// the table of neighbour_files.cpp: the CompObj stream's names (compobj_stream.h), a stream's
// first bytes, a storage's name. A sign in which a program names its file names it alone;
// the weaker ones, a stream or storage that programs of other kinds could also have, name it
// two together, and one alone is a guess ("a Publisher file?").
#ifndef TARN_HOST_NEIGHBOUR_FILES_H
#define TARN_HOST_NEIGHBOUR_FILES_H

#include <optional>

#include "host/failure_reasons.h"
#include "host/storage_library.h"

namespace tarn::host {

struct Neighbour {
    // The reason that names the file's kind when its signs are sure of it
    // (FailureReason::kWorksSpreadsheet, ...).
    std::optional<FailureReason> named;
    // Else, when only a weak sign is there, the kind as a guess: "a Publisher file". Null when
    // no sign of a neighbour is there.
    const char* guess = nullptr;
};

// What the signs of the open document say it is. The streams are listed once, and no more than
// the first bytes of CompObj (kCompObjBytesRead) and of CONTENTS are read; a sign that cannot be
// read is not there.
Neighbour neighbourOf(const StorageLibrary& library, StorageHandle document);

}  // namespace tarn::host

#endif
