// SPDX-License-Identifier: MIT
#include "convert/rtf_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <sstream>

#include "convert/buffered_output.h"
#include "convert/html_styles.h"
#include "convert/utf8_text.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::decodeWindows1252;
using host::fieldKind;
using host::isNoncharacter;
using host::isSurrogate;
using host::kFieldKindPageNumber;
using host::kObjectLeftOut;
using host::ObjectRead;
using host::tabLeader;
using host::TabStop;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

// A picture without a size of its own is shown at 96 pixels to the inch, 15 twips a pixel.
constexpr uint32_t kTwipsPerPixel = 15;
// The picture's bytes in hexadecimal, this many digits to a line.
constexpr size_t kHexDigitsPerLine = 128;

// The code page's upper half, by character: Windows-1252's own table read backwards, so that
// the file says each character in the code page its header names.
const std::array<std::pair<char32_t, uint8_t>, 128>& codePageUpperHalf() {
    static const std::array<std::pair<char32_t, uint8_t>, 128> table = [] {
        std::array<std::pair<char32_t, uint8_t>, 128> pairs{};
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            const uint8_t b = static_cast<uint8_t>(byte);
            pairs[byte - 0x80] = {decodeWindows1252(std::span<const uint8_t>(&b, 1)).front(), b};
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return table;
}

std::optional<uint8_t> codePageByte(char32_t c) {
    const auto& table = codePageUpperHalf();
    const auto found = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, uint8_t>{c, 0});
    if (found == table.end() || found->first != c) return std::nullopt;
    return found->second;
}

void appendUnicodeEscape(std::string& out, char32_t unit) {
    // \u takes a signed 16-bit number; the ? is what a reader without Unicode shows instead.
    // The space ends the control word, as RTF allows every control word to end: some readers
    // (pandoc) take one character too many after a ? that follows the number at once.
    const int value = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
    out += "\\u" + std::to_string(value) + " ?";
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// 16 or 32 bits, most significant byte first, from a picture's own header; 0 past the end.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
    if (at > bytes.size() || bytes.size() - at < width) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
    return value;
}

struct PictureSize {
    uint32_t width = 0, height = 0;  // pixels; 0 when the picture does not say
};

PictureSize pictureSize(const std::vector<uint8_t>& bytes, PictureKind kind) {
    if (kind == PictureKind::kPng) {
        // The signature, then the IHDR chunk: its length and name, then width and height.
        if (bigEndian(bytes, 12, 4) != 0x49484452u) return {};
        return {bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
    }
    // JPEG: markers one after another, each with a length that counts itself, until a start of
    // frame (0xC0 to 0xCF, but for 0xC4, 0xC8 and 0xCC), which holds the height and the width.
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        const uint32_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2) return {};
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
        at += 2 + length;
    }
    return {};
}

// RTF's own 32-bit-safe numbers: a picture that claims a larger size than a page could hold
// is shown at no particular size.
uint32_t twipsOfPixels(uint32_t pixels) { return pixels <= 100000 ? pixels * kTwipsPerPixel : 0; }

struct Tables {
    std::vector<uint32_t> colors;  // 0x00BBGGRR; the colour table's entry k+1
    std::optional<PageGeometry> page;
};

// What the file's header says before the text: the colours the runs use and the page.
Tables collectTables(const DocumentContent& document) {
    Tables tables;
    // The main text's colours and page come from its survey (it is not read for them); the
    // header's and footer's colours follow in the table.
    const MainTextSurvey& main = document.main.survey();
    tables.colors = main.colors;
    if (main.pageLayout) tables.page = pageGeometry(*main.pageLayout);
    const auto scan = [&](const StreamContent& stream) {
        stream.forEachToken([&](const Token& token) {
            if (token.tag == TokenTag::kColor && token.form == TokenForm::kColorSet) {
                const uint32_t color = colour(token) & 0xFFFFFF;
                if (color != 0 && std::find(tables.colors.begin(), tables.colors.end(), color) == tables.colors.end())
                    tables.colors.push_back(color);
            }
            return true;
        });
    };
    if (document.header) scan(*document.header);
    if (document.footer) scan(*document.footer);
    return tables;
}

