// SPDX-License-Identifier: MIT
// The documents Works wrote, stated as Works shows them: their text, their fonts and sizes, their
// paragraphs' tab stops and their page. Each document is decoded through the host's decoder and
// the converters' reading of it (the content every output format is written from) and checked
// against those facts, which come from the program's own view of the file, never from a
// document our builders wrote: a misreading that our own documents share (the page values once
// read in the wrong order) shows here.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/document_rendering.h"
#include "convert/html_styles.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;
using host::PageLayoutValues;
using host::Token;
using host::TokenTag;
using Alignment = convert::TabStopLayout::Alignment;

constexpr uint32_t kInch = 1440;  // twips

const std::u32string kSentence = U"This is an example document made with Microsoft Works Word Processor 7.0";

// A tab stop as a reader of the document sees it: where, and how text aligns on it.
struct ShownStop {
    int64_t position = 0;  // twips from the paragraph's left indent
    Alignment alignment = Alignment::kLeft;
    auto operator<=>(const ShownStop&) const = default;
};

// A font as the text shows it: its face and its size in points.
using ShownFont = std::pair<std::u32string, uint32_t>;

// The body, the header or the footer: its text (each paragraph ending in a line feed), the fonts
// its paragraphs' text and paragraph marks are shown in, and each paragraph's tab stops.
struct ShownPart {
    std::u32string text;
    std::set<ShownFont> fonts;
    std::set<std::vector<ShownStop>> tabStops;
    bool operator==(const ShownPart&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownPart& part) {
    std::string text;
    for (char32_t c : part.text) text += c == U'\n' ? std::string("\\n") : std::string(1, c < 0x80 ? char(c) : '?');
    out << "text \"" << text << "\", fonts {";
    for (const ShownFont& font : part.fonts) {
        std::string face;
        for (char32_t c : font.first) face += c < 0x80 ? char(c) : '?';
        out << " " << face << " " << font.second << "pt";
    }
    out << " }, paragraphs' tab stops {";
    for (const auto& stops : part.tabStops) {
        out << " [";
        for (const ShownStop& stop : stops) out << " " << stop.position << "/" << static_cast<int>(stop.alignment);
        out << " ]";
    }
    return out << " }";
}

// Reads one stream of the converted content the way the writers do, keeping the formatting in
// force (html_styles.h) and noting what each paragraph shows.
class PartReader : public convert::ContentSink {
public:
    explicit PartReader(const std::vector<std::u32string>& faces) : faces_(faces) {}

    void text(std::u32string_view characters) override {
        part_.text.append(characters);
        noteFont();
    }
    void token(const Token& token) override {
        if (token.tag == TokenTag::kPageLayout && !pageLayout_) pageLayout_ = token;
        if (convert::applyCharacterToken(character_, token) || convert::applyParagraphToken(paragraph_, token)) return;
        if (token.tag == TokenTag::kTab) part_.text += U'\t';
        if (token.tag != TokenTag::kParaEnd) return;
        noteFont();  // the paragraph mark's own font
        part_.text += U'\n';
        part_.tabStops.insert(stopsOf(paragraph_));
    }

    const ShownPart& part() const { return part_; }
    // The stream's first page layout, if it has one.
    const std::optional<Token>& pageLayout() const { return pageLayout_; }

private:
    // A run with no font announced is in the host's default font: no fact of the document.
    void noteFont() {
        if (character_.font && *character_.font < faces_.size())
            part_.fonts.insert({faces_[*character_.font], character_.points});
    }
    static std::vector<ShownStop> stopsOf(const convert::ParagraphFormat& format) {
        std::vector<ShownStop> stops;
        const convert::TabStopLayout layout(format);
        if (!layout.hasStops()) return stops;
        for (const auto& placement : layout.stopsAfterLineStart(true)) stops.push_back({placement.position, placement.alignment});
        return stops;
    }

