// SPDX-License-Identifier: MIT
#include "convert/markdown_writer.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "convert/buffered_output.h"
#include "convert/html_styles.h"
#include "convert/utf8_text.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::isNoncharacter;
using host::isSurrogate;
using host::toUtf8;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

bool isAsciiPunctuation(char32_t c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// CommonMark's white space and punctuation, as its rules for emphasis see them (ASCII's are
// all a document's text has in these places once escaped; the Unicode ones count the same).
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000; }
bool isPunctuation(char32_t c) {
    return isAsciiPunctuation(c) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
           (c >= 0x3001 && c <= 0x3003) || c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 ||
           c == 0xBB || c == 0xBF;
}

// Characters that are markup wherever they stand, in CommonMark or in the Markdown readers that
// add to it (tables, strike-through, mathematics, citations, superscripts). Escaping any ASCII
// punctuation is allowed, so escaping more than one reader needs costs nothing.
constexpr bool alwaysEscaped(char32_t c) {
    switch (c) {
        case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '#':
        case '~': case '|': case '$': case '^': case '@': case '&': return true;
        default: return false;
    }
}

// The bytes that may need a backslash inside a line that has text: those always escaped, and
// the . and ) that would end an ordered list's number.
constexpr std::array<bool, 256> kMarkup = [] {
    std::array<bool, 256> marks{};
    for (unsigned c = 0; c < 0x80; ++c) marks[c] = alwaysEscaped(c) || c == '.' || c == ')';
    return marks;
}();

bool dropped(char32_t c) {
    const bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F);
    return control || isNoncharacter(c) || isSurrogate(c) || c > 0x10FFFF;
}

// One paragraph as it is made: its lines, the text of one emphasis at a time kept until the
// emphasis changes, because whether ** can stand around it depends on its first and last
// characters. A long paragraph is handed on as it goes (handOnWhenLarge), all but its last
// character, which emphasis after it looks back at; a long stretch of text without emphasis is
// escaped as it comes. Only a stretch of one emphasis is held to its end.
class ParagraphText {
public:
    static constexpr char32_t kLineEnd = 0xFFFFFFFF;

    // utf8: well-formed, whole characters.
    void text(std::string_view utf8, uint32_t emphasis) {
        if (emphasis != pendingEmphasis_ && !utf8.empty()) endPiece(firstCodePoint(utf8));
        pendingEmphasis_ = emphasis;
        const size_t held = pending_.size();
        // Printable ASCII, most of any text, goes over in stretches.
        size_t from = 0;
        for (size_t at = printableAsciiEnd(utf8, 0); at < utf8.size(); at = printableAsciiEnd(utf8, at)) {
            pending_.append(utf8.data() + from, at - from);
            const size_t start = at;
            const char32_t c = nextCodePoint(utf8, at);
            if (c == '\n' || c == '\r') pending_ += ' ';
            else if (!dropped(c)) pending_.append(utf8.data() + start, at - start);
            from = at;
        }
        pending_.append(utf8.data() + from, utf8.size() - from);
        if (!pendingHasText_) pendingHasText_ = pending_.find_first_not_of(" \t", held) != std::string::npos;
    }

    void lineBreak() {
        endPiece(kLineEnd);
        // Breaks wait for text after them: one at the paragraph's end would be a backslash.
        if (!out_.empty() || handed_) ++pendingBreaks_;
    }

    bool empty() const { return out_.empty() && pending_.empty() && !handed_; }
    bool handedSome() const { return handed_; }

    static constexpr size_t kHandOnBytes = size_t{1} << 16;
    // Past kHandOnBytes, what the paragraph made so far goes to the end of `to`.
    void handOnWhenLarge(std::string& to) {
        // A piece without emphasis is escaped the same in parts, once its line has text or the
        // piece gives it some: at the line's start, the white space that starts it is escaped in
        // a way of its own.
        if (pending_.size() >= kHandOnBytes && (pendingEmphasis_ & (kBold | kItalic)) == 0 &&
            (lineHasText_ || pendingHasText_))
            endPiece(kLineEnd);
        if (out_.size() < kHandOnBytes) return;
        const size_t keep = characterStartBefore(out_, out_.size());
        if (lineStart_ < keep) {
            const std::string_view line = std::string_view(out_).substr(lineStart_, keep - lineStart_);
            const bool digits = std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
            handedLine_ = digits && handedLine_ != HandedLine::kOther ? HandedLine::kDigits : HandedLine::kOther;
        }
        to.append(out_, 0, keep);
        out_.erase(0, keep);
        lineStart_ = lineStart_ > keep ? lineStart_ - keep : 0;
        handed_ = true;
    }

