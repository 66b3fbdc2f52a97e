// SPDX-License-Identifier: MIT
// The tab-stop merge: deletions, additions, the count that is not the number of stops kept, the
// leader of the last added stop, and change lists too short for their counts.
#include <gtest/gtest.h>

#include "reader/formatting/tab_stops.h"
#include "tests/support/formatting_test_support.h"

namespace tarn::testing {
namespace {

using Stops = std::vector<std::pair<uint32_t, uint32_t>>;  // position, type code

// The count is a parameter of its own because tabCount may differ from the number of stops kept,
// even below zero. The list may hold at most 50 stops, as the slots are filled without a check;
// the slots beyond it stay zero.
ParaRun runWithStops(const Stops& stops, int32_t count) {
    ParaRun run{};
    for (size_t i = 0; i < stops.size(); ++i) {
        run.tabPositions[i] = stops[i].first;
        run.tabTypes[i] = stops[i].second;
    }
    run.tabCount = count;
    run.tabSlotsFilled = static_cast<int32_t>(stops.size());
    return run;
}

// The view takes the size from the string, so zero bytes within the list do not end it.
void merge(ParaRun& run, const std::string& list) {
    mergeTabStops(run, ByteView{reinterpret_cast<const uint8_t*>(list.data()), list.size()});
}

// All 50 slots, so that stale stops left behind are seen too.
void expectStops(const ParaRun& run, const Stops& stops) {
    // Slots past the expected list must be zero in both position and type.
    for (size_t i = 0; i < kMaxTabStops; ++i) {
        const auto expected = i < stops.size() ? stops[i] : std::pair<uint32_t, uint32_t>{0, 0};
        EXPECT_EQ(run.tabPositions[i], expected.first) << "slot " << i;
        EXPECT_EQ(run.tabTypes[i], expected.second) << "slot " << i;
    }
}

// The count after a merge is the count before, less the deletions listed, plus the additions, and
// at most 50, whatever was really found or kept. Deleting 500 from an empty list while adding two
// gives 0 - 1 + 2 = 1, though two stops are stored.
TEST(TabStopMerge, ChangeLists) {
    struct Case {
        const char* name;
        Stops before;
        int32_t countBefore;
        uint8_t leaderBefore;
        // The raw bytes of a change list. In the type byte of an added stop the low bits are the
        // type and the bits from 3 up the leader: 0x0A is type 2, stored as 1, with leader code 1,
        // a '.'.
        std::string list;
        // Added stops come first in the order of the list, then the old ones that survive; nothing
        // is sorted by position.
        Stops after;
        // Signed, since more deletions than stops take it below zero: 1 - 3 = -2.
        int32_t countAfter;
        uint8_t leaderAfter;
    };
    const Case cases[] = {
        {"two added to an empty list", {}, 0, 0, para::changeList({}, {{720, 0x01}, {1440, 0x0A}}),
         {{720, 2}, {1440, 1}}, 2, '.'},
        {"a deletion that matches nothing still counts", {}, 0, 0, para::changeList({500}, {{720, 0}, {1440, 0}}),
         {{720, 0}, {1440, 0}}, 1, 0},
        {"added first, then the old stops that survive", {{100, 1}, {200, 2}, {300, 3}}, 3, 0,
         para::changeList({200}, {{250, 0x10}}), {{250, 0}, {100, 1}, {300, 3}}, 3, '-'},
        {"two deleted, none added", {{100, 0}, {200, 0}, {300, 0}}, 3, '_', para::changeList({100, 200}, {}), {{300, 0}}, 1, '_'},
        {"a deletion of no stop hides the last one", {{100, 0}, {200, 0}}, 2, 0, para::changeList({999}, {}),
         {{100, 0}, {200, 0}}, 1, 0},
        {"a deletion removes every match", {{100, 1}, {100, 2}, {300, 3}}, 3, 0, para::changeList({100}, {}), {{300, 3}}, 2, 0},
        {"more deletions than stops go below zero", {{100, 0}}, 1, 0, para::changeList({100, 7, 8}, {}), {}, -2, 0},
        {"leader code 5 is no leader", {}, 0, '.', para::changeList({}, {{720, 0x28}}), {{720, 0}}, 1, 0},
        {"type codes and leaders", {}, 0, 0,
         para::changeList({}, {{1, 0x00}, {2, 0x01}, {3, 0x02}, {4, 0x03}, {5, 0x08}, {6, 0x10}, {7, 0x18}, {8, 0x20}, {9, 0xC4}}),
         {{1, 0}, {2, 2}, {3, 1}, {4, 3}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}, 9, 0},
        {"the last added stop decides the leader", {}, 0, 0, para::changeList({}, {{1, 0x20}, {2, 0x18}}), {{1, 0}, {2, 0}}, 2, '_'},
        {"no addition leaves the leader", {{100, 0}}, 1, '=', para::changeList({}, {}), {{100, 0}}, 1, '='},
        {"the old stops are kept only up to 50", {{100, 0}, {200, 0}}, 2, 0, [] {
             // The 49 additions leave one free slot, so the old stop at 100 is kept and the one at
             // 200 is lost. The count, 2 + 49 = 51, is held at 50.
             std::vector<std::pair<uint16_t, uint8_t>> added;
             for (uint16_t i = 1; i <= 49; ++i) added.push_back({static_cast<uint16_t>(1000 + i), 0});
             return para::changeList({}, added);
         }(),
         [] {
             Stops stops;
             for (uint32_t i = 1; i <= 49; ++i) stops.push_back({1000 + i, 0});
             stops.push_back({100, 0});
             return stops;
         }(),
         50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParaRun run = runWithStops(c.before, c.countBefore);
        run.tabLeader = c.leaderBefore;
        merge(run, c.list);
        expectStops(run, c.after);
        EXPECT_EQ(run.tabCount, c.countAfter);
        EXPECT_EQ(run.tabLeader, c.leaderAfter);
    }
}

// Only the first 50 additions are stored, but the list is read to its end for the leader. The
// sixtieth stop, 0x21, has no slot and still sets '=' over the '.' that the 0x09 stops before it
// carry.
TEST(TabStopMerge, SixtyAddedKeepFiftyAndTheLeaderOfTheLast) {
    std::vector<std::pair<uint16_t, uint8_t>> added;
    Stops stored;
    for (uint16_t i = 0; i < 60; ++i) {
        added.push_back({static_cast<uint16_t>(100 * (i + 1)), static_cast<uint8_t>(i == 59 ? 0x21 : 0x09)});
        if (i < 50) stored.push_back({100u * (i + 1), 2u});
    }
    ParaRun run{};
    merge(run, para::changeList({}, added));
    EXPECT_EQ(run.tabCount, 50);
    expectStops(run, stored);
    EXPECT_EQ(run.tabLeader, '=');
}

// Position 0 marks an empty slot when old stops are carried over. The second merge therefore keeps
// only 300 behind the new 500, while the count goes from 2 to 3 and so exceeds the two stops held.
TEST(TabStopMerge, AStopAtPositionZeroCountsButIsNotCarriedOver) {
    ParaRun run{};
    merge(run, para::changeList({}, {{0, 0x01}, {300, 0x00}}));
    EXPECT_EQ(run.tabCount, 2);
    expectStops(run, {{0, 2}, {300, 0}});
    merge(run, para::changeList({}, {{500, 0x00}}));
    EXPECT_EQ(run.tabCount, 3);
    expectStops(run, {{500, 0}, {300, 0}});
}

// A list whose counts need more bytes than it holds changes nothing, and nothing past its end
// is read: each list is cut from a longer buffer whose further bytes would make it whole.
TEST(TabStopMerge, ListsShorterThanTheirCountsChangeNothing) {
    // Two count bytes, two bytes for the deletion and three for each addition.
    const std::string whole = para::changeList({100}, {{700, 0x09}, {800, 0x09}});  // 2 + 2 + 6 = 10 bytes
    ASSERT_EQ(whole.size(), 10u);
    // Tries each length from 0 to 9, so the cut falls within the counts, the deletion and both
    // additions in turn. The run is built anew each time, so one length cannot hide the effect of
    // another.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(::testing::Message() << "length " << length);
        ParaRun run = runWithStops({{100, 1}, {200, 1}}, 2);
        run.tabLeader = '_';
        mergeTabStops(run, ByteView{reinterpret_cast<const uint8_t*>(whole.data()), length});
        expectStops(run, {{100, 1}, {200, 1}});
        EXPECT_EQ(run.tabCount, 2);
        EXPECT_EQ(run.tabLeader, '_');
    }
    // The same list at full length does change the run, which shows that the shorter ones were
    // refused for their length alone.
    ParaRun run = runWithStops({{100, 1}, {200, 1}}, 2);
    merge(run, whole);
    expectStops(run, {{700, 2}, {800, 2}, {200, 1}});
    EXPECT_EQ(run.tabLeader, '.');
}

using TabStopsInRecordsTest = FormattingTest;

// A second change list in the same record works on the list the first one produced.
TEST_F(TabStopsInRecordsTest, ASecondListMergesIntoTheFirst) {
    // The first list leaves 100 and 200 with a count of 2 and no leader. The second deletes 100
    // and adds 300, so the count is 2 - 1 + 1 = 2; 0x13 is type 3 with leader code 2, a '-'.
    const std::string entries = para::tabs({}, {{100, 0x01}, {200, 0x02}}) + para::tabs({100}, {{300, 0x13}});
    withOpenedContext(DocumentBuilder().text("a").paraRun(0, entries), [](ReaderContext& context) {
        const ParaRun& run = context.paraRuns[0];
        EXPECT_EQ(run.tabCount, 2);
        expectStops(run, {{300, 3}, {200, 1}});
        EXPECT_EQ(run.tabLeader, '-');
    });
}

TEST_F(TabStopsInRecordsTest, ATabCarriesTheLeaderOfItsParagraph) {
    // Both paragraphs list the same stop, type 0 at 720, because the leader is not part of the
    // tab-stop token. It shows only in the tab tokens: '.' from 0x08 in the first paragraph, 0 in
    // the second, whose run starts at 5, just after the line feed.
    expectBody(DocumentBuilder()
                   .text("a\tb\r\nc\td")
                   .paraRun(0, para::tabs({}, {{720, 0x08}}))
                   .paraRun(5, para::tabs({}, {{720, 0x00}})),
               ExpectedTokens()
                   .paraIndents(0, 0, 0, 0)
                   .tabStops({{0, 720}})
                   .paraSpacing(0, 0)
                   .paraFlag(0)
                   .text("a")
                   .tab('.')
                   .text("b")
                   .paraEnd()
                   .tabStops({{0, 720}})
                   .text("c")
                   .tab(0)
                   .text("d"));
}

}  // namespace
}  // namespace tarn::testing
