// SPDX-License-Identifier: MIT
// A paragraph given to Pango in pieces: drawn in small pieces it is the same picture as laid out
// whole, whatever its alignment, indents, tab stops, runs and pictures; a piece's text has its
// page-number fields filled and its runs, tabs and pictures where the number moved them, and
// maps its bytes back to the whole paragraph's.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "layout/layout_context.h"
#include "layout/paragraph_layout.h"
#include "layout/paragraph_pieces.h"

namespace tarn::layout {
namespace {

constexpr double kTextWidth = 300;  // points
constexpr int kImageWidth = 400;

const std::vector<std::u32string> kFaces = {U"Times New Roman", U"Arial"};

CharacterFormat characterFormat(uint32_t font, uint32_t points, uint32_t attributes) {
    CharacterFormat format;
    format.font = font;
    format.points = points;
    format.attributes = attributes;
    return format;
}

// A long paragraph of words in runs of two faces and sizes, bold and italic by turns, with tabs,
// line breaks, page-number fields and pictures (boxes: no surface) among them; in Hebrew, a
// paragraph that reads right to left, with Latin words some of its lines begin with.
ParagraphContent longParagraph(const ParagraphFormat& format, bool hebrew) {
    ParagraphContent content;
    content.format = format;
    content.endFormat = characterFormat(0, 12, 0);
    const std::vector<std::string> words =
        hebrew ? std::vector<std::string>{"\u05E4\u05E1\u05E7\u05D4", "Works", "\u05D0\u05E8\u05D5\u05DB\u05D4",
                                          "\u05E9\u05DC", "lines", "in", "pieces", "\u05E9\u05D5\u05E8\u05D5\u05EA"}
               : std::vector<std::string>{"Works", "paragraph", "of", "many", "lines,", "laid", "out",
                                          "in", "pieces", "that", "begin", "at", "line", "starts."};
    const auto add = [&](const std::string& text, const CharacterFormat& runFormat) {
        const auto start = static_cast<uint32_t>(content.text.size());
        content.text += text;
        content.runs.push_back({runFormat, start, static_cast<uint32_t>(content.text.size())});
    };
    for (uint32_t i = 0; i < 600; ++i) {
        const CharacterFormat runFormat =
            characterFormat(i % 7 == 0 ? 1 : 0, i % 5 == 0 ? 16 : 11, i % 3 == 0 ? uint32_t{convert::kBold} : i % 4 == 0 ? uint32_t{convert::kItalic} : 0u);
        if (i % 37 == 5) {
            content.tabs.push_back(static_cast<uint32_t>(content.text.size()));
            add("\t", runFormat);
        } else if (i % 53 == 9) {
            content.pageFields.push_back(static_cast<uint32_t>(content.text.size()));
            add(std::string(1, kPageFieldPlaceholder), runFormat);
        } else if (i % 71 == 20) {
            auto picture = std::make_shared<Picture>();
            picture->width = 40;
            picture->height = 30;
            content.pictures.push_back({static_cast<uint32_t>(content.text.size()), picture});
            add("\uFFFC", runFormat);
        } else if (i % 97 == 50) {
            add("\u2028", runFormat);
        }
        add(words[i % words.size()] + " ", runFormat);
    }
    return content;
}

struct DrawnLines {
    std::vector<unsigned char> pixels;
    std::vector<uint32_t> starts;  // bytes of the whole paragraph
    double height = 0;
};

// The paragraph drawn line under line, in pieces of at most bytes each (plus the word they end in).
DrawnLines draw(const ParagraphContent& whole, uint32_t bytes, uint32_t page) {
    const ContextHandle context = layoutContext();
    const ContextHandle rightToLeft = layoutContext(PANGO_DIRECTION_RTL);
    DrawnLines drawn;
    const int imageHeight = 2400;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kImageWidth, imageHeight);
    cairo_t* cr = cairo_create(surface);
    double y = 0;
    ParagraphContent content = whole;
    for (uint32_t at = 0;;) {
        ParagraphPiece piece = paragraphPiece(content, at, page, bytes);
        // A later piece reads in its paragraph's direction, its context's (as page_flow.cpp has it).
        const bool later = piece.content.continued;
        const ParagraphLayout layout(later && content.rightToLeft ? rightToLeft.get() : context.get(),
                                     std::move(piece.content), kFaces, kTextWidth);
        if (at == 0) content.rightToLeft = layout.rightToLeft();
        std::vector<uint32_t> starts;
        for (const ParagraphLayout::Line& line : layout.lines()) starts.push_back(line.start);
        const ParagraphPiece::Cut cut = piece.cut(starts);
        EXPECT_GE(cut.lines, 1u);
        for (size_t i = 0; i < cut.lines; ++i) {
            layout.drawLine(cr, i, 20, y);
            y += layout.lines()[i].height;
            drawn.starts.push_back(piece.wholeByte(starts[i]).value_or(UINT32_MAX));
        }
        if (piece.last) break;
        EXPECT_GT(cut.next, at);
        at = cut.next;
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    drawn.pixels.assign(data, data + static_cast<size_t>(cairo_image_surface_get_stride(surface)) * imageHeight);
    drawn.height = y;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return drawn;
}

struct FormatCase {
    const char* name;
    ParagraphFormat format;
    bool hebrew = false;
};

ParagraphFormat paragraphFormat(int32_t left, int32_t right, int32_t first, uint32_t alignment,
                                std::vector<host::TabStop> stops = {}) {
    ParagraphFormat format;
    format.leftIndent = left;
    format.rightIndent = right;
    format.firstLineIndent = first;
    format.alignment = alignment;
    format.spaceBefore = 120;
    format.spaceAfter = 240;
    format.tabStops = std::move(stops);
    return format;
}

class PiecesDrawTheWhole : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PiecesDrawTheWhole, SamePixelsAndLineStarts) {
    const ParagraphContent content = longParagraph(GetParam().format, GetParam().hebrew);
    ASSERT_GT(content.text.size(), 3000u);
    const DrawnLines whole = draw(content, UINT32_MAX, 7);
    ASSERT_GT(whole.starts.size(), 40u);
    ASSERT_LT(whole.height, 2400);
    for (uint32_t bytes : {300u, 1000u}) {
        const DrawnLines pieces = draw(content, bytes, 7);
        EXPECT_EQ(pieces.starts, whole.starts) << "pieces of " << bytes;
        EXPECT_DOUBLE_EQ(pieces.height, whole.height) << "pieces of " << bytes;
        EXPECT_TRUE(pieces.pixels == whole.pixels) << "pieces of " << bytes << " draw other pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PiecesDrawTheWhole,
    ::testing::Values(FormatCase{"Left", paragraphFormat(0, 0, 0, 0)},
                      FormatCase{"JustifiedFirstLineIndent", paragraphFormat(720, 360, 360, 3)},
                      FormatCase{"HangingIndentTabStops",
                                 paragraphFormat(1440, 0, -720, 0, {{1, 2880}, {2, 4320}, {3, 1800}})},
                      FormatCase{"Centred", paragraphFormat(0, 720, 0, 2)},
                      FormatCase{"CentredHangingIndent", paragraphFormat(720, 0, -540, 2)},
                      FormatCase{"RightHangingIndent", paragraphFormat(360, 0, -360, 1)},
                      FormatCase{"RightFirstLineIndentTabStops", paragraphFormat(360, 720, 720, 1, {{2, 2880}})},
                      FormatCase{"JustifiedHangingIndentTabStops", paragraphFormat(1440, 360, -1080, 3, {{0, 720}, {1, 3600}})},
                      FormatCase{"RightToLeft", paragraphFormat(0, 0, 0, 0), true},
                      FormatCase{"RightToLeftJustifiedIndented", paragraphFormat(720, 360, 360, 3), true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(ParagraphPiece, FillsTheFieldsAndMapsBytesBack) {
    // "ab#\tc#d" with fields at 2 and 5, a tab at 3, runs [0,3) and [3,7), filled with 12.
    ParagraphContent whole;
    whole.text = "ab#\tc#d";
    whole.pageFields = {2, 5};
    whole.tabs = {3};
    whole.runs = {{characterFormat(0, 10, 0), 0, 3}, {characterFormat(0, 12, convert::kBold), 3, 7}};
    const ParagraphPiece piece = paragraphPiece(whole, 0, 12);
    EXPECT_EQ(piece.content.text, "ab12\tc12d");
    EXPECT_TRUE(piece.last);
    EXPECT_FALSE(piece.content.continued);
    ASSERT_EQ(piece.content.runs.size(), 2u);
    EXPECT_EQ(piece.content.runs[0].start, 0u);
    EXPECT_EQ(piece.content.runs[0].end, 4u);
    EXPECT_EQ(piece.content.runs[1].start, 4u);
    EXPECT_EQ(piece.content.runs[1].end, 9u);
    EXPECT_EQ(piece.content.tabs, std::vector<uint32_t>{4});
    // Byte by byte of the piece: a, b, 1, 2 (inside the number: none), tab, c, 1, 2, d, the end.
    const std::vector<std::optional<uint32_t>> back = {0, 1, 2, std::nullopt, 3, 4, 5, std::nullopt, 6, 7};
    for (uint32_t at = 0; at < back.size(); ++at) EXPECT_EQ(piece.wholeByte(at), back[at]) << "byte " << at;
    EXPECT_TRUE(piece.fieldFrom(7));
    EXPECT_FALSE(piece.fieldFrom(8));

    // A piece from the tab on: the second field only, the runs cut at its start.
    const ParagraphPiece later = paragraphPiece(whole, 3, 9);
    EXPECT_EQ(later.content.text, "\tc9d");
    EXPECT_TRUE(later.content.continued);
    ASSERT_EQ(later.content.runs.size(), 1u);
    EXPECT_EQ(later.content.runs[0].start, 0u);
    EXPECT_EQ(later.content.runs[0].end, 4u);
    EXPECT_EQ(later.content.tabs, std::vector<uint32_t>{0});
    EXPECT_EQ(later.wholeByte(3), 6u);
}

TEST(ParagraphPiece, EndsAfterASpacePastItsLength) {
    ParagraphContent whole;
    whole.text = "aaaa bbbbbbbb cccc dddd";
    whole.runs = {{characterFormat(0, 10, 0), 0, static_cast<uint32_t>(whole.text.size())}};
    const ParagraphPiece piece = paragraphPiece(whole, 0, 1, 7);
    EXPECT_EQ(piece.content.text, "aaaa bbbbbbbb ");
    EXPECT_FALSE(piece.last);
    EXPECT_TRUE(piece.content.followed);
    EXPECT_EQ(piece.content.runs.back().end, 14u);
    // Its last line is not the paragraph's: the next piece begins there; a one-line piece is drawn whole.
    EXPECT_EQ(piece.cut({0, 5}).lines, 1u);
    EXPECT_EQ(piece.cut({0, 5}).next, 5u);
    EXPECT_EQ(piece.cut({0}).lines, 1u);
    EXPECT_EQ(piece.cut({0}).next, 14u);
}

}  // namespace
}  // namespace tarn::layout
