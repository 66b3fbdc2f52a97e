// SPDX-License-Identifier: MIT
#include "convert/markdown_writer.h"

#include <sstream>

#include "convert/buffered_output.h"
#include "convert/html_styles.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::appendUtf8;
using host::decodeUtf8Lossy;
using host::isNoncharacter;
using host::isSurrogate;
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
bool alwaysEscaped(char32_t c) {
    switch (c) {
        case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '#':
        case '~': case '|': case '$': case '^': case '@': case '&': return true;
        default: return false;
    }
}

bool dropped(char32_t c) {
    const bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F);
    return control || isNoncharacter(c) || isSurrogate(c) || c > 0x10FFFF;
}

// One paragraph as it is made: its lines, the text of one emphasis at a time kept until the
// emphasis changes, because whether ** can stand around it depends on its first and last
// characters.
class ParagraphText {
public:
    static constexpr char32_t kLineEnd = 0xFFFFFFFF;

    void text(std::u32string_view characters, uint32_t emphasis) {
        if (emphasis != pendingEmphasis_ && !characters.empty()) endPiece(characters.front());
        pendingEmphasis_ = emphasis;
        // Printable ASCII, most of any text, goes over in stretches.
        for (size_t at = 0; at < characters.size();) {
            size_t end = at;
            while (end < characters.size() && characters[end] >= 0x20 && characters[end] < 0x7F) ++end;
            pending_.append(characters.substr(at, end - at));
            if (end == characters.size()) break;
            char32_t c = characters[end];
            if (c == '\n' || c == '\r') c = ' ';
            if (!dropped(c)) pending_ += c;
            at = end + 1;
        }
    }

    void lineBreak() {
        endPiece(kLineEnd);
        // Breaks wait for text after them: one at the paragraph's end would be a backslash.
        if (!out_.empty()) ++pendingBreaks_;
    }

    bool empty() const { return out_.empty() && pending_.empty(); }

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
        std::u32string piece = std::move(pending_);
        pending_.clear();
        const uint32_t emphasis = pendingEmphasis_ & (kBold | kItalic);
        if (emphasis == 0) {
            appendEscaped(piece);
            return;
        }
        // Emphasis cannot start or end with white space: it stays outside.
        size_t first = 0, last = piece.size();
        while (first < last && isSpace(piece[first])) ++first;
        while (last > first && isSpace(piece[last - 1])) --last;
        appendEscaped(std::u32string_view(piece).substr(0, first));
        if (first == last) return;
        const std::u32string_view core = std::u32string_view(piece).substr(first, last - first);
        std::u32string escaped;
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
        const bool opens = !isPunctuation(escaped.front()) || beforeAllows;
        const bool closes = !isPunctuation(escaped.back()) || nextAllows;
        if (opens && closes && before != '*') {
            out_ += delimiter;
            appendUtf8Text(escaped);
            out_ += delimiter;
        } else {
            // Where no * can stand, the inline HTML CommonMark allows says the same.
            const bool bold = emphasis & kBold, italic = emphasis & kItalic;
            out_ += bold ? (italic ? "<strong><em>" : "<strong>") : "<em>";
            appendUtf8Text(escaped);
            out_ += bold ? (italic ? "</em></strong>" : "</strong>") : "</em>";
        }
        appendEscaped(std::u32string_view(piece).substr(last));
    }

    void appendEscaped(std::u32string_view characters) {
        std::u32string escaped;
        escapeInto(escaped, characters);
        appendUtf8Text(escaped);
    }

    // Escapes characters that go on the current line (the line's start is where out_ is now
    // when it is empty or ends with a break).
    void escapeInto(std::u32string& escaped, std::u32string_view characters) {
        for (char32_t c : characters) {
            if (pendingBreaks_ != 0) {
                for (; pendingBreaks_ != 0; --pendingBreaks_) appendUtf8Text(U"\\\n");
                lineStart_ = out_.size();
                lineHasText_ = false;
            }
            const bool atLineStart = !lineHasText_ && escaped.empty();
            if (!lineHasText_) {
                // White space that begins a line would indent it, and four spaces make code:
                // as character references it is text.
                if (c == ' ') {
                    escaped += U"&#32;";
                    continue;
                }
                if (c == '\t') {
                    escaped += U"&#9;";
                    continue;
                }
            }
            if (alwaysEscaped(c) || (atLineStart && (c == '-' || c == '+' || c == '=')) ||
                ((c == '.' || c == ')') && digitsOnlySoFar(escaped))) {
                escaped += '\\';
            }
            escaped += c;
            lineHasText_ = true;
        }
    }

    // An ordered list starts with up to nine digits and . or ): the line so far is digits.
    bool digitsOnlySoFar(const std::u32string& escaped) const {
        const std::string_view line = std::string_view(out_).substr(lineStart_);
        if (line.empty() && escaped.empty()) return false;
        for (char c : line)
            if (c < '0' || c > '9') return false;
        for (char32_t c : escaped)
            if (c < '0' || c > '9') return false;
        return true;
    }

    void appendUtf8Text(std::u32string_view characters) {
        for (char32_t c : characters) {
            if (c < 0x80) out_ += static_cast<char>(c);
            else appendUtf8(out_, c);
        }
    }

    char32_t lastCharacter() const {
        if (out_.empty() || out_.back() == '\n') return 0;
        // The last character, read back from its UTF-8.
        size_t at = out_.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(out_[at]) & 0xC0) == 0x80) --at;
        const std::u32string decoded = decodeUtf8Lossy(std::string_view(out_).substr(at));
        return decoded.empty() ? 0 : decoded.front();
    }

    std::string out_;
    std::u32string pending_;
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

    void text(std::u32string_view characters) { paragraph_.text(characters, character_.attributes); }

    void token(const Token& token) {
        if (applyCharacterToken(character_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab: paragraph_.text(U"\t", character_.attributes); break;
            case TokenTag::kLineBreak: paragraph_.lineBreak(); break;
            case TokenTag::kParaEnd: endParagraph(); break;
            case TokenTag::kPageBreak:
                endParagraph();
                out_ += "---\n\n";
                break;
            case TokenTag::kSpecial:
                if (token.form == TokenForm::kField) paragraph_.text(fieldText(token, date_), character_.attributes);
                break;
            case TokenTag::kObject: paragraph_.text(objectPlaceholder(token), character_.attributes); break;
            default: break;
        }
        output_.flushWhenLarge();
    }

private:
    void endParagraph() {
        if (paragraph_.empty()) return;
        const std::string text = paragraph_.take();
        if (text.empty()) return;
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
void MarkdownWriter::text(std::u32string_view characters) { writer_->text(characters); }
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
