// How the pump meets paragraph runs: the line feed a run start drops, the tab leader a paragraph
// gives its tabs, and both across block and fill boundaries.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/token_stream.h"
#include "reader/entry_points.h"
#include "tests/support/document_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

using host::Token;
using host::TokenTag;

// A paragraph record with one tab stop at 720 whose type byte carries the leader code.
std::string tabStopWithLeader(uint8_t leaderCode) {
    return std::string{15, 5, 0, 1, static_cast<char>(0xD0), 0x02, static_cast<char>(leaderCode << 3)};
}

std::vector<Token> decode(const std::vector<uint8_t>& bytes) {
    std::string error;
    std::vector<Token> tokens = host::decodeTokens(bytes, &error);
    EXPECT_EQ(error, "");
    return tokens;
}

std::vector<std::string> textsOf(const std::vector<Token>& tokens) {
    std::vector<std::string> texts;
    for (const Token& t : tokens)
        if (t.tag == TokenTag::kText) texts.emplace_back(t.text.begin(), t.text.end());
    return texts;
}

std::vector<uint8_t> tabLeadersOf(const std::vector<Token>& tokens) {
    std::vector<uint8_t> leaders;
    for (const Token& t : tokens)
        if (t.tag == TokenTag::kTab) leaders.push_back(static_cast<uint8_t>(t.numbers.at(0)));
    return leaders;
}

class RunStartTest : public ReaderTest {};

TEST_F(RunStartTest, LineFeedOpeningABlockIsDroppedByTheParagraphRunAfterIt) {
    std::string text(2047, 'x');
    text += "\r\nnext";
    document = DocumentBuilder().text(text).paraRunWithoutRecord(0).paraRunWithoutRecord(2049).memoryDocument();
    ReaderSession s = session();
    std::vector<host::FillRecord> fills;
    s.fillToEnd(0, &fills);
    ASSERT_EQ(fills.size(), 2u);
    const auto first = decode(fills[0].bytes);
    EXPECT_EQ(first.back().tag, TokenTag::kParaEnd) << "the carriage return ends the first block";
    EXPECT_EQ(textsOf(decode(fills[1].bytes)), std::vector<std::string>{"next"}) << "no text for the line feed";
}

TEST_F(RunStartTest, FE06RangeEndLeavesItsLineFeedForTheNextRunToDrop) {
    document = DocumentBuilder(Variant::FE06)
                   .text("Top\r\nBody\r")
                   .headerRangeStart(256)
                   .rangeEnds(5, 0)
                   .paraRunWithoutRecord(0)
                   .paraRunWithoutRecord(5)
                   .memoryDocument();
    ReaderSession s = session();
    const auto tokens = decode(s.fillToEnd());
    EXPECT_EQ(textsOf(tokens), std::vector<std::string>{"Body"});
}

TEST_F(RunStartTest, TabsCarryTheLeaderOfTheirParagraph) {
    document = DocumentBuilder()
                   .text("a\tb\r\nc\td\r\ne\tf")
                   .paraRun(0, tabStopWithLeader(1))  // '.'
                   .paraRunWithoutRecord(5)
                   .paraRun(10, tabStopWithLeader(4))  // '='
                   .memoryDocument();
    ReaderSession s = session();
    EXPECT_EQ(tabLeadersOf(decode(s.fillToEnd())), (std::vector<uint8_t>{'.', 0, '='}));
}

// The leader belongs to the paragraph, not to the fill that met its start: a tab in a paragraph
// that began in an earlier fill keeps it, wherever the host's buffer made fills end.
TEST_F(RunStartTest, TabLeaderHoldsAcrossFills) {
    std::string text = "lead";
    for (int i = 0; i < 3000; ++i) text += "\t\x03";
    const auto builder = DocumentBuilder().text(text).paraRun(0, tabStopWithLeader(2));  // '-'
    for (uint32_t capacity : {0u, uint32_t{kTarnMinimumBufferCapacity}}) {
        SCOPED_TRACE(capacity);
        document = builder.memoryDocument();
        ReaderSession s = session();
        std::vector<host::FillRecord> fills;
        const auto leaders = tabLeadersOf(decode(s.fillToEnd(capacity, &fills)));
        EXPECT_GT(fills.size(), 2u);
        ASSERT_EQ(leaders.size(), 3000u);
        EXPECT_TRUE(std::all_of(leaders.begin(), leaders.end(), [](uint8_t l) { return l == '-'; }));
    }
}


// A page's runs reuse the records of the page before. A record cleared for its new run must
// hold no stop of the old one, also in the slots beyond those its own list fills: a list that
// counts more stops than it keeps (an added stop at position 0 is kept as an empty slot) lists
// those slots too, and they must read as empty.
TEST_F(RunStartTest, ARecordReusedByTheNextPageKeepsNoStopOfItsOldRun) {
    using para::tabs;
    document = DocumentBuilder()
                   .text("first\tpage\r\nsecond\tpage")
                   .paraRunsPerPage(1)
                   .paraRun(0, tabs({}, {{100, 0}, {200, 0}, {300, 0}}))
                   .paraRun(12, tabs({}, {{0, 0}}) + tabs({}, {{400, 1}}))
                   .memoryDocument();
    ReaderSession s = session();
    std::vector<std::vector<host::TabStop>> lists;
    for (const Token& t : decode(s.fillToEnd()))
        if (t.tag == TokenTag::kTabStops) lists.push_back(t.tabStops);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].size(), 3u);
    ASSERT_EQ(lists[1].size(), 2u);
    EXPECT_EQ(lists[1][0].position, 400u);
    EXPECT_EQ(lists[1][1].position, 0u) << "a slot of the old run's list left behind";
    EXPECT_EQ(lists[1][1].type, 0u);
}

}  // namespace
}  // namespace tarn::testing
