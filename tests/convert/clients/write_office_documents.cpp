// SPDX-License-Identifier: MIT
// Writes the DOCX and ODT of documents through the writers, for the tests that open them in
// other programs (tests/convert/office_clients.sh), with what the token stream says each should
// show beside them:
//   tarn_write_office_documents OUTDIR FILE...   OUTDIR/NAME.docx, NAME.odt and NAME.json for
//                                                each FILE (NAME: its file name)
//   tarn_write_office_documents --built DIR      the builder's documents, as DIR/NAME.wps
// NAME.json holds the page, the objects left out and, for each stream, its paragraphs: their
// format as announced and their text in segments of one character format, read from the tokens
// here independently of the writers' markup. A page break inside a paragraph is a segment
// {"pageBreak":true,"afterContent":B}, B saying whether anything (text, a tab, a break, a field,
// an object) came before it in the paragraph or since the last such page break.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/docx_writer.h"
#include "convert/html_styles.h"
#include "convert/odt_writer.h"
#include "host/document_session.h"
#include "host/text_decoding.h"
#include "testkit/test_documents.h"

namespace {

using namespace tarn::host;
using namespace tarn::convert;

std::string jsonString(std::u32string_view text) {
    std::string out = "\"";
    for (char32_t c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            const auto unit = [&](unsigned value) {
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\u%04X", value);
                out += escape;
            };
            // JSON escapes hold 16 bits, so a character past U+FFFF needs a surrogate pair:
            // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and lower ten bits
            // 0x200 give DE00. A lone surrogate in the text keeps its own single escape.
            if (c > 0xFFFF) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
    }
    return out + "\"";
}

// One stream's paragraphs as JSON.
class ExpectedParagraphs : public ContentSink {
public:
    // The font table is held by reference and must outlive this object.
    explicit ExpectedParagraphs(const std::vector<std::u32string>& fontFaces) : fontFaces_(fontFaces) {}

    // Replays the stream into text() and token(), then ends a paragraph that no paragraph end
    // closed. Neither the formats nor the finished paragraphs are reset, so each stream needs an
    // object of its own.
    std::string json(const TokenSource& stream) {
        stream.replay(*this);
        if (open_) endParagraph();
        return "[" + paragraphs_ + "]";
    }

    void text(std::u32string_view characters) override { segment(std::u32string(characters)); }

