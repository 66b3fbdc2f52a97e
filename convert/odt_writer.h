// SPDX-License-Identifier: MIT
// A converted document as an ODT file (OpenDocument Text): a zip package whose first member is
// `mimetype`, stored, then content.xml (the main text and the automatic styles of its paragraphs
// and runs), styles.xml (the default style, the page layout with the page's size and margins,
// and the master page that holds the header and the footer), meta.xml and META-INF/manifest.xml.
//
// Paragraphs carry their indents, alignment, spacing and tab stops (type, position, leader); runs
// their font, size, colour, bold, italic, underline and strike-through; the page-number field is
// a text:page-number field and the date field a text:date field, each showing the placeholder of
// the plain text until the word processor updates it. A page break starts a new paragraph that
// breaks the page before it (ODF has no page break inside a paragraph). Embedded objects that
// are images are pictures in Pictures/ (see office_objects.h).
//
// Tab stops are measured from the paragraph's left indent in ODF, as LibreOffice places them,
// and from the page's left margin in the token stream: each stop is moved by the indent, and a
// stop left of the indent, where no tab of the paragraph can go, is left out. The header and the
// footer stand inside the page's margins, as ODF places them.
#ifndef TARN_CONVERT_ODT_WRITER_H
#define TARN_CONVERT_ODT_WRITER_H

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
// given, becomes the document's title in meta.xml. Every object is left out.
bool writeOdt(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure);
// The same, with the images among the objects the conversion read.
bool writeOdt(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
              std::ostream& out, Failure* failure);

}  // namespace tarn::convert

#endif
