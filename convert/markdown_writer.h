// SPDX-License-Identifier: MIT
// A converted document's main text as CommonMark: each paragraph a paragraph, bold and italic as
// ** and *, line breaks as hard breaks (a backslash at the line's end), page breaks as thematic
// breaks (---), a date field as the day given (YYYY-MM-DD), page fields and objects as the
// placeholders the text converter writes. Every
// character that would otherwise be markup is escaped, so a reader shows the document's text
// as it is.
//
// What Markdown cannot say is left out without a word: the header and the footer, fonts, sizes,
// colours, underline, strike-through, indents, alignment, spacing, tab stops (a tab stays a
// tab), the page's size and margins, and empty paragraphs.
#ifndef TARN_CONVERT_MARKDOWN_WRITER_H
#define TARN_CONVERT_MARKDOWN_WRITER_H

#include <memory>
#include <ostream>
#include <string>

#include "convert/content_sink.h"
#include "convert/document_content.h"

namespace tarn::convert {

// The main text to out as it comes, through a buffer of its own: Markdown needs nothing of the
// document before it, so it is written as the document is read.
class MarkdownWriter : public ContentSink {
public:
    // date: what a date field says, YYYY-MM-DD; empty: its placeholder.
    explicit MarkdownWriter(std::ostream& out, const std::string& date = "");
    ~MarkdownWriter() override;
    MarkdownWriter(const MarkdownWriter&) = delete;
    MarkdownWriter& operator=(const MarkdownWriter&) = delete;

    void text(std::u32string_view characters) override;
    void textUtf8(std::string_view utf8) override;
    void token(const Token& token) override;
    // The main text has ended: its last paragraph and what is buffered go to out.
    void finish();

private:
    class Writer;
    std::unique_ptr<Writer> writer_;
};

// Writes the main text to out as it is made, in pieces.
void writeMarkdown(std::ostream& out, const DocumentContent& document, const std::string& date = "");
std::string renderMarkdown(const DocumentContent& document, const std::string& date = "");

}  // namespace tarn::convert

#endif
