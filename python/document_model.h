// SPDX-License-Identifier: MIT
// A document as the Python module shows it: its paragraphs (main text, header, footer), each with
// its format and its runs of text with theirs, the page, the fonts and the embedded objects. The
// outputs (Document.to) come from the converters as the tool's do; this is the part the
// converters do not hand out, read once when the document is opened and kept, since a Python
// caller walks it as often as it likes.
//
// The paragraphs come from the office writers' reading of a stream (office_paragraphs.h), so a
// paragraph, a run and a tab stop are what DOCX and ODT make of them.
#ifndef TARN_PYTHON_DOCUMENT_MODEL_H
#define TARN_PYTHON_DOCUMENT_MODEL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/html_styles.h"
#include "host/failure_reasons.h"
#include "host/opened_document.h"

namespace tarn::python {

// Characters of one format in a row: text, and the tabs, breaks, fields and objects among it as
// plain text has them ("\t", "\n", "\f", "[page]", "[object 3]").
struct RunModel {
    std::string text;  // UTF-8
    convert::CharacterFormat format;
};

struct ParagraphModel {
    std::vector<RunModel> runs;
    convert::ParagraphFormat format;
    uint32_t leader = 0;  // the character its tabs are drawn with, 0 for none
};

struct ObjectModel {
    std::string name;            // the object's stream name, as the text names it ("[object N]")
    std::vector<uint8_t> bytes;  // empty when it could not be read whole
    bool whole = false;
};

struct DocumentModel {
    std::vector<ParagraphModel> paragraphs;
    std::optional<std::vector<ParagraphModel>> header;
    std::optional<std::vector<ParagraphModel>> footer;
    convert::PageGeometry page;
    std::vector<std::string> fonts;  // face names, UTF-8, by TokFont's number
    std::vector<ObjectModel> objects;
};

// Reads the document into *model; false and why in *failure when it cannot be read. A document
// whose formatting fails the reader is read again without it, as the converters do (without
// strict), and then has no formatting here either.
bool readDocumentModel(const host::OpenedDocument& document, DocumentModel* model, host::Failure* failure);

}  // namespace tarn::python

#endif
