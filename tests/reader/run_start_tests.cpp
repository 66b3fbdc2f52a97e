// SPDX-License-Identifier: MIT
// How the pump meets paragraph runs: the line feed a run start drops, the tab leader a paragraph
// gives its tabs, and both across block and fill boundaries.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/token_stream.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/expected_tokens.h"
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

// Run-dense text: every run is announced right before its first character, whatever that
// character is (an ordinary one, a tab, a carriage return), next to a block boundary, where a
// paragraph and a character run start together, and across many page loads; and all fills
// together carry the same tokens at every capacity of the host's buffer. Each character run
// switches bold and each paragraph run the first indent, so each start writes a token.
TEST_F(RunStartTest, EveryRunIsAnnouncedAtItsFirstCharacter) {
    std::string text;
    for (int i = 0; text.size() < 4300; ++i) text += i % 7 == 3 ? '\t' : static_cast<char>('a' + i % 26);
    text.replace(100, 2, "\r\n");
    std::vector<uint32_t> charStarts = {0, 1, 2, 3, 10, 11, 100, 102, 2046, 2047, 2048, 2049, 4095, 4096, 4100};
    for (uint32_t at = 120; at < 2000; at += 9) charStarts.push_back(at);
    std::sort(charStarts.begin(), charStarts.end());
    const std::vector<uint32_t> paraStarts = {0, 3, 100, 102, 2048, 2053, 4096};

    DocumentBuilder builder;
    builder.text(text).font(0, "Arial");
    for (size_t n = 0; n < charStarts.size(); ++n) builder.charRun(charStarts[n], CharProps{.bold = n % 2 == 1});
    for (size_t n = 0; n < paraStarts.size(); ++n) builder.paraRun(paraStarts[n], para::word(18, n % 2 ? 720 : 0));

    // The text the tokens stand for, and where in it each formatting token comes: a tab token
    // stands for its tab, a paragraph end for the carriage return and line feed. Every tab must
    // come as its token, none inside a text.
    const host::Conversion conversion = convertStream(builder.stream());
    ASSERT_TRUE(conversion.finished());
    std::vector<uint32_t> attributesAt, indentsAt;
    std::string rebuilt;
    size_t tabTokens = 0;
    for (const Token& t : decode(concatenatedFills(conversion))) {
        const auto position = static_cast<uint32_t>(rebuilt.size());
        if (t.tag == TokenTag::kText) {
            rebuilt.append(t.text.begin(), t.text.end());
        } else if (t.tag == TokenTag::kTab) {
            rebuilt += '\t';
            ++tabTokens;
        } else if (t.tag == TokenTag::kParaEnd) {
            rebuilt += "\r\n";
        } else if (t.tag == TokenTag::kCharAttr) {
            attributesAt.push_back(position);
        } else if (t.tag == TokenTag::kParaIndents) {
            indentsAt.push_back(position);
        }
    }
    EXPECT_EQ(rebuilt, text);
    EXPECT_EQ(tabTokens, static_cast<size_t>(std::count(text.begin(), text.end(), '\t')));
    // The first character run is plain, as the host starts: only the runs after it switch bold.
    EXPECT_EQ(attributesAt, std::vector<uint32_t>(charStarts.begin() + 1, charStarts.end()));
    EXPECT_EQ(indentsAt, paraStarts);

    ReaderTest::expectSameTokensAtEveryCapacity(builder.stream(), mergeAdjacentText(concatenatedFills(conversion)), 5);
}

}  // namespace
}  // namespace tarn::testing
