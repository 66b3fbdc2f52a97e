// SPDX-License-Identifier: MIT
// Text and formatting the walk through the text must not lose, through the real libraries at
// several capacities: runs whose start is not the position of a character the walk stops at,
// line feeds at paragraph run starts, header and footer ranges that do not end in CR LF, and
// the formatting in force where a sub-stream's range begins.
#include <gtest/gtest.h>

#include <algorithm>

#include "tarnwks/entry_points.h"
#include "tests/support/real_libraries_test.h"
#include "testkit/expected_tokens.h"
#include "testkit/negative_run_start_documents.h"

namespace tarn::testing {
namespace {

constexpr uint32_t kText = 256;
// A text offset that puts a run's start at stream position 100, before the text.
constexpr uint32_t kBeforeTheText = 100u - kText;
const std::array<uint32_t, 6> kNoPage = {};

class WalkLossesTest : public RealLibrariesTest {
protected:
    struct Case {
        const char* name;
        DocumentBuilder document;
        ExpectedTokens main;  // after the page layout
        ExpectedTokens header = {};
        uint32_t headerKind = kNone;
    };
    // Each case converted at three capacities, the sub-streams opened after the main text.
    void expectConversions(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const char* path = write(c.document);
            std::vector<uint8_t> main = ExpectedTokens().pageLayout(kNoPage, c.headerKind).bytes();
            main.insert(main.end(), c.main.bytes().begin(), c.main.bytes().end());
            for (uint32_t capacity : {uint32_t{kTarnMinimumBufferCapacity}, 6000u, 0u}) {
                SCOPED_TRACE(capacity);
                const ConvertedStreams streams = convert(path, capacity, {OpenMoment::AtEnd});
                EXPECT_EQ(streams.main, mergeAdjacentText(main)) << renderTokens(streams.main);
                EXPECT_EQ(streams.header, mergeAdjacentText(c.header.bytes())) << renderTokens(streams.header);
            }
        }
    }
};

// The first run of the first page announces its font and colour; these documents all have one.
ExpectedTokens firstCharRun() { return ExpectedTokens().font(kNone, 12).color(0); }
ExpectedTokens firstParaRun(int32_t indent) {
    return ExpectedTokens().paraIndents(indent, 0, 0, 0).paraSpacing(0, 0).paraFlag(0);
}

// A run starts at the first character the walk reaches at or after its start, and every later
// run of its kind starts where it says.
TEST_F(WalkLossesTest, RunsStartAtTheFirstCharacterReachedFromTheirStart) {
    const std::string block(2047, 'x');
    expectConversions({
        {"character run on the line feed of a paragraph end",
         DocumentBuilder().text("ab\r\ncd").charRun(0).charRun(3, {.bold = true}).charRun(5, {.italic = true}),
         firstCharRun().text("ab").paraEnd().charAttr(0x8001).text("c").charAttr(1).charAttr(0x8002).text("d")},
        {"paragraph run on the line feed of a paragraph end",
         DocumentBuilder().text("ab\r\ncd\r\nef").paraRun(0, para::word(18, 10)).paraRun(3, para::word(18, 20)).paraRun(8, para::word(18, 30)),
         firstParaRun(10).text("ab").paraEnd().paraIndents(20, 0, 0, 0).text("cd").paraEnd().paraIndents(30, 0, 0, 0).text("ef")},
        {"character run before the text",
         DocumentBuilder().text("abcd").charRun(kBeforeTheText, {.bold = true}).charRun(2, {.italic = true}),
         firstCharRun().charAttr(0x8001).text("ab").charAttr(1).charAttr(0x8002).text("cd")},
        {"two character runs at one position",
         DocumentBuilder().text("abcd").charRun(0).charRun(2, {.bold = true}).charRun(2, {.italic = true}),
         firstCharRun().text("ab").charAttr(0x8001).charAttr(1).charAttr(0x8002).text("cd")},
        {"a character run on a line feed and one right after it",
         DocumentBuilder().text("ab\r\ncd").charRun(0).charRun(3, {.bold = true}).charRun(4, {.italic = true}),
         firstCharRun().text("ab").paraEnd().charAttr(0x8001).charAttr(1).charAttr(0x8002).text("cd")},
        {"paragraph run on a line feed that opens a block",
         DocumentBuilder().text(block + "\r\nyz").paraRun(0, para::word(18, 10)).paraRun(2048, para::word(18, 20)),
         firstParaRun(10).text(block).paraEnd().paraIndents(20, 0, 0, 0).text("yz")},
    });
}

// A run whose start is 0x80000000 or above sorts before every other run of its page: it starts
// at the first character the walk reaches, as a run before the text does, and every run after
// it starts where it says, on its page and on the pages after it. A run without a record on
// such a page still never starts.
TEST_F(WalkLossesTest, ARunStartingAt0x80000000OrAboveKeepsNoLaterRunFromStarting) {
    expectConversions({
        {"character runs at 256, 0x80000000 and 260", charRunsWithANegativeStartOnOnePage(),
         firstCharRun().charAttr(0x8001).charAttr(1).text("abcd").charAttr(0x8002).text("efgh").paraEnd()},
        {"a character run at 0xFFFFFFFF on page 2 of 3", charRunsWithANegativeStartAcrossPages(),
         firstCharRun().text("ab").charAttr(0x8001).charAttr(1).charAttr(0x8002).text("cd").charAttr(2).charAttr(0x8008)
             .text("ef").charAttr(0x8004).charAttr(8).text("gh").charAttr(4).text("ij").paraEnd()},
        {"paragraph runs at 256, 0x80000000 and 259", paraRunsWithANegativeStartOnOnePage(),
         firstParaRun(20).paraIndents(10, 0, 0, 0).text("ab").paraEnd().paraIndents(30, 0, 0, 0).text("cd").paraEnd()},
        {"a paragraph run at 0xFFFFFFFF on page 2 of 3", paraRunsWithANegativeStartAcrossPages(),
         firstParaRun(10).text("p1").paraEnd().paraIndents(20, 0, 0, 0).paraIndents(99, 0, 0, 0).text("p2").paraEnd()
             .paraIndents(30, 0, 0, 0).text("p3").paraEnd().paraIndents(40, 0, 0, 0).text("p4").paraEnd()},
        {"a character run without a record beside one at 0x80000000",
         DocumentBuilder().text("abcdefgh\r").charRun(0).charRunWithoutRecord(2).charRun(0x80000000u - kText, {.bold = true}).charRun(4, {.italic = true}),
         // The first run that starts is not the page's first record: it is compared with the
         // empty record before it, whose colour is the same black.
         ExpectedTokens().font(kNone, 12).charAttr(0x8001).charAttr(1).text("abcd").charAttr(0x8002).text("efgh").paraEnd()},
    });
}

// Runs that all start at one character can write more than one fill holds: the fill ends there
// and the next goes on with the rest, so that every capacity gives the same tokens.
TEST_F(WalkLossesTest, ManyRunsStartingAtOneCharacterSpanFills) {
    DocumentBuilder builder;
    builder.text("First paragraph\r\nSecond").paraRunsPerPage(1).charRunsPerPage(1);
    for (uint16_t run = 0; run < 50; ++run) {
        std::vector<std::pair<uint16_t, uint8_t>> stops;
        for (uint16_t stop = 1; stop <= 30; ++stop) stops.push_back({static_cast<uint16_t>(stop * 100 + run), 0});
        builder.paraRun(kBeforeTheText + run, para::word(18, run) + para::tabs({}, stops));
        builder.charRun(kBeforeTheText + run, {.halfPoints = static_cast<uint8_t>(10 + 2 * run), .bold = run % 2 == 1});
    }
    builder.paraRun(17, para::word(18, 500)).charRun(17, {.italic = true});
    const char* path = write(builder);
    const ConvertedStreams whole = convert(path, 1u << 16, {OpenMoment::AtEnd});
    size_t fills = 0;
    EXPECT_EQ(convert(path, kTarnMinimumBufferCapacity, {OpenMoment::AtEnd}, &fills), whole);
    EXPECT_GE(fills, 3u) << "the run starts at the first character take several fills";
    for (uint32_t capacity : {4500u, 7000u, 0u}) EXPECT_EQ(convert(path, capacity, {OpenMoment::AtEnd}), whole) << capacity;
    // The last of the runs is the one in force for the first paragraph's text.
    const std::vector<uint8_t> last = ExpectedTokens().font(kNone, 54).charAttr(0x8001).text("First paragraph").bytes();
    EXPECT_NE(std::search(whole.main.begin(), whole.main.end(), last.begin(), last.end()), whole.main.end())
        << renderTokens(whole.main);
}

// A paragraph run start drops the line feed that opens the pending text, and only it.
TEST_F(WalkLossesTest, AParagraphRunStartDropsOnlyALineFeed) {
    const std::string block(2047, 'x');
    expectConversions({
        {"line feed after a tab",
         DocumentBuilder().text("x\t\nyz\r").paraRun(0, para::word(18, 10)).paraRun(4, para::word(18, 20)),
         firstParaRun(10).text("x").tab().text("y").paraIndents(20, 0, 0, 0).text("z").paraEnd()},
        {"carriage return ending a block, the run three bytes after its line feed",
         DocumentBuilder().text(block + "\r\nabcd").paraRun(0, para::word(18, 10)).paraRun(2051, para::word(18, 20)),
         firstParaRun(10).text(block).paraEnd().text("ab").paraIndents(20, 0, 0, 0).text("cd")},
    });
}

// Every byte of a range is the range's: none goes to the body, the sub-stream reads none of the
// body's, and no text carries a carriage return.
TEST_F(WalkLossesTest, RangesThatDoNotEndInCarriageReturnAndLineFeed) {
    expectConversions({
        {"FE06 range ending inside the text",
         DocumentBuilder(Variant::FE06).text("Top Body").headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(3, 0xFFFFFF00),
         ExpectedTokens().reference(0).text(" Body"), ExpectedTokens().text("Top"), 2},
        {"FE06 range ending in a lone carriage return",
         DocumentBuilder(Variant::FE06).text("Top\rBody").headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(4, 0xFFFFFF00),
         ExpectedTokens().reference(0).text("Body"), ExpectedTokens().text("Top").paraEnd(), 2},
        {"FE06 range ending between its carriage return and line feed",
         DocumentBuilder(Variant::FE06).text("Top\r\nBody").headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(4, 0xFFFFFF00),
         ExpectedTokens().reference(0).text("Body"), ExpectedTokens().text("Top").paraEnd(), 2},
        {"FE06 range with a lone line feed inside",
         DocumentBuilder(Variant::FE06).text("a\nb\r\nBody").headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(5, 0xFFFFFF00),
         ExpectedTokens().reference(0).text("Body"), ExpectedTokens().text("a\nb").paraEnd(), 2},
        {"FE04 range ending in a lone carriage return",
         DocumentBuilder(Variant::FE04).text("Top\rBody").headerRangeStart(kText),
         ExpectedTokens().reference(0).text("Body"), ExpectedTokens().text("Top").paraEnd()},
    });
}

// A sub-stream's first character carries the formatting in force there, as changes from the
// empty state its host starts with.
TEST_F(WalkLossesTest, ASubStreamAnnouncesTheFormattingInForceAtItsStart) {
    expectConversions({
        {"header beginning inside a paragraph and a character run",
         DocumentBuilder().text("Intro Top\r\nBody").headerRangeStart(kText + 6).paraRun(0, para::alignment(2)).charRun(0, {.halfPoints = 28, .bold = true}),
         ExpectedTokens().paraIndents(0, 0, 0, 1).paraSpacing(0, 0).paraFlag(0).font(kNone, 14).color(0).charAttr(0x8001).text("Intro ").reference(0).text("Body"),
         ExpectedTokens().paraIndents(0, 0, 0, 1).font(kNone, 14).charAttr(0x8001).text("Top").paraEnd()},
        // One run per page: where the header begins, the run in force is the last one of the
        // page before the one loaded.
        {"header beginning before the first run of its page",
         DocumentBuilder().text("Intro Top\r\nBody text").headerRangeStart(kText + 6).charRunsPerPage(1).charRun(0, {.halfPoints = 20, .italic = true}).charRun(13, {.bold = true}),
         ExpectedTokens().font(kNone, 10).color(0).charAttr(0x8002).text("Intro ").reference(0).text("Bo").font(kNone, 12).charAttr(0x8001).charAttr(2).text("dy text"),
         ExpectedTokens().font(kNone, 10).charAttr(0x8002).text("Top").paraEnd()},
        {"header beginning on a run that is not its page's first",
         DocumentBuilder().text("Intro\r\nTop\r\nBody").headerRangeStart(kText + 7).paraRun(0, para::word(18, 10)).paraRun(7, para::word(21, 1)).paraRun(12, para::word(18, 10)),
         firstParaRun(10).text("Intro").paraEnd().reference(0).text("Body"),
         ExpectedTokens().paraFlag(2).text("Top").paraEnd()},
    });
}

}  // namespace
}  // namespace tarn::testing