// Writes one stream (main text, header or footer) as RTF paragraphs. A paragraph is kept until
// it ends, because the leader its tabs draw comes with the tabs while RTF states it with the
// paragraph's stops, before the text; the paragraph format is the one in force at its first
// content, as in the HTML.
class RtfStreamWriter : public ContentSink {
public:
    RtfStreamWriter(BufferedOutput& output, const Tables& tables, size_t fontCount, const RtfOptions& options,
                    std::vector<std::string>* notes, bool mainText)
        : output_(output), tables_(tables), fontCount_(fontCount), options_(options), notes_(notes),
          mainText_(mainText) {}

    void write(const TokenSource& stream) {
        stream.replay(*this);
        if (paragraphOpen_) endParagraph();
    }

    void text(std::u32string_view characters) override {
        openRun();
        appendRtfText(body_, characters);
    }

    void textUtf8(std::string_view utf8) override {
        openRun();
        appendRtfText(body_, utf8);
    }

    void token(const Token& token) override {
        if (applyCharacterToken(character_, token) || applyParagraphToken(announced_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab:
                openRun();
                if (!leader_ && tabLeader(token) != 0) leader_ = tabLeader(token);
                body_ += "\\tab ";
                break;
            case TokenTag::kLineBreak:
                openParagraph();
                body_ += "\\line ";
                break;
            case TokenTag::kParaEnd:
                openParagraph();
                endParagraph();
                break;
            case TokenTag::kPageBreak: pageBreak(); break;
            case TokenTag::kSpecial:
                if (token.form == TokenForm::kField) field(token);
                break;
            case TokenTag::kObject: object(token); break;
            default: break;
        }
    }

private:
    void field(const Token& token) {
        openRun();
        // The result is what a reader that does not compute fields shows: the placeholder the
        // text converter writes. A word processor puts the page number or the date there.
        const bool page = fieldKind(token) == kFieldKindPageNumber;
        body_ += page ? "{\\field{\\*\\fldinst PAGE }{\\fldrslt " : "{\\field{\\*\\fldinst DATE \\\\@ \"yyyy-MM-dd\" }{\\fldrslt ";
        appendRtfText(body_, fieldPlaceholder(token));
        body_ += "}}";
    }

    void object(const Token& token) {
        const size_t index = objectsSeen_++;
        const ObjectRead* read = mainText_ && options_.objects && index < options_.objects->size()
                                     ? &(*options_.objects)[index]
                                     : nullptr;
        const bool readWhole = read && read->whole();
        const PictureKind kind = readWhole ? pictureKindOf(read->bytes) : PictureKind::kNone;
        if (kind == PictureKind::kNone) {
            openRun();
            appendRtfText(body_, objectPlaceholder(token));
            if (notes_) {
                const std::string why = !read              ? "was not read"
                                        : read->leftOut    ? std::string(kObjectLeftOut)
                                        : !readWhole       ? "cannot be read"
                                                           : "is not a PNG or JPEG picture";
                notes_->push_back("object " + token.objectName + " " + why + "; written as its placeholder");
            }
            return;
        }
        openRun();
        const PictureSize size = pictureSize(read->bytes, kind);
        body_ += kind == PictureKind::kPng ? "{\\pict\\pngblip" : "{\\pict\\jpegblip";
        if (size.width && size.height) {
            body_ += "\\picw" + std::to_string(size.width) + "\\pich" + std::to_string(size.height);
            const uint32_t width = twipsOfPixels(size.width), height = twipsOfPixels(size.height);
            if (width && height) body_ += "\\picwgoal" + std::to_string(width) + "\\pichgoal" + std::to_string(height);
        }
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < read->bytes.size(); ++i) {
            if (i % (kHexDigitsPerLine / 2) == 0) body_ += '\n';
            body_ += kHex[read->bytes[i] >> 4];
            body_ += kHex[read->bytes[i] & 0x0F];
        }
        body_ += "}";
    }

    // A page break inside a paragraph ends the paragraph there, as in the HTML, and its text
    // goes on in a paragraph of the same format that starts the new page: readers that do not
    // break pages (pandoc) still keep the two parts apart.
    void pageBreak() {
        if (paragraphOpen_ && !body_.empty()) {
            const ParagraphFormat format = paragraph_;
            const std::optional<uint32_t> leader = leader_;
            writeParagraph();
            paragraph_ = format;
            leader_ = leader;
            paragraphOpen_ = true;
            runFormat_.reset();
        }
        openParagraph();
        body_ += "\\page ";
    }

    void openParagraph() {
        if (paragraphOpen_) return;
        paragraph_ = announced_;
        paragraphOpen_ = true;
        runFormat_.reset();
    }

