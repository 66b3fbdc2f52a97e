#include "convert/plain_text_writer.h"

#include <algorithm>
#include <sstream>

#include "host/text_decoding.h"

namespace tarn::host {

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
    if (separatorPending_) {
        separatorPending_ = false;
        if (written_ != 0 && last_ != '\n') {
            buffer_ += '\n';
            ++written_;
            last_ = '\n';
        }
        ownLinesStart_ = written_;
    }
    const size_t before = buffer_.size();
    for (char32_t c : characters) appendUtf8(buffer_, c);
    written_ += buffer_.size() - before;
    last_ = buffer_.back();
    if (buffer_.size() >= kFlushBytes) flush();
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

}  // namespace tarn::host
