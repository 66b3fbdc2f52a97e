// A converted document as plain text in UTF-8: the characters of the text, a newline for each
// paragraph end and line break, a tab for each tab, a form feed for each page break, and
// placeholders for fields ("[page]", "[date]") and embedded objects ("[object N]").
#ifndef TARN_HOST_PLAIN_TEXT_WRITER_H
#define TARN_HOST_PLAIN_TEXT_WRITER_H

#include <string>

#include "host/document_content.h"

namespace tarn::host {

// A header or footer included stands on lines of its own: it, and the text before it, end with
// a newline (one is added where the document's text has none).
struct PlainTextParts {
    bool header = false;  // the header's text before the main text
    bool footer = false;  // the footer's text after it
};

std::string renderPlainText(const DocumentContent& document, PlainTextParts parts = {});
// One stream's text, appended to out.
void appendPlainText(std::string& out, const StreamContent& stream);

}  // namespace tarn::host

#endif