    // A run's formatting is said again, from \plain, wherever it changes.
    void openRun() {
        openParagraph();
        if (runFormat_ && *runFormat_ == character_) return;
        runFormat_ = character_;
        std::string& out = body_;
        out += "\\plain";
        // Font 0 is the default face; the document's fonts follow in their order. A font the
        // document did not register is the default one.
        if (character_.font && *character_.font < fontCount_) out += "\\f" + std::to_string(*character_.font + 1);
        if (character_.points != 0 && character_.points <= 1638) out += "\\fs" + std::to_string(character_.points * 2);
        if (character_.color) {
            const auto at = std::find(tables_.colors.begin(), tables_.colors.end(), *character_.color);
            if (at != tables_.colors.end()) out += "\\cf" + std::to_string(at - tables_.colors.begin() + 1);
        }
        if (character_.attributes & kBold) out += "\\b";
        if (character_.attributes & kItalic) out += "\\i";
        if (character_.attributes & kUnderline) out += "\\ul";
        if (character_.attributes & kStrikeThrough) out += "\\strike";
        out += ' ';
    }

    void endParagraph() {
        writeParagraph();
        leader_.reset();
        // Tab stops hold for the paragraph they are announced in (see the HTML writer).
        announced_.tabStops.clear();
    }

    void writeParagraph() {
        std::string& out = output_.buffer();
        out += "\\pard\\plain";
        const ParagraphFormat& p = paragraph_;
        const auto length = [&](const char* word, int32_t twips) {
            if (twips != 0) out += std::string(word) + std::to_string(twips);
        };
        length("\\li", p.leftIndent);
        length("\\ri", p.rightIndent);
        length("\\fi", p.firstLineIndent);
        static const char* const kAlignments[] = {"", "\\qr", "\\qc", "\\qj"};
        if (p.alignment < std::size(kAlignments)) out += kAlignments[p.alignment];
        length("\\sb", p.spaceBefore);
        length("\\sa", p.spaceAfter);
        tabStops(out);
        out += ' ';
        out += body_;
        out += "\\par\n";
        body_.clear();
        paragraphOpen_ = false;
        output_.flushWhenLarge();
    }

    void tabStops(std::string& out) const {
        std::vector<TabStop> stops;
        for (const TabStop& stop : paragraph_.tabStops)
            if (stop.position != 0) stops.push_back(stop);
        std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
        stops.erase(std::unique(stops.begin(), stops.end(),
                                [](const TabStop& a, const TabStop& b) { return a.position == b.position; }),
                    stops.end());
        const char* leader = "";
        switch (leader_.value_or(0)) {
            case TARN_LEADER_DOTS: leader = "\\tldot"; break;
            case TARN_LEADER_HYPHENS: leader = "\\tlhyph"; break;
            case TARN_LEADER_UNDERLINE: leader = "\\tlul"; break;
            case TARN_LEADER_EQUALS: leader = "\\tleq"; break;
            default: break;
        }
        // The stream's types have right and centre as 1 and 2 (see ParagraphFormat); 3 aligns
        // a decimal point on the stop.
        static const char* const kTypes[] = {"", "\\tqr", "\\tqc", "\\tqdec"};
        for (const TabStop& stop : stops) {
            out += leader;
            if (stop.type < std::size(kTypes)) out += kTypes[stop.type];
            out += "\\tx" + std::to_string(stop.position);
        }
    }

    BufferedOutput& output_;
    const Tables& tables_;
    size_t fontCount_;
    const RtfOptions& options_;
    std::vector<std::string>* notes_;
    bool mainText_;
    CharacterFormat character_;
    ParagraphFormat announced_;
    ParagraphFormat paragraph_;
    std::optional<CharacterFormat> runFormat_;
    std::optional<uint32_t> leader_;
    std::string body_;
    bool paragraphOpen_ = false;
    size_t objectsSeen_ = 0;
};

// Where the stretch of printable ASCII without RTF's \\, { and }, starting at utf8[from], ends (at
// most a few bytes short of it: the bytes after are looked at one by one). Eight bytes at a
// time, most of a document's text.
size_t plainRtfEnd(std::string_view utf8, size_t from) {
    return firstWordThatStops(utf8, from, [](uint64_t word) {
        const uint64_t outside = ((word - kEachByte * 0x20) & ~word) | word | (word + kEachByte);
        return (outside & kHighBitOfEachByte) != 0 || hasZeroByte(word ^ (kEachByte * '\\')) ||
               hasZeroByte(word ^ (kEachByte * '{')) || hasZeroByte(word ^ (kEachByte * '}'));
    });
}