    // Format tokens only update the running state and open no paragraph. Tabs, line breaks, fields
    // and objects leave the open segment alone, so "a", a tab and "b" in one format give the
    // single segment "ab".
    void token(const Token& token) override {
        if (applyCharacterToken(character_, token) || applyParagraphToken(announced_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab:
                openParagraph();
                content_ = true;
                // The paragraph's leader is the first nonzero one among its tabs: a tab with no
                // numbers, or with 0, leaves the choice to a later tab.
                if (leader_ == 0 && !token.numbers.empty()) leader_ = token.numbers[0];
                break;
            case TokenTag::kLineBreak:
                openParagraph();
                content_ = true;
                break;
            case TokenTag::kPageBreak:
                openParagraph();
                // The text before the break has to be written out first, or it would land after
                // the break in the list.
                closeSegment();
                segments_ += std::string(segments_.empty() ? "" : ",") + "{\"pageBreak\":true,\"afterContent\":" +
                             (content_ ? "true" : "false") + "}";
                // Content is counted afresh after each break: "a" followed by two breaks gives
                // afterContent true, then false.
                content_ = false;
                break;
            case TokenTag::kParaEnd:
                // Opening first gives an empty paragraph its entry too, with an empty segment
                // list.
                openParagraph();
                endParagraph();
                // Tab stops last for one paragraph and must be announced again for the next; the
                // other announced values carry over.
                announced_.tabStops.clear();
                break;
            case TokenTag::kSpecial:
                if (token.form != TokenForm::kField) break;
                openParagraph();
                content_ = true;
                break;
            case TokenTag::kObject:
                openParagraph();
                content_ = true;
                break;
            default: break;
        }
    }

private:
    // Fixes the paragraph's format at its first content. Paragraph tokens that come later change
    // only what the next paragraph starts with. Does nothing when a paragraph is already open.
    void openParagraph() {
        if (open_) return;
        paragraph_ = announced_;
        leader_ = 0;
        content_ = false;
        open_ = true;
    }

    void segment(const std::u32string& characters) {
        openParagraph();
        content_ = true;
        // The format is compared only when text arrives, so one that changes and changes back with
        // no text between does not split the segment.
        if (segmentOpen_ && character_ == segmentFormat_) {
            segmentText_ += characters;
            return;
        }
        closeSegment();
        segmentOpen_ = true;
        segmentFormat_ = character_;
        segmentText_ = characters;
    }

    void closeSegment() {
        if (!segmentOpen_) return;
        segmentOpen_ = false;
        const CharacterFormat& f = segmentFormat_;
        std::string font = "null";
        // The font stays null when none is set, when its index is past the table, or when the
        // table's name is empty.
        if (f.font && *f.font < fontFaces_.size() && !fontFaces_[*f.font].empty()) font = jsonString(fontFaces_[*f.font]);
        char color[16] = "null";
        // The lowest byte is written first: 0x112233 becomes "332211". Without a color the
        // unquoted null stays.
        if (f.color)
            std::snprintf(color, sizeof color, "\"%02X%02X%02X\"", *f.color & 0xFF, (*f.color >> 8) & 0xFF,
                          (*f.color >> 16) & 0xFF);
        segments_ += std::string(segments_.empty() ? "" : ",") + "{\"text\":" + jsonString(segmentText_) +
                     ",\"bold\":" + ((f.attributes & kBold) ? "true" : "false") +
                     ",\"italic\":" + ((f.attributes & kItalic) ? "true" : "false") +
                     ",\"underline\":" + ((f.attributes & kUnderline) ? "true" : "false") +
                     ",\"strike\":" + ((f.attributes & kStrikeThrough) ? "true" : "false") + ",\"color\":" + color +
                     ",\"points\":" + std::to_string(f.points) + ",\"font\":" + font + "}";
    }

    // Closes the last segment before anything is joined, since its text reaches segments_ only
    // then. The format comes from the copy taken at opening, not from what has been announced
    // since.
    void endParagraph() {
        closeSegment();
        std::string stops;
        for (const TabStop& stop : paragraph_.tabStops)
            stops += std::string(stops.empty() ? "" : ",") + "[" + std::to_string(stop.position) + "," +
                     std::to_string(stop.type) + "]";
        const ParagraphFormat& p = paragraph_;
        paragraphs_ += std::string(paragraphs_.empty() ? "\n" : ",\n") + "{\"alignment\":" + std::to_string(p.alignment) +
                       ",\"left\":" + std::to_string(p.leftIndent) + ",\"right\":" + std::to_string(p.rightIndent) +
                       ",\"firstLine\":" + std::to_string(p.firstLineIndent) + ",\"before\":" +
                       std::to_string(p.spaceBefore) + ",\"after\":" + std::to_string(p.spaceAfter) +
                       ",\"tabStops\":[" + stops + "],\"leader\":" + std::to_string(leader_) + ",\"segments\":[" +
                       segments_ + "]}";
        segments_.clear();
        open_ = false;
    }

    const std::vector<std::u32string>& fontFaces_;
    CharacterFormat character_;
    // The format built up from the tokens so far, ahead of any open paragraph.
    ParagraphFormat announced_;
    ParagraphFormat paragraph_;
    uint32_t leader_ = 0;
    bool open_ = false;
    // Whether anything came in this paragraph since its start or its last page break.
    bool content_ = false;
    CharacterFormat segmentFormat_;
    std::u32string segmentText_;
    bool segmentOpen_ = false;
    // The open paragraph's finished segments, already JSON and joined by commas.
    std::string segments_;
    std::string paragraphs_;
};

// The page comes from the first page layout token of the main text, and is null when there is
// none.
std::string expectations(const DocumentContent& content, const std::vector<std::string>& leftOut) {
    std::optional<PageGeometry> page;
    content.main.forEachToken([&](const Token& token) {
        if (token.tag != TokenTag::kPageLayout) return true;
        page = pageGeometry(token);
        return false;
    });
    std::string json = "{\"page\":";
    json += page ? "{\"width\":" + std::to_string(page->width) + ",\"height\":" + std::to_string(page->height) +
                       ",\"top\":" + std::to_string(page->top) + ",\"bottom\":" + std::to_string(page->bottom) +
                       ",\"left\":" + std::to_string(page->left) + ",\"right\":" + std::to_string(page->right) + "}"
                 : "null";
    json += ",\n\"leftOut\":[";
    for (size_t k = 0; k < leftOut.size(); ++k)
        json += (k ? "," : "") + jsonString(std::u32string(leftOut[k].begin(), leftOut[k].end()));
    json += "],\n\"main\":" + ExpectedParagraphs(content.fontFaces).json(content.main);
    // A missing header or footer is null, while one that is there but has no content is an empty
    // list.
    json += ",\n\"header\":" + (content.header ? ExpectedParagraphs(content.fontFaces).json(*content.header) : "null");
    json += ",\n\"footer\":" + (content.footer ? ExpectedParagraphs(content.fontFaces).json(*content.footer) : "null");
    return json + "}\n";
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open, write or flush all leave the stream in a failed state, so this one test
    // covers them.
    return static_cast<bool>(out.flush());
}

int writeBuilt(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    for (const tarn::testing::TestDocument& document : tarn::testing::builtDocuments()) {
        std::string name;
        // Anything but a letter or digit becomes a hyphen, so "a b.c" is written as a-b-c.wps. The
        // cast matters because isalnum is undefined for negative values.
        for (char c : document.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        const std::string bytes(document.compoundFile.begin(), document.compoundFile.end());
        if (!writeFile(directory / (name + ".wps"), bytes)) {
            std::fprintf(stderr, "tarn_write_office_documents: cannot write %s.wps\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

// Reads the document once and gives both writers the same content. The session must live until
// they are done, as they take a pointer to its objects. Both packages are made in memory, so a
// failed conversion writes no file.
int writeOffice(const std::filesystem::path& directory, const std::string& file) {
    DocumentSession session;
    DocumentContent content;
    ConversionOptions options;
    options.readObjects = true;
    options.keepObjectBytes = true;
    Failure failure;
    if (!convertToContent(file, options, session, &content, &failure)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), failureText(failure).c_str());
        return 1;
    }
    const std::string name = std::filesystem::path(file).filename().string();
    RenderSettings settings;
    settings.title = fileNameOf(file);
    std::vector<std::string> leftOut, odtLeftOut;
    std::ostringstream docx, odt;
    if (!writeDocx(content, settings, OfficeObjects{&session.conversion().objects, &leftOut}, docx, &failure) ||
        !writeOdt(content, settings, OfficeObjects{&session.conversion().objects, &odtLeftOut}, odt, &failure)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), failureText(failure).c_str());
        return 1;
    }
    // The JSON has one list of left-out objects for both formats, so the two must agree.
    if (leftOut != odtLeftOut) {
        std::fprintf(stderr, "%s: the DOCX and the ODT leave out different objects\n", file.c_str());
        return 1;
    }
    std::filesystem::create_directories(directory);
    if (!writeFile(directory / (name + ".docx"), docx.str()) || !writeFile(directory / (name + ".odt"), odt.str()) ||
        !writeFile(directory / (name + ".json"), expectations(content, leftOut))) {
        std::fprintf(stderr, "%s: cannot write the outputs\n", file.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarn_write_office_documents OUTDIR FILE... | --built DIR\n");
        return 2;
    }
    try {
        if (std::string(argv[1]) == "--built") return writeBuilt(argv[2]);
        int code = 0;
        // A file that fails does not stop the ones after it, but makes the exit code 1; an
        // exception ends the whole run.
        for (int k = 2; k < argc; ++k) code |= writeOffice(argv[1], argv[k]);
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn_write_office_documents: %s\n", e.what());
        return 1;
    }
}
