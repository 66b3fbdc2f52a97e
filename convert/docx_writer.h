// SPDX-License-Identifier: MIT
// A converted document as a DOCX file (Office Open XML, WordprocessingML): a zip package of
// word/document.xml (the main text, and the section's page size and margins), word/styles.xml,
// word/settings.xml, word/fontTable.xml (the document's fonts), word/header1.xml and
// word/footer1.xml when the document has them, and the content types and relationships that tie
// the parts together.
//
// Each paragraph carries its indents, alignment, spacing and tab stops (type, position, leader);
// each run its font, size, colour, bold, italic, underline and strike-through; line breaks and
// page breaks are breaks; the page-number field is a PAGE field and the date field a DATE field,
// each showing the placeholder of the plain text until the word processor updates it. Embedded
// objects that are images are pictures in word/media (see office_objects.h).
//
// Measurements in the token stream are twips, the unit WordprocessingML takes, so they go in as
// they are; tab stops are measured from the page's left margin in both.
#ifndef TARN_CONVERT_DOCX_WRITER_H
#define TARN_CONVERT_DOCX_WRITER_H

#include <ostream>
#include <string>

#include "convert/document_content.h"
#include "convert/document_rendering.h"
#include "convert/office_objects.h"

namespace tarn::convert {

using host::Failure;

// Writes the package to out. False, and why in *failure, when the zip library
// fails ("out of memory" when memory ran out); out then holds part of the package at most, which
// the caller throws away. The settings' title, when
// given, becomes the package's title. Every object is left out.
bool writeDocx(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure);
// The same, with the images among the objects the conversion read.
bool writeDocx(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
               std::ostream& out, Failure* failure);

}  // namespace tarn::convert

#endif
