// SPDX-License-Identifier: MIT
// What writing an office package (DOCX, ODT) does the same for both: the main text's part
// streamed into its member as it is written, the pictures added after the parts and the archive
// ended, and memory that runs out while the package is made turned into a failure.
#ifndef TARN_CONVERT_OFFICE_PACKAGE_H
#define TARN_CONVERT_OFFICE_PACKAGE_H

#include <functional>
#include <string_view>
#include <vector>

#include "convert/office_objects.h"
#include "convert/xml_element_writer.h"
#include "convert/zip_archive.h"
#include "host/failure_reasons.h"

namespace tarn::convert {

using host::Failure;

// The member name written by write, handed to the archive in pieces as it is written (see
// XmlElementWriter::streamTo). False when the archive fails (its failure() says why).
bool streamPart(ZipArchive& zip, std::string_view name, const std::function<void(XmlElementWriter&)>& write);

// Adds the pictures, stored (they are compressed already), and ends the archive, when
// partsAdded says the parts went in. False, and the zip library's reason in *failure, otherwise;
// the archive's stream then holds part of the package at most, which the caller throws away.
bool finishPackage(ZipArchive& zip, bool partsAdded, const std::vector<Picture>& pictures, Failure* failure);

// What write returns; false and out of memory in *failure when memory runs out in it.
bool writeWithinMemory(const std::function<bool()>& write, Failure* failure);

}  // namespace tarn::convert

#endif