    const std::vector<std::u32string>& faces_;
    ShownPart part_;
    convert::CharacterFormat character_;
    convert::ParagraphFormat paragraph_;
    std::optional<Token> pageLayout_;
};

std::string describe(const PageLayoutValues& page) {
    return "page " + std::to_string(page.width) + " x " + std::to_string(page.height) + ", margins left " +
           std::to_string(page.left) + " top " + std::to_string(page.top) + " right " + std::to_string(page.right) +
           " bottom " + std::to_string(page.bottom) + ", kinds " + std::to_string(page.headerKind) + " " +
           std::to_string(page.footerKind);
}

// What Works shows of a document. The page is the six measurements and how the header and the
// footer are announced (host/token_stream.h).
struct ShownDocument {
    const char* file;
    ShownPart body;
    std::optional<ShownPart> header;
    std::optional<ShownPart> footer;
    std::vector<std::u32string> registeredFonts;
    PageLayoutValues page;
};

// Works' page for a new document, which its header-and-footer document keeps: a Letter page,
// 8.5 by 11 inches, with 1.25-inch side margins and 1-inch top and bottom margins.
constexpr PageLayoutValues kLetterWithWorksMargins{.width = kInch * 17 / 2,
                                                    .height = kInch * 11,
                                                    .left = kInch * 5 / 4,
                                                    .top = kInch,
                                                    .right = kInch * 5 / 4,
                                                    .bottom = kInch,
                                                    .headerKind = host::kHeaderFooterRange,
                                                    .footerKind = host::kHeaderFooterRange};

const ShownFont kTimes10{U"Times New Roman", 10};
// Works' header and footer paragraph: a centred stop at 3 inches, a right one at 6.
const std::vector<ShownStop> kHeaderStops{{kInch * 3, Alignment::kCenter}, {kInch * 6, Alignment::kRight}};
const std::vector<ShownStop> kNoStops{};

const ShownDocument kDocuments[] = {
    // A one-sentence document in Times New Roman of 10 points, with an empty
    // header and an empty footer, each one paragraph with the header's usual stops; the body's
    // two paragraphs (the sentence, and the empty one after it) have none of their own.
    {.file = "fe06-header-footer.wps",
     .body = {kSentence + U"\n\n", {kTimes10}, {kNoStops}},
     .header = ShownPart{U"\n", {kTimes10}, {kHeaderStops}},
     .footer = ShownPart{U"\n", {kTimes10}, {kHeaderStops}},
     .registeredFonts = {U"Times New Roman"},
     .page = kLetterWithWorksMargins},
    // The same sentence and four empty paragraphs, in the two-byte document of a later Works.
    // Works shows it in Times New Roman too, which the file names in a chunk of its own; the
    // reader takes only the text of such a document, so no font, size, tab stop or page is
    // announced: the six page values are 0 and the host chooses the page.
    {.file = "chunk-wks.wps",
     .body = {kSentence + U"\n\n\n\n", {}, {kNoStops}},
     .header = std::nullopt,
     .footer = std::nullopt,
     .registeredFonts = {},
     .page = {}},
};

TEST(RealDocumentsAsShownTest, DecodedDocumentIsWhatWorksShows) {
    for (const ShownDocument& expected : kDocuments) {
        SCOPED_TRACE(expected.file);
        const fs::path file = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / expected.file;
        TARN_SKIP_WITHOUT_FIXTURE(file);
        host::DocumentSession session;
        convert::DocumentContent content;
        host::Failure failure;
        ASSERT_TRUE(convert::convertToContent(file.string(), {}, session, &content, &failure)) << host::failureText(failure);

        EXPECT_EQ(content.fontFaces, expected.registeredFonts);
        PartReader body(content.fontFaces);
        content.main.replay(body);
        EXPECT_EQ(body.part(), expected.body);
        for (const auto& [kept, shown, name] : {std::tuple{&content.header, &expected.header, "header"},
                                                std::tuple{&content.footer, &expected.footer, "footer"}}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(kept->has_value(), shown->has_value());
            if (!kept->has_value()) continue;
            PartReader part(content.fontFaces);
            (*kept)->replay(part);
            EXPECT_EQ(part.part(), **shown);
        }

        // The page, as the token gives it and as every writer takes it.
        ASSERT_TRUE(body.pageLayout().has_value());
        const PageLayoutValues decoded = host::pageLayoutValues(*body.pageLayout());
        EXPECT_EQ(decoded, expected.page) << "decoded " << describe(decoded) << "\nshown   " << describe(expected.page);
        const std::optional<convert::PageGeometry> geometry = convert::pageGeometry(*body.pageLayout());
        ASSERT_EQ(geometry.has_value(), expected.page.width != 0) << "a page is given exactly when the file has one";
        if (!geometry) continue;
        const PageLayoutValues& page = expected.page;
        EXPECT_EQ((std::array{geometry->width, geometry->height, geometry->left, geometry->top, geometry->right, geometry->bottom}),
                  (std::array{page.width, page.height, page.left, page.top, page.right, page.bottom}));
    }
}

}  // namespace
}  // namespace tarn::testing
