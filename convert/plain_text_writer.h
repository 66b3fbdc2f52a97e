// SPDX-License-Identifier: MIT
// A converted document as plain text in UTF-8: the characters of the text, a newline for each
// paragraph end and line break, a tab for each tab, a form feed for each page break, and
// placeholders for fields ("[page]", "[date]") and embedded objects ("[object N]"). Every
// other control character of the text (C0 but tab, line feed and form feed; DEL; C1), which a
// terminal would obey, is written as U+FFFD.
#ifndef TARN_CONVERT_PLAIN_TEXT_WRITER_H
#define TARN_CONVERT_PLAIN_TEXT_WRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "convert/content_sink.h"
#include "convert/document_content.h"

namespace tarn::convert {

using host::Token;

// A header or footer included stands on lines of its own: it, and the text before it, end with
// a newline (one is added where the document's text has none).
struct PlainTextParts {
    bool header = false;  // the header's text before the main text
    bool footer = false;  // the footer's text after it
};

// Writes the text it is given to out as it comes, through a buffer of its own.
class PlainTextWriter : public ContentSink {
public:
    // What is still buffered when the writer goes is dropped: flush() hands it on.
    explicit PlainTextWriter(std::ostream& out) : out_(out) {}
    PlainTextWriter(const PlainTextWriter&) = delete;
    PlainTextWriter& operator=(const PlainTextWriter&) = delete;

    void text(std::u32string_view characters) override;
    void textUtf8(std::string_view utf8) override;
    void token(const Token& token) override;

    // The text from beginOwnLines to endOwnLines stands on lines of its own when it is not
    // empty: a newline goes before it unless it starts a line, and after it unless it ends one.
    void beginOwnLines();
    void endOwnLines();
    // Hands what is buffered to the stream.
    void flush();

    // The document is read again from its start (without its formatting, text_recovery.h), and
    // gives the same text: what it gives up to where the first reading got is not written a
    // second time, only what comes after. (Text already handed to the stream cannot be taken
    // back; formatting is never text, so the second reading's text begins with the first's.)
    void readAgain();
    // After a second reading: whether it gave at least as much text as the first, ending, where
    // the first reading ended, in the same last bytes. (The first reading's text cannot be kept
    // whole, nor hashed byte by byte without slowing every document down: its last bytes show a
    // second text that is shifted or cut.)
    bool readAgainAlike() const { return skip_ == 0 && alike_; }

private:
    void write(std::u32string_view characters);
    void writeUtf8(std::string_view utf8);
    // Leaves out what a second reading gives again of the bytes the buffer holds from `from` on.
    void leaveOut(size_t from);
    // Keeps the last kComparedBytes given so far, the buffer's included.
    void rememberLastWritten();

    static constexpr size_t kComparedBytes = 256;

    std::ostream& out_;
    std::string buffer_;
    std::string scratch_;  // text as it is written: the UTF-8 of characters, or of text with its controls replaced
    uint64_t written_ = 0;
    char last_ = 0;
    bool separatorPending_ = false;
    uint64_t ownLinesStart_ = 0;
    std::string lastWritten_;  // the last bytes given, at most kComparedBytes
    uint64_t skip_ = 0;        // bytes still to leave out in a second reading
    uint64_t skipTotal_ = 0;   // bytes the first reading gave
    bool alike_ = true;        // the bytes left out so far matched the first reading's last bytes
};

// The parts asked for of a document whose main text was kept, to the writer.
void writePlainText(PlainTextWriter& writer, const DocumentContent& document, PlainTextParts parts);
// Writes the header, when asked for and there, before whatever the writer is given next.
void writePlainTextHeader(PlainTextWriter& writer, const DocumentContent& document, PlainTextParts parts);
// Writes the footer, when asked for and there, after what the writer was given.
void writePlainTextFooter(PlainTextWriter& writer, const DocumentContent& document, PlainTextParts parts);

std::string renderPlainText(const DocumentContent& document, PlainTextParts parts = {});

}  // namespace tarn::convert

#endif
