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

}  // namespace

void PlainTextWriter::text(std::u32string_view characters) { write(characters); }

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
    take(before);
    if (buffer_.size() >= kFlushBytes) flush();
}

void PlainTextWriter::take(size_t from) {
    constexpr uint64_t kPrime = 0x100000001b3ull;
    for (size_t i = from; i < buffer_.size(); ++i) {
        hash_ = (hash_ ^ static_cast<uint8_t>(buffer_[i])) * kPrime;
        // The hash of the left-out bytes is the hash at the moment the last of them is taken.
        if (skip_ != 0 && i + 1 - from == skip_) hashOfSkipped_ = hash_;
    }
    if (skip_ == 0) return;
    const size_t leftOut = std::min<uint64_t>(skip_, buffer_.size() - from);
    buffer_.erase(from, leftOut);
    skip_ -= leftOut;
}

void PlainTextWriter::readAgain() {
    // The second reading starts from the writer's first state, and its bytes are counted and
    // hashed from the start again; what the first gave stays in the buffer, or went out.
    firstHash_ = hash_;
    skip_ = written_;
    hash_ = hashOfSkipped_ = kHashStart;
    written_ = 0;
    last_ = 0;
    separatorPending_ = false;
    ownLinesStart_ = 0;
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
