// The formats whose files are zip packages of XML parts (DOCX, ODT), reached through one table
// so that a build holds the writers it has: a format without its writer fails each document
// with a one-line reason instead of writing a file that is not one.
#ifndef TARN_HOST_OFFICE_FORMATS_H
#define TARN_HOST_OFFICE_FORMATS_H

#include <ostream>
#include <string>

#include "convert/document_content.h"
#include "convert/document_rendering.h"
#include "convert/office_objects.h"

namespace tarn::host {

// The writer of one package format: the whole file to out, or false and why in
// *failure.
using PackageWriter = bool (*)(const DocumentContent& content, const RenderSettings& settings,
                               const OfficeObjects& objects, std::ostream& out, Failure* failure);

// Writes the document in format (kDocx or kOdt). False and why in *failure when
// the writer fails, or when this build has no writer for the format ("DOCX is not in this
// build").
bool writePackageDocument(OutputFormat format, const DocumentContent& content, const RenderSettings& settings,
                          const OfficeObjects& objects, std::ostream& out, Failure* failure);

}  // namespace tarn::host

#endif
