// SPDX-License-Identifier: MIT
// What the FE06 document header says about the header and footer ranges and the page, through
// the real libraries: both absent markers of a range's stored end, and the page that Works 4
// keeps in the header bytes FE04 uses when it writes no page-setup block.
#include <gtest/gtest.h>

#include "tarnwks/entry_points.h"
#include "tests/support/real_libraries_test.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

constexpr uint32_t kText = 256;

class FE06HeaderValuesTest : public RealLibrariesTest {
protected:
    std::vector<uint8_t> mainOf(const DocumentBuilder& builder) { return convert(write(builder), 0, {OpenMoment::AtEnd}).main; }
};

// A range whose stored end is either marker is absent: no kind, no reference, and its text is
// the body's.
TEST_F(FE06HeaderValuesTest, BothAbsentMarkersLeaveTheRangeOut) {
    for (uint32_t marker : {0xFFFFFF00u, 0xFFFFFE00u}) {
        SCOPED_TRACE(marker);
        const auto builder = DocumentBuilder(Variant::FE06).text("Top\r\nBody").headerRangeStart(kText).footerRangeStart(kText).rangeEnds(marker, marker);
        EXPECT_EQ(mainOf(builder), mergeAdjacentText(ExpectedTokens().pageLayout().text("Top").paraEnd().text("Body").bytes()));
    }
    // Any other stored end keeps the range.
    const auto kept = DocumentBuilder(Variant::FE06).text("Top\r\nBody").headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(5, 0xFFFFFE00u);
    EXPECT_EQ(mainOf(kept), mergeAdjacentText(ExpectedTokens().pageLayout({}, 2, kNone).reference(0).text("Body").bytes()));
}

// Without a page-setup block the page comes from header bytes 100 to 127 as in FE04, when they
// give a width and a height; a block, when there is one, is what counts.
TEST_F(FE06HeaderValuesTest, PageValuesFromTheHeaderWithoutAPageSetupBlock) {
    // The words of a real Works 4 file: margins 1440, 1440, 1800, 1800, height 15840, width 12240.
    const auto withWords = [](uint16_t height, uint16_t width, std::string_view text = "Body") {
        DocumentBuilder builder(Variant::FE06);
        const uint16_t words[] = {1440, 1440, 1800, 1800, height, width, 1, 0, 0};
        for (size_t i = 0; i < 9; ++i) builder.setU16(100 + 2 * i, words[i]);
        return builder.text(text);
    };
    struct Case {
        const char* name;
        DocumentBuilder document;
        std::array<uint32_t, 6> tokenValues;  // values 5, 4, 2, 0, 3, 1
        uint32_t headerKind = kNone;
    };
    const std::array<uint32_t, 9> block = {10, 11, 12, 13, 14, 15, 0, 0, 0};
    const Case cases[] = {
        {"a page in the header", withWords(15840, 12240), {12240, 15840, 1800, 1440, 1800, 1440}},
        {"no height", withWords(0, 12240), {}},
        {"no width", withWords(15840, 0), {}},
        {"a block beside header words", withWords(15840, 12240).pageSetup(block), {15, 14, 12, 10, 13, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainOf(c.document), mergeAdjacentText(ExpectedTokens().pageLayout(c.tokenValues, c.headerKind).text("Body").bytes()));
    }
    // The first-page flags come with the page, as in FE04: the header is left off the first page
    // and announced by the layout written again at the first page break.
    DocumentBuilder flagged = withWords(15840, 12240, "Top\r\nBody\x0C" "Two");
    flagged.setU16(114, 1).headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(5, 0xFFFFFF00);
    const std::array<uint32_t, 6> letter = {12240, 15840, 1800, 1440, 1800, 1440};
    EXPECT_EQ(mainOf(flagged), mergeAdjacentText(ExpectedTokens()
                                                     .pageLayout(letter, kNone)
                                                     .text("Body")
                                                     .pageBreak()
                                                     .pageLayout(letter, 2)
                                                     .text("Two")
                                                     .bytes()));
}

}  // namespace
}  // namespace tarn::testing