// One character of text for RTF, as appendRtfText has it.
void appendRtfCharacter(std::string& out, char32_t c) {
    if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c == '\t') {
        out += "\\tab ";
    } else if (c == '\n' || c == '\r') {
        out += "\\line ";
    } else if (isControl(c) || isNoncharacter(c) || isSurrogate(c) || c > 0x10FFFF) {
        return;
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (const std::optional<uint8_t> byte = codePageByte(c)) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\'%02x", *byte);
        out += escape;
    } else if (c <= 0xFFFF) {
        appendUnicodeEscape(out, c);
    } else {
        const char32_t offset = c - 0x10000;
        appendUnicodeEscape(out, 0xD800 + (offset >> 10));
        appendUnicodeEscape(out, 0xDC00 + (offset & 0x3FF));
    }
}

void appendFontName(std::string& out, std::u32string_view face) {
    // A face name ends at the table's semicolon.
    std::u32string name;
    for (char32_t c : face)
        if (c != ';') name += c;
    appendRtfText(out, name);
}

}  // namespace

void appendRtfText(std::string& out, std::u32string_view text) {
    for (char32_t c : text) appendRtfCharacter(out, c);
}

void appendRtfText(std::string& out, std::string_view utf8) {
    // Printable ASCII but RTF's three is copied in spans, found eight bytes at a time; every other
    // character as the code points' version has it.
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> plain{};
        for (unsigned c = 0x20; c < 0x7F; ++c) plain[c] = c != '\\' && c != '{' && c != '}';
        return plain;
    }();
    size_t from = 0;
    for (size_t at = 0; at < utf8.size();) {
        at = plainRtfEnd(utf8, at);
        if (at == utf8.size()) break;
        if (kPlain[static_cast<unsigned char>(utf8[at])]) {
            ++at;
            continue;
        }
        out.append(utf8.data() + from, at - from);
        appendRtfCharacter(out, nextCodePoint(utf8, at));
        from = at;
    }
    out.append(utf8.data() + from, utf8.size() - from);
}

PictureKind pictureKindOf(const std::vector<uint8_t>& bytes) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) return PictureKind::kPng;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureKind::kJpeg;
    return PictureKind::kNone;
}

void writeRtf(std::ostream& stream, const DocumentContent& document, const RtfOptions& options,
              std::vector<std::string>* notes) {
    const Tables tables = collectTables(document);
    BufferedOutput output(stream);
    std::string& out = output.buffer();
    // \uc1: each \uN is followed by one character for readers without Unicode.
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}";
    for (size_t k = 0; k < document.fontFaces.size(); ++k) {
        out += "{\\f" + std::to_string(k + 1) + "\\fnil\\fcharset0 ";
        appendFontName(out, document.fontFaces[k].empty() ? std::u32string_view(U"Times New Roman")
                                                          : std::u32string_view(document.fontFaces[k]));
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (uint32_t color : tables.colors)
        out += "\\red" + std::to_string(color & 0xFF) + "\\green" + std::to_string((color >> 8) & 0xFF) + "\\blue" +
               std::to_string((color >> 16) & 0xFF) + ";";
    out += "}\n";
    if (tables.page) {
        const PageGeometry& page = *tables.page;
        out += "\\paperw" + std::to_string(page.width) + "\\paperh" + std::to_string(page.height) + "\\margl" +
               std::to_string(page.left) + "\\margr" + std::to_string(page.right) + "\\margt" +
               std::to_string(page.top) + "\\margb" + std::to_string(page.bottom) +
               (page.landscape() ? "\\landscape" : "") + "\n";
    }
    out += "\\sectd\n";
    const struct {
        const std::optional<StreamContent>& stream;
        const char* group;
    } parts[] = {{document.header, "{\\header "}, {document.footer, "{\\footer "}};
    for (const auto& part : parts) {
        if (!part.stream) continue;
        out += part.group;
        RtfStreamWriter(output, tables, document.fontFaces.size(), options, notes, false).write(*part.stream);
        out += "}\n";
    }
    RtfStreamWriter(output, tables, document.fontFaces.size(), options, notes, true).write(document.main);
    out += "}\n";
    output.flush();
}

std::string renderRtf(const DocumentContent& document, const RtfOptions& options) {
    std::ostringstream out;
    writeRtf(out, document, options);
    return out.str();
}

}  // namespace tarn::convert