    // The paragraph, ending without a newline; the object starts a new one.
    std::string take() {
        endPiece(kLineEnd);
        std::string paragraph = std::move(out_);
        *this = ParagraphText();
        return paragraph;
    }

private:
    // next: the character that follows the piece in the text, kLineEnd when none does on its
    // line.
    void endPiece(char32_t next) {
        if (pending_.empty()) return;
        // The piece is taken out of pending_, each keeping the room it has.
        piece_.swap(pending_);
        pending_.clear();
        pendingHasText_ = false;
        const std::string_view piece = piece_;
        const uint32_t emphasis = pendingEmphasis_ & (kBold | kItalic);
        if (emphasis == 0) {
            appendEscaped(piece);
            return;
        }
        // Emphasis cannot start or end with white space: it stays outside.
        size_t first = 0, last = piece.size();
        while (first < last) {
            size_t after = first;
            if (!isSpace(nextCodePoint(piece, after))) break;
            first = after;
        }
        while (last > first) {
            const size_t start = characterStartBefore(piece, last);
            size_t at = start;
            if (!isSpace(nextCodePoint(piece, at))) break;
            last = start;
        }
        appendEscaped(piece.substr(0, first));
        if (first == last) return;
        const std::string_view core = piece.substr(first, last - first);
        std::string& escaped = escaped_;
        escaped.clear();
        escapeInto(escaped, core);
        // What follows is white space, the line's end, or punctuation (escaped or not, the
        // character written next is punctuation then; so is the * or < of emphasis after it).
        const bool nextAllows = last < piece.size() || next == kLineEnd || isSpace(next) || isPunctuation(next) ||
                                next == '\n' || next == '\r';
        const std::string_view delimiter = emphasis == (kBold | kItalic) ? "***" : emphasis == kBold ? "**" : "*";
        // The rules for a * run that opens and one that closes (left- and right-flanking): the
        // character inside may be punctuation only where the one outside is white space,
        // punctuation or the line's edge. A * just before would join the runs.
        const char32_t before = lastCharacter();
        const bool beforeAllows = before == 0 || isSpace(before) || isPunctuation(before);
        const bool opens = !isPunctuation(firstCodePoint(escaped)) || beforeAllows;
        const bool closes = !isPunctuation(lastCodePoint(escaped)) || nextAllows;
        if (opens && closes && before != '*') {
            out_ += delimiter;
            out_ += escaped;
            out_ += delimiter;
        } else {
            // Where no * can stand, the inline HTML CommonMark allows says the same.
            const bool bold = emphasis & kBold, italic = emphasis & kItalic;
            out_ += bold ? (italic ? "<strong><em>" : "<strong>") : "<em>";
            out_ += escaped;
            out_ += bold ? (italic ? "</em></strong>" : "</strong>") : "</em>";
        }
        appendEscaped(piece.substr(last));
    }

    void appendEscaped(std::string_view characters) {
        std::string& escaped = escaped_;
        escaped.clear();
        escapeInto(escaped, characters);
        out_ += escaped;
    }

    // Escapes characters that go on the current line (the line's start is where out_ is now
    // when it is empty or ends with a break). Byte by byte: every character escaped is ASCII,
    // and the bytes of the others go over as they are. Once the line has text, only the bytes
    // kMarkup marks need a look: what lies between them goes over in stretches.
    void escapeInto(std::string& escaped, std::string_view characters) {
        size_t at = 0;
        while (at < characters.size() && (pendingBreaks_ != 0 || !lineHasText_))
            escapeAtLineStart(escaped, characters[at++]);
        while (at < characters.size()) {
            size_t end = at;
            while (end < characters.size() && !kMarkup[static_cast<unsigned char>(characters[end])]) ++end;
            escaped.append(characters.data() + at, end - at);
            if (end == characters.size()) return;
            const char c = characters[end];
            if (alwaysEscaped(static_cast<unsigned char>(c)) || digitsOnlySoFar(escaped)) escaped += '\\';
            escaped += c;
            at = end + 1;
        }
    }

