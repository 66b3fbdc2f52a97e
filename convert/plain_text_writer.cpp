// SPDX-License-Identifier: MIT
#include "convert/plain_text_writer.h"

#include <algorithm>
#include <cstring>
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

// The same characters in UTF-8 text: a C0 control or DEL is one byte of its own, a C1 control
// the two bytes 0xC2 0x80 to 0xC2 0x9F. The length of the one at `at`, or 0.
size_t controlForTerminalAt(std::string_view utf8, size_t at) {
    const auto byte = static_cast<uint8_t>(utf8[at]);
    if (byte < 0x80) return isControlForTerminal(byte) ? 1 : 0;
    return byte == 0xC2 && at + 1 < utf8.size() && static_cast<uint8_t>(utf8[at + 1]) <= 0x9F ? 2 : 0;
}

// Where the first of them stands, or npos. Eight bytes at a time: a word without a byte below
// 0x20, a DEL or a 0xC2 holds none (tabs, line feeds and form feeds are looked at one by one).
size_t firstControlForTerminal(std::string_view utf8) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
    const auto hasZeroByte = [&](uint64_t word) { return ((word - kOnes) & ~word & kHighBits) != 0; };
    size_t at = 0;
    for (; at + 8 <= utf8.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, utf8.data() + at, sizeof word);
        const bool belowSpace = ((word - kOnes * 0x20) & ~word & kHighBits) != 0;
        if (belowSpace || hasZeroByte(word ^ (kOnes * 0x7F)) || hasZeroByte(word ^ (kOnes * 0xC2))) {
            for (size_t i = at; i < at + 8; ++i)
                if (controlForTerminalAt(utf8, i)) return i;
        }
    }
    for (; at < utf8.size(); ++at)
        if (controlForTerminalAt(utf8, at)) return at;
    return std::string_view::npos;
}

}  // namespace

void PlainTextWriter::text(std::u32string_view characters) {
    const auto control = std::find_if(characters.begin(), characters.end(), isControlForTerminal);
    if (control == characters.end()) return write(characters);
    std::u32string shown(characters);
    std::replace_if(shown.begin(), shown.end(), isControlForTerminal, U'\uFFFD');
    write(shown);
}

void PlainTextWriter::textUtf8(std::string_view utf8) {
    size_t control = firstControlForTerminal(utf8);
    if (control == std::string_view::npos) return writeUtf8(utf8);
    scratch_.clear();
    size_t from = 0;
    for (; control < utf8.size(); ++control) {
        const size_t length = controlForTerminalAt(utf8, control);
        if (length == 0) continue;
        scratch_.append(utf8, from, control - from);
        scratch_ += "\xEF\xBF\xBD";  // U+FFFD
        from = control + length;
        control = from - 1;
    }
    scratch_.append(utf8, from);
    writeUtf8(scratch_);
}

void PlainTextWriter::token(const Token& token) { write(plainTextOf(token)); }

void PlainTextWriter::write(std::u32string_view characters) {
    scratch_.clear();
    for (char32_t c : characters) appendUtf8(scratch_, c);
    writeUtf8(scratch_);
}

void PlainTextWriter::writeUtf8(std::string_view utf8) {
    if (utf8.empty()) return;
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
    buffer_.append(utf8);
    written_ += utf8.size();
    last_ = utf8.back();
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
    // A separator still pending means nothing was written. It is cleared either way, or the text
    // that follows would get it.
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
    // writePlainText leaves the last piece buffered, so without this the string would lack its
    // end.
    writer.flush();
    return out.str();
}

}  // namespace tarn::convert
