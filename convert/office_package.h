// SPDX-License-Identifier: MIT
// The end of writing an office package (DOCX, ODT), the same for both: the pictures added after
// the parts, the archive ended and handed to the stream whole, and memory that runs out while
// the package is made turned into a failure.
#ifndef TARN_CONVERT_OFFICE_PACKAGE_H
#define TARN_CONVERT_OFFICE_PACKAGE_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/office_objects.h"
#include "convert/zip_archive.h"
#include "host/failure_reasons.h"

namespace tarn::convert {

using host::Failure;

// Adds the pictures, stored (they are compressed already), ends the archive and writes it to
// out, when partsAdded says the parts went in. False, and the zip library's reason in *failure,
// otherwise; out then holds nothing.
bool finishPackage(ZipArchive& zip, bool partsAdded, const std::vector<Picture>& pictures, std::ostream& out,
                   Failure* failure);

// What write returns; false and out of memory in *failure when memory runs out in it.
bool writeWithinMemory(const std::function<bool()>& write, Failure* failure);

}  // namespace tarn::convert

#endif