    // One character where the line has no text yet, or breaks wait before it.
    void escapeAtLineStart(std::string& escaped, char c) {
        if (pendingBreaks_ != 0) {
            for (; pendingBreaks_ != 0; --pendingBreaks_) out_ += "\\\n";
            lineStart_ = out_.size();
            handedLine_ = HandedLine::kNone;
            lineHasText_ = false;
        }
        const bool atLineStart = !lineHasText_ && escaped.empty();
        if (!lineHasText_) {
            // White space that begins a line would indent it, and four spaces make code:
            // as character references it is text.
            if (c == ' ') {
                escaped += "&#32;";
                return;
            }
            if (c == '\t') {
                escaped += "&#9;";
                return;
            }
        }
        if (alwaysEscaped(static_cast<unsigned char>(c)) || (atLineStart && (c == '-' || c == '+' || c == '=')) ||
            ((c == '.' || c == ')') && digitsOnlySoFar(escaped))) {
            escaped += '\\';
        }
        escaped += c;
        lineHasText_ = true;
    }

    // An ordered list starts with up to nine digits and . or ): the line so far is digits.
    bool digitsOnlySoFar(const std::string& escaped) const {
        if (handedLine_ == HandedLine::kOther) return false;
        const std::string_view line = std::string_view(out_).substr(lineStart_);
        if (line.empty() && escaped.empty() && handedLine_ == HandedLine::kNone) return false;
        for (char c : line)
            if (c < '0' || c > '9') return false;
        for (char c : escaped)
            if (c < '0' || c > '9') return false;
        return true;
    }

    char32_t lastCharacter() const {
        if (out_.empty() || out_.back() == '\n') return 0;
        return lastCodePoint(out_);
    }

    // What of the current line went on already: nothing, digits only, or more.
    enum class HandedLine { kNone, kDigits, kOther };

    std::string out_;
    bool handed_ = false;  // some of the paragraph went on
    HandedLine handedLine_ = HandedLine::kNone;
    std::string pending_;  // UTF-8
    bool pendingHasText_ = false;  // more than spaces and tabs in it
    std::string piece_;    // the piece being ended
    std::string escaped_;  // its characters escaped
    uint32_t pendingEmphasis_ = 0;
    size_t pendingBreaks_ = 0;
    size_t lineStart_ = 0;
    bool lineHasText_ = false;
};

}  // namespace

class MarkdownWriter::Writer {
public:
    Writer(std::ostream& stream, std::string date) : output_(stream), out_(output_.buffer()), date_(std::move(date)) {}

    void finish() {
        endParagraph();
        output_.flush();
    }

    void text(std::string_view utf8) {
        paragraph_.text(utf8, character_.attributes);
        handOn();
    }

    void token(const Token& token) {
        if (applyCharacterToken(character_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab: paragraph_.text("\t", character_.attributes); break;
            case TokenTag::kLineBreak: paragraph_.lineBreak(); break;
            case TokenTag::kParaEnd: endParagraph(); break;
            case TokenTag::kPageBreak:
                endParagraph();
                out_ += "---\n\n";
                break;
            case TokenTag::kSpecial:
                if (token.form == TokenForm::kField) paragraph_.text(fieldTextUtf8(token, date_), character_.attributes);
                break;
            case TokenTag::kObject: paragraph_.text(toUtf8(objectPlaceholder(token)), character_.attributes); break;
            default: break;
        }
        handOn();
    }

private:
    void handOn() {
        paragraph_.handOnWhenLarge(out_);
        output_.flushWhenLarge();
    }

    void endParagraph() {
        if (paragraph_.empty()) return;
        const bool handed = paragraph_.handedSome();
        const std::string text = paragraph_.take();
        if (text.empty() && !handed) return;
        out_ += text;
        out_ += "\n\n";
    }

    BufferedOutput output_;
    std::string& out_;
    const std::string date_;
    CharacterFormat character_;
    ParagraphText paragraph_;
};

MarkdownWriter::MarkdownWriter(std::ostream& out, const std::string& date)
    : writer_(std::make_unique<Writer>(out, date)) {}
MarkdownWriter::~MarkdownWriter() = default;
void MarkdownWriter::text(std::u32string_view characters) { writer_->text(toUtf8(characters)); }
void MarkdownWriter::textUtf8(std::string_view utf8) { writer_->text(utf8); }
void MarkdownWriter::token(const Token& token) { writer_->token(token); }
void MarkdownWriter::finish() { writer_->finish(); }

void writeMarkdown(std::ostream& out, const DocumentContent& document, const std::string& date) {
    MarkdownWriter writer(out, date);
    document.main.replay(writer);
    writer.finish();
}

std::string renderMarkdown(const DocumentContent& document, const std::string& date) {
    std::ostringstream out;
    writeMarkdown(out, document, date);
    return out.str();
}

}  // namespace tarn::convert
