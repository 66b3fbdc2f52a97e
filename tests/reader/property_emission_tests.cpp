// SPDX-License-Identifier: MIT
// The formatting tokens at run starts: what the first run announces, what a change writes and
// in which order, what a page change compares with, the tab stops written at every run that has
// them, the comparison after a header range, and the most one run start can write.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "reader/formatting/property_emission.h"
#include "tests/support/formatting_test_support.h"

namespace tarn::testing {
namespace {

using para::tabs;
using para::word;

using PropertyEmissionTest = FormattingTest;

constexpr CharProps kPlain{};
constexpr CharProps kBold{.bold = true};
constexpr CharProps kRed{.colorIndex = 6};
constexpr CharProps kBlue{.colorIndex = 2};
constexpr CharProps kAllFlags{.bold = true, .italic = true, .underline = true, .strikeout = true};

std::vector<uint8_t> text(std::string_view bytes) { return ExpectedTokens().text(bytes).bytes(); }
std::vector<uint8_t> textAndEnd(std::string_view bytes) { return ExpectedTokens().text(bytes).paraEnd().bytes(); }

TEST_F(PropertyEmissionTest, TheFirstRunAnnouncesFontColourAndParagraph) {
    expectBody(DocumentBuilder().text("ab").font(0, "Times New Roman").paraRun(0, word(21, 1)).charRun(0),
               ExpectedTokens().paraIndents(0, 0, 0, 0).paraSpacing(0, 0).paraFlag(2).font(0, 12).color(0).text("ab"));
}

// Two character runs, "ab" and "cd": what each writes.
TEST_F(PropertyEmissionTest, CharacterChanges) {
    struct Case {
        const char* name;
        CharProps first;
        CharProps second;
        ExpectedTokens atFirst;
        ExpectedTokens atSecond;
    };
    const ExpectedTokens firstPlain = ExpectedTokens().font(0, 12).color(0);
    const Case cases[] = {
        {"the same properties write nothing", kBold, kBold, ExpectedTokens().font(0, 12).color(0).charAttr(0x8001), {}},
        {"a flag alone writes one attribute", kPlain, kBold, firstPlain, ExpectedTokens().charAttr(0x8001)},
        {"a flag switched off", kBold, kPlain, ExpectedTokens().font(0, 12).color(0).charAttr(0x8001), ExpectedTokens().charAttr(1)},
        {"red after black sets", kPlain, kRed, firstPlain, ExpectedTokens().color(0x0000FF)},
        {"black after red resets", kRed, kPlain, ExpectedTokens().font(0, 12).color(0x0000FF), ExpectedTokens().colorReset()},
        {"blue after red resets, then sets", kRed, kBlue, ExpectedTokens().font(0, 12).color(0x0000FF),
         ExpectedTokens().colorReset().color(0xFF0000)},
        {"a new size", kPlain, {.halfPoints = 21}, firstPlain, ExpectedTokens().font(0, 10)},
        {"a new font", kPlain, {.font = 1}, firstPlain, ExpectedTokens().font(1, 12)},
        {"a font the table did not register", kPlain, {.font = 9}, firstPlain, ExpectedTokens().font(kNone, 12)},
        // Left to us: 255 has no slot and reads as unregistered, though the table names it.
        {"font 255", kPlain, {.font = 255}, firstPlain, ExpectedTokens().font(kNone, 12)},
        {"the attributes in their order", kPlain, kAllFlags, firstPlain,
         ExpectedTokens().charAttr(0x8004).charAttr(0x8001).charAttr(0x8002).charAttr(0x8008)},
        {"and off in the same order", kAllFlags, kPlain,
         ExpectedTokens().font(0, 12).color(0).charAttr(0x8004).charAttr(0x8001).charAttr(0x8002).charAttr(0x8008),
         ExpectedTokens().charAttr(4).charAttr(1).charAttr(2).charAttr(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBody(DocumentBuilder()
                       .text("abcd")
                       .font(0, "Serif")
                       .font(1, "Sans")
                       .font(255, "Dingbats")
                       .charRun(0, c.first)
                       .charRun(2, c.second),
                   joined({c.atFirst.bytes(), text("ab"), c.atSecond.bytes(), text("cd")}));
    }
}

// The first run of a later page compares with the last run of the page before; unregistered
// runs ahead of it on its page make an all-zero record its reference instead. The attributes
// compare with what the host was told, whatever the reference.
TEST_F(PropertyEmissionTest, CharacterPageChanges) {
    struct Case {
        const char* name;
        CharProps carried;  // the last run of the first page and the first registered of the second
        bool unregisteredFirst;
        ExpectedTokens atCarried;
        ExpectedTokens atSecondPage;
    };
    const Case cases[] = {
        {"the same properties write nothing", kBold, false, ExpectedTokens().charAttr(0x8001), {}},
        {"the same red writes nothing", kRed, false, ExpectedTokens().color(0x0000FF), {}},
        {"after unregistered runs the font again", kBold, true, ExpectedTokens().charAttr(0x8001), ExpectedTokens().font(0, 12)},
        {"after unregistered runs the font and a colour that is not black", kRed, true, ExpectedTokens().color(0x0000FF),
         ExpectedTokens().font(0, 12).color(0x0000FF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder builder = DocumentBuilder().text("abcdef").font(0, "Serif").charRun(0).charRun(2, c.carried).charPageBreak();
        if (c.unregisteredFirst) builder.charRunWithoutRecord(3).charRunBytes(3, "");
        builder.charRun(4, c.carried);
        expectBody(builder, joined({ExpectedTokens().font(0, 12).color(0).bytes(), text("ab"), c.atCarried.bytes(), text("cd"),
                                    c.atSecondPage.bytes(), text("ef")}));
    }
}

// Unregistered runs ahead of the first registered run of the first page: it is not the first
// run, and its reference is an all-zero record, so only what differs from zero is written.
TEST_F(PropertyEmissionTest, SkippedRunsOnTheFirstPageMakeTheFirstRegisteredRunAnOrdinaryOne) {
    expectBody(DocumentBuilder().text("abc").font(0, "Serif").charRunWithoutRecord(2).charRun(0).paraRun(1, "").paraRun(0, word(18, 5)),
               ExpectedTokens().paraIndents(5, 0, 0, 0).font(0, 12).text("abc"));
}

const std::string kThreeStops = tabs({}, {{720, 0x00}, {1440, 0x01}, {2160, 0x0A}});
const ExpectedTokens kThreeStopsToken = ExpectedTokens().tabStops({{0, 720}, {2, 1440}, {1, 2160}});

// Two paragraph runs, "ab" and "cd"; a second without a value is one without a record.
TEST_F(PropertyEmissionTest, ParagraphChanges) {
    struct Case {
        const char* name;
        std::string first;
        std::optional<std::string> second;
        ExpectedTokens atFirst;
        ExpectedTokens atSecond;
    };
    const ExpectedTokens firstDefault = ExpectedTokens().paraIndents(0, 0, 0, 0).paraSpacing(0, 0).paraFlag(0);
    const Case cases[] = {
        {"the same stops are written again, and nothing else", kThreeStops, kThreeStops,
         ExpectedTokens().paraIndents(0, 0, 0, 0).tabStops({{0, 720}, {2, 1440}, {1, 2160}}).paraSpacing(0, 0).paraFlag(0),
         kThreeStopsToken},
        {"indents sign-extended, with the alignment", word(17, 0), word(18, 0xFF9C) + word(17, 0x8000) + word(20, 7) + para::alignment(1),
         firstDefault, ExpectedTokens().paraIndents(-100, -32768, 7, 2)},
        {"the alignment alone", word(17, 0), para::alignment(3), firstDefault, ExpectedTokens().paraIndents(0, 0, 0, 3)},
        {"spacing", word(17, 0), word(22, 0xFFFF) + word(23, 240), firstDefault, ExpectedTokens().paraSpacing(-1, 240)},
        {"flag", word(17, 0), word(21, 1), firstDefault, ExpectedTokens().paraFlag(2)},
        {"no record after measurements and stops: zeros, no stops", word(18, 100) + word(20, 5) + kThreeStops, std::nullopt,
         ExpectedTokens().paraIndents(100, 0, 5, 0).tabStops({{0, 720}, {2, 1440}, {1, 2160}}).paraSpacing(0, 0).paraFlag(0),
         ExpectedTokens().paraIndents(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder builder = DocumentBuilder().text("ab\rcd\r").paraRun(0, c.first);
        if (c.second) builder.paraRun(3, *c.second);
        else builder.paraRunWithoutRecord(3);
        expectBody(builder, joined({c.atFirst.bytes(), textAndEnd("ab"), c.atSecond.bytes(), textAndEnd("cd")}));
    }
}

// The first run of a later page compares with the snapshot of the page before's last run.
TEST_F(PropertyEmissionTest, ParagraphPageChanges) {
    struct Case {
        const char* name;
        std::string carried;  // both runs of the first page
        std::string next;     // the second page's first run
        ExpectedTokens atFirst;
        ExpectedTokens atCarried;
        ExpectedTokens atNext;
    };
    const Case cases[] = {
        {"flag 2 after 2 writes nothing", word(21, 1), word(21, 1),
         ExpectedTokens().paraIndents(0, 0, 0, 0).paraSpacing(0, 0).paraFlag(2), {}, {}},
        {"flag 0 after 2", word(21, 1), word(17, 0),
         ExpectedTokens().paraIndents(0, 0, 0, 0).paraSpacing(0, 0).paraFlag(2), {}, ExpectedTokens().paraFlag(0)},
        {"stops stay announced at every run", kThreeStops, kThreeStops,
         ExpectedTokens().paraIndents(0, 0, 0, 0).tabStops({{0, 720}, {2, 1440}, {1, 2160}}).paraSpacing(0, 0).paraFlag(0),
         kThreeStopsToken, kThreeStopsToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBody(DocumentBuilder().text("ab\rcd\ref\r").paraRun(0, c.carried).paraRun(3, c.carried).paraPageBreak().paraRun(6, c.next),
                   joined({c.atFirst.bytes(), textAndEnd("ab"), c.atCarried.bytes(), textAndEnd("cd"), c.atNext.bytes(),
                           textAndEnd("ef")}));
    }
}

// After a header range the first run starts compare with the state saved before the range, not
// with the runs passed inside it; the character comparison waits for the next character run.
TEST_F(PropertyEmissionTest, AfterAHeaderRangeTheSnapshotIsTheReference) {
    struct Case {
        const char* name;
        bool characterRunAfter;
        ExpectedTokens body;
    };
    const Case cases[] = {
        {"a character run after the range", true,
         ExpectedTokens().reference(0).text("Bo").font(0, 12).charAttr(0x8001).text("dy")},
        {"no character run after the range", false, ExpectedTokens().reference(0).text("Body")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "Top" CR LF is the header range; paragraph runs at 0 and 5 are alike, the one at 2
        // inside the range differs from both; character runs at 0 (in the range) and 7, bold.
        DocumentBuilder builder = DocumentBuilder(Variant::FE04)
                                      .text("Top\r\nBody")
                                      .headerRangeStart(kTextStart)
                                      .font(0, "Serif")
                                      .paraRun(0, word(18, 50))
                                      .paraRun(2, word(18, 70))
                                      .paraRun(5, word(18, 50))
                                      .charRun(0, kBold);
        if (c.characterRunAfter) builder.charRun(7, kBold);
        document = builder.memoryDocument();
        ReaderSession s = session();
        ASSERT_EQ(s.initResult(), kTarnOk);
        const std::vector<uint8_t> expected = joined({ExpectedTokens().pageLayout().bytes(), c.body.bytes()});
        const std::vector<uint8_t> actual = s.fillToEnd();
        EXPECT_EQ(actual, expected) << "actual:\n" << renderTokens(actual) << "expected:\n" << renderTokens(expected);
        EXPECT_EQ(contextOf(s).forceParaCompare, 0u);
        EXPECT_EQ(contextOf(s).forceCharCompare, c.characterRunAfter ? 0u : 1u);
    }
}

// A document whose text crosses several character and paragraph pages and three blocks: every
// run start writes its tokens once, and the fills allocate nothing but the tab-stop blocks of
// the pages they load, each given back at once.
class ManyPagesTest : public PropertyEmissionTest {
protected:
    static constexpr int kParagraphs = 60;  // 100 bytes each
    static constexpr int kParasPerPage = 5;
    static constexpr int kCharRunEvery = 25;

    static bool hasStops(int paragraph) { return paragraph % 3 == 0; }

    DocumentBuilder manyPages() const {
        std::string body;
        for (int p = 0; p < kParagraphs; ++p) body += std::string(98, static_cast<char>('a' + p % 26)) + "\r\n";
        DocumentBuilder builder;
        builder.text(body).font(0, "Serif").paraRunsPerPage(kParasPerPage).charRunsPerPage(7);
        for (int p = 0; p < kParagraphs; ++p) {
            std::string entries = word(18, static_cast<uint16_t>(100 + p));
            if (hasStops(p)) entries += tabs({}, {{static_cast<uint16_t>(720 + p), 0x08}});
            builder.paraRun(static_cast<uint32_t>(100 * p), entries);
        }
        for (int r = 0; r * kCharRunEvery < 100 * kParagraphs; ++r)
            builder.charRun(static_cast<uint32_t>(r * kCharRunEvery), r % 2 == 0 ? kBold : kRed);
        return builder;
    }

    // The tokens worked out from the runs: paragraph tokens, then character tokens, where a run
    // begins; text between events; a paragraph end for each CR LF.
    static std::vector<uint8_t> expectedTokens() {
        ExpectedTokens expected = ExpectedTokens().pageLayout();
        std::string pending;
        auto flush = [&] {
            if (!pending.empty()) expected.text(pending);
            pending.clear();
        };
        for (int at = 0; at < 100 * kParagraphs; ++at) {
            if (at % 100 == 0) {
                flush();
                const int p = at / 100;
                expected.paraIndents(100 + p, 0, 0, 0);
                if (hasStops(p)) expected.tabStops({{0, static_cast<uint32_t>(720 + p)}});
                if (p == 0) expected.paraSpacing(0, 0).paraFlag(0);
            }
            if (at % kCharRunEvery == 0) {
                flush();
                const int r = at / kCharRunEvery;
                if (r == 0) expected.font(0, 12).color(0).charAttr(0x8001);
                else if (r % 2 == 1) expected.color(0x0000FF).charAttr(1);
                else expected.colorReset().charAttr(0x8001);
            }
            if (at % 100 == 98) {
                flush();
                expected.paraEnd();
            } else if (at % 100 != 99) {
                pending += static_cast<char>('a' + (at / 100) % 26);
            }
        }
        flush();
        return expected.bytes();
    }
};

TEST_F(ManyPagesTest, EveryRunStartWritesItsTokensOnce) {
    document = manyPages().memoryDocument();
    ReaderSession s = session();
    ASSERT_EQ(s.initResult(), kTarnOk);
    ASSERT_GT(contextOf(s).paraPageCount, 10);
    ASSERT_GT(contextOf(s).charPageCount, 10);
    const uint64_t allocationsBefore = host.allocator().allocationCount();
    const uint64_t liveBefore = host.allocator().liveBlocks();
    std::vector<uint8_t> all;
    int fills = 0;
    for (;;) {
        const host::FillRecord fill = s.fill();
        ASSERT_EQ(fill.result, kTarnOk);
        EXPECT_EQ(host.allocator().liveBlocks(), liveBefore) << "fill " << fills;
        all.insert(all.end(), fill.bytes.begin(), fill.bytes.end());
        ++fills;
        if (fill.percent >= 100) break;
    }
    EXPECT_EQ(fills, 3);
    const std::vector<uint8_t> expected = expectedTokens();
    EXPECT_EQ(mergeAdjacentText(all), expected) << renderTokens(mergeAdjacentText(all));
    int stopsOnLaterPages = 0;
    for (int p = kParasPerPage; p < kParagraphs; ++p) stopsOnLaterPages += hasStops(p) ? 1 : 0;
    EXPECT_EQ(host.allocator().allocationCount() - allocationsBefore, static_cast<uint64_t>(stopsOnLaterPages));
}

TEST_F(ManyPagesTest, EveryCapacityGivesTheSameTokens) {
    expectSameTokensAtEveryCapacity(manyPages().stream(), expectedTokens(), 89);
}

// The room the pump keeps for a run start must hold the most that one can write: measured on
// the largest run starts there are.
class EmissionBoundsTest : public ::testing::Test {
protected:
    EmissionBoundsTest() : context(std::make_unique<ReaderContext>()), buffer(4096, 0) {
        context->out = buffer.data();
        context->outEnd = buffer.data() + buffer.size();
    }
    std::vector<uint8_t> written() const { return std::vector<uint8_t>(buffer.begin(), buffer.begin() + (context->out - buffer.data())); }
    std::unique_ptr<ReaderContext> context;
    std::vector<uint8_t> buffer;
};

TEST_F(EmissionBoundsTest, TheLargestCharacterRunStartFitsTheRoomKept) {
    // From red to another font and size in blue with every attribute switched on.
    context->fontIds[1] = 8;
    context->charPageIdx = 2;
    context->charRuns[0] = CharRun{kTextStart, 0, 12, 0x0000FF, 0, 0, 0, 0};
    context->charRuns[1] = CharRun{kTextStart + 1, 1, 10, 0xFF0000, 1, 1, 1, 1};
    context->charRunIdx = 1;
    emitCharProperties(*context);
    const std::vector<uint8_t> expected =
        ExpectedTokens().font(7, 10).colorReset().color(0xFF0000).charAttr(0x8004).charAttr(0x8001).charAttr(0x8002).charAttr(0x8008).bytes();
    EXPECT_EQ(written(), expected) << renderTokens(written());
    EXPECT_EQ(written().size(), kMaxCharPropertyBytes);
}

TEST_F(EmissionBoundsTest, TheLargestParagraphRunStartFitsTheRoomKept) {
    // The first run, with 50 tab stops: every paragraph token, the stops at their most.
    context->paraPageIdx = 1;
    ParaRun& run = context->paraRuns[0];
    run.fc = kTextStart;
    run.tabCount = kMaxTabStops;
    std::vector<std::pair<uint8_t, uint32_t>> stops;
    for (uint32_t i = 0; i < kMaxTabStops; ++i) {
        run.tabPositions[i] = 100 * (i + 1);
        run.tabTypes[i] = i % 4;
        stops.push_back({static_cast<uint8_t>(i % 4), 100 * (i + 1)});
    }
    snapshotParaRun(*context);
    emitParaProperties(*context);
    const std::vector<uint8_t> expected =
        ExpectedTokens().paraIndents(0, 0, 0, 0).tabStops(stops).paraSpacing(0, 0).paraFlag(0).bytes();
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(written().size(), kMaxParaPropertyBytes);
}

TEST_F(EmissionBoundsTest, ARunIndexOutsideTheRecordsWritesNothing) {
    for (int32_t index : {-1, int32_t{kRunsPerPage}, int32_t{kRunsPerPage} + 5}) {
        SCOPED_TRACE(index);
        context->charRunIdx = index;
        context->paraRunIdx = index;
        context->charPageIdx = context->paraPageIdx = 1;
        emitCharProperties(*context);
        emitParaProperties(*context);
        EXPECT_TRUE(written().empty());
        // Nor does a snapshot take anything from outside the records.
        context->prevPara.measure18 = 5;
        context->prevChar.sizePoints = 5;
        snapshotParaRun(*context);
        snapshotCharRun(*context);
        EXPECT_EQ(context->prevPara.measure18, 0);
        EXPECT_EQ(context->prevChar.sizePoints, 0u);
    }
}

TEST_F(EmissionBoundsTest, SnapshotsCopyTheWholeRunButTheFirstCharacterSnapshotIsEmpty) {
    context->charRuns[2] = CharRun{kTextStart, 3, 10, 0xFF, 1, 0, 1, 0};
    context->charRunIdx = 2;
    context->paraRuns[2].fc = kTextStart;
    context->paraRuns[2].paraFlag = 2;
    context->paraRuns[2].tabPositions[49] = 4000;  // beyond tabCount: copied all the same
    context->paraRunIdx = 2;
    context->firstFill = 1;
    snapshotCharRun(*context);
    snapshotParaRun(*context);
    EXPECT_EQ(context->prevChar.fontIndex, 0u);
    EXPECT_EQ(context->prevPara.paraFlag, 2);
    EXPECT_EQ(context->prevPara.tabPositions[49], 4000u);
    context->firstFill = 0;
    snapshotCharRun(*context);
    EXPECT_EQ(context->prevChar.fontIndex, 3u);
    EXPECT_EQ(context->prevChar.color, 0xFFu);
}

}  // namespace
}  // namespace tarn::testing
