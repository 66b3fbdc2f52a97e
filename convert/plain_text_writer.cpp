// SPDX-License-Identifier: MIT
#include "convert/plain_text_writer.h"

#include <algorithm>
#include <sstream>

#include "host/text_decoding.h"

namespace tarn::convert {

using host::appendUtf8;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushBytes = size_t{1} << 16;

// What a token that is not text stands for in plain text; formatting tokens and the header
// and footer references stand for nothing.
std::u32string plainTextOf(const Token& token) {
    switch (token.tag) {
        case TokenTag::kParaEnd:
        case TokenTag::kLineBreak: return U"\n";
        case TokenTag::kTab: return U"\t";
        case TokenTag::kPageBreak: return U"\f";
        case TokenTag::kSpecial: return token.form == TokenForm::kField ? fieldPlaceholder(token) : U"";
        case TokenTag::kObject: return objectPlaceholder(token);
        default: return U"";
    }
}

// A control character of the document's text, which a terminal would obey rather than show (an
// escape sequence, a backspace over what was written): every C0 control but the tab, line feed
// and form feed plain text itself uses, DEL and the C1 controls. Each becomes U+FFFD, as the XML
// writers replace what XML forbids; tarn dump --raw still gives the exact bytes.
bool isControlForTerminal(char32_t c) {
    if (c == U'\t' || c == U'\n' || c == U'\f') return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

void PlainTextWriter::text(std::u32string_view characters) {
    const auto control = std::find_if(characters.begin(), characters.end(), isControlForTerminal);
    if (control == characters.end()) return write(characters);
    std::u32string shown(characters);
    std::replace_if(shown.begin(), shown.end(), isControlForTerminal, U'\uFFFD');
    write(shown);
}

void PlainTextWriter::token(const Token& token) { write(plainTextOf(token)); }

void PlainTextWriter::write(std::u32string_view characters) {
    if (characters.empty()) return;
    const size_t before = buffer_.size();
    if (separatorPending_) {
        separatorPending_ = false;
        if (written_ != 0 && last_ != '\n') {
            buffer_ += '\n';
            ++written_;
            last_ = '\n';
        }
        ownLinesStart_ = written_;
    }
    const size_t textStart = buffer_.size();
    for (char32_t c : characters) appendUtf8(buffer_, c);
    written_ += buffer_.size() - textStart;
    last_ = buffer_.back();
    if (skip_ != 0) leaveOut(before);
    if (buffer_.size() >= kFlushBytes) flush();
}

void PlainTextWriter::leaveOut(size_t from) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(skip_, buffer_.size() - from));
    // The bytes that ended the first reading are compared with the bytes the second gives at
    // the same places: a second text that is shifted or changed shows there.
    const uint64_t compareFrom = skipTotal_ - lastWritten_.size();
    const uint64_t first = skipTotal_ - skip_;
    for (size_t i = 0; i < count; ++i)
        if (first + i >= compareFrom && buffer_[from + i] != lastWritten_[first + i - compareFrom]) alike_ = false;
    buffer_.erase(from, count);
    skip_ -= count;
}

void PlainTextWriter::readAgain() {
    // The second reading starts from the writer's first state and is counted from the start
    // again; what the first gave stays in the buffer, or went out.
    rememberLastWritten();
    skip_ = skipTotal_ = written_;
    alike_ = true;
    written_ = 0;
    last_ = 0;
    separatorPending_ = false;
    ownLinesStart_ = 0;
}

void PlainTextWriter::rememberLastWritten() {
    const size_t fromBuffer = std::min(buffer_.size(), kComparedBytes);
    lastWritten_.append(buffer_, buffer_.size() - fromBuffer, fromBuffer);
    if (lastWritten_.size() > kComparedBytes) lastWritten_.erase(0, lastWritten_.size() - kComparedBytes);
}

void PlainTextWriter::beginOwnLines() {
    separatorPending_ = true;
    ownLinesStart_ = written_;
}

void PlainTextWriter::endOwnLines() {
    const bool wroteSome = !separatorPending_ && written_ != ownLinesStart_;
    separatorPending_ = false;
    if (wroteSome && last_ != '\n') write(U"\n");
}

void PlainTextWriter::flush() {
    // Once a piece of 64 KiB: what a second reading compares its text with.
    rememberLastWritten();
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void writePlainTextHeader(PlainTextWriter& writer, const DocumentContent& document, PlainTextParts parts) {
    if (!parts.header || !document.header) return;
    writer.beginOwnLines();
    document.header->replay(writer);
    writer.endOwnLines();
}

void writePlainTextFooter(PlainTextWriter& writer, const DocumentContent& document, PlainTextParts parts) {
    if (!parts.footer || !document.footer) return;
    writer.beginOwnLines();
    document.footer->replay(writer);
    writer.endOwnLines();
}

void writePlainText(PlainTextWriter& writer, const DocumentContent& document, PlainTextParts parts) {
    writePlainTextHeader(writer, document, parts);
    document.main.replay(writer);
    writePlainTextFooter(writer, document, parts);
}

std::string renderPlainText(const DocumentContent& document, PlainTextParts parts) {
    std::ostringstream out;
    PlainTextWriter writer(out);
    writePlainText(writer, document, parts);
    writer.flush();
    return out.str();
}

}  // namespace tarn::convert
