// SPDX-License-Identifier: MIT
// Paragraph property pages: the opcode entries of a record, the records that register nothing
// or fail, pages whose count is 0 or above 60, and fields outside the page's 128 bytes.
#include <gtest/gtest.h>

#include "reader/formatting/para_properties.h"
#include "tests/support/formatting_test_support.h"

namespace tarn::testing {
namespace {

using para::alignment;
using para::tabs;
using para::word;

using ParaPropertiesTest = FormattingTest;

// The values a run's entries leave, tab stops aside.
struct ParaValues {
    int16_t measure18 = 0;
    int16_t measure17 = 0;
    int16_t measure20 = 0;
    uint8_t alignment = 0;
    uint8_t paraFlag = 0;
    int16_t spacing22 = 0;
    int16_t spacing23 = 0;
    int32_t tabCount = 0;
};

void expectValues(const ParaRun& run, const ParaValues& e) {
    EXPECT_EQ(run.measure18, e.measure18);
    EXPECT_EQ(run.measure17, e.measure17);
    EXPECT_EQ(run.measure20, e.measure20);
    EXPECT_EQ(run.alignment, e.alignment);
    EXPECT_EQ(run.paraFlag, e.paraFlag);
    EXPECT_EQ(run.spacing22, e.spacing22);
    EXPECT_EQ(run.spacing23, e.spacing23);
    EXPECT_EQ(run.tabCount, e.tabCount);
}

TEST_F(ParaPropertiesTest, EntriesApplyInOrder) {
    struct Case {
        const char* name;
        std::string entries;
        ParaValues expected;
    };
    const Case cases[] = {
        {"18 then 19 adds", word(18, 100) + word(19, 20), {.measure18 = 120}},
        {"19 then 18 overrides", word(19, 20) + word(18, 100), {.measure18 = 100}},
        {"0xFF9C is -100", word(18, 0xFF9C), {.measure18 = -100}},
        {"19 wraps in 16 bits", word(18, 0xFFFF) + word(19, 2), {.measure18 = 1}},
        {"17, 20, 22 and 23", word(17, 11) + word(20, 22) + word(22, 33) + word(23, 0x8000),
         {.measure17 = 11, .measure20 = 22, .spacing22 = 33, .spacing23 = -32768}},
        {"a later entry overrides", word(17, 1) + word(17, 2), {.measure17 = 2}},
        {"alignment 0", alignment(0), {.alignment = 0}},
        {"alignment 1 is 2", alignment(1), {.alignment = 2}},
        {"alignment 2 is 1", alignment(2), {.alignment = 1}},
        {"alignment 3", alignment(3), {.alignment = 3}},
        {"alignment 7 leaves it as it was", alignment(1) + alignment(7), {.alignment = 2}},
        {"flag 0x0100 is 2", word(21, 0x0100), {.paraFlag = 2}},
        {"flag 0 is 0", word(21, 1) + word(21, 0), {.paraFlag = 0}},
        // 16 and 2 take one operand byte: the 0x12 and 0x11 after them are operands, not opcodes.
        {"opcode 16 skips one byte", "\x10\x12" + word(17, 7), {.measure17 = 7}},
        {"opcode 2 skips one byte", "\x02\x11" + word(20, 3), {.measure20 = 3}},
        {"opcodes 0, 24 and 255 skip one byte", std::string("\x00\x12\x18\x12\xFF\x12", 6) + word(22, 4), {.spacing22 = 4}},
        {"entries after a tab-stop list go on", tabs({}, {{720, 0}}) + word(18, 9), {.measure18 = 9, .tabCount = 1}},
        // Cut entries: the record ends there, what came before stays.
        {"a word opcode as the last byte", word(17, 5) + "\x12", {.measure17 = 5}},
        {"a word opcode with one operand byte", word(17, 5) + "\x12\x01", {.measure17 = 5}},
        {"an alignment without its operand", alignment(1) + "\x05", {.alignment = 2}},
        {"a tab-stop list running past the record", word(18, 3) + std::string("\x0F\x05\x00\x01", 4), {.measure18 = 3}},
        {"a tab-stop entry without its length", word(18, 3) + "\x0F", {.measure18 = 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withOpenedContext(DocumentBuilder().text("abc").paraRun(0, c.entries), [&](ReaderContext& context) {
            ASSERT_EQ(context.paraRunIdx, 0);
            EXPECT_EQ(context.paraRuns[0].fc, kTextStart);
            expectValues(context.paraRuns[0], c.expected);
        });
    }
}

TEST_F(ParaPropertiesTest, RecordLengths) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        uint32_t result;
        uint32_t firstStart;  // of the run paraRunIdx stands on
    };
    const Case cases[] = {
        {"no record registers the run with nothing set", DocumentBuilder().text("ab").paraRunWithoutRecord(1), kTarnOk, kTextStart + 1},
        {"L = 3 registers nothing", DocumentBuilder().text("ab").paraRun(0, "").paraRun(1, word(18, 1)), kTarnOk, kTextStart + 1},
        {"L = 2 fails the page", DocumentBuilder().text("ab").paraRunRecord(0, std::string(2, '\0')), kTarnFailed, 0},
        {"L = 0 fails the page", DocumentBuilder().text("ab").paraRunRecord(0, ""), kTarnFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = c.document.memoryDocument();
        ReaderSession s = session();
        ASSERT_EQ(s.initResult(), c.result);
        if (c.result != kTarnOk) continue;
        const ReaderContext& context = contextOf(s);
        EXPECT_EQ(context.paraRuns[context.paraRunIdx].fc, c.firstStart);
    }
}

TEST_F(ParaPropertiesTest, FieldsOutsideThePageRegisterNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> page;
        int32_t firstRegistered;
    };
    // A run without a record is registered, so a run whose offset byte lies outside the page
    // must not be taken for one: of 31 runs every start lies inside the page (bytes 0 to 123)
    // but every offset byte would lie at byte 128 or beyond.
    std::vector<HandRun> thirtyOne;
    for (uint32_t i = 0; i < 31; ++i) thirtyOne.push_back({kTextStart + i, 0});
    const Case cases[] = {
        {"of 31 runs none is registered", handPage(31, thirtyOne), 31},
        {"a record running past byte 127", handPage(1, {{kTextStart, 120}}, {{120, std::string("\x08\0\0\0\x12\x01\0", 7)}}), 1},
        {"a record whose length byte lies outside", handPage(1, {{kTextStart, 130}}), 1},
        {"a record ending at byte 126", handPage(1, {{kTextStart, 120}}, {{120, std::string("\x06\0\0\0\x12\x01\0", 7)}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withOpenedContext(DocumentBuilder().text(std::string(30, 'x')).rawParaPage(c.page),
                          [&](ReaderContext& context) { EXPECT_EQ(context.paraRunIdx, c.firstRegistered); });
    }
}

// A page whose count is 0 or above 60 is skipped: the document goes on with no paragraph run
// for the rest of the text, while the character runs carry on.
TEST_F(ParaPropertiesTest, APageWithABadCountEndsTheParagraphRuns) {
    for (uint8_t count : {0, 61, 255}) {
        SCOPED_TRACE(::testing::Message() << "count " << int(count));
        const DocumentBuilder builder = DocumentBuilder()
                                            .text("ab\rcd\ref\r")
                                            .paraRun(0, word(18, 10))
                                            .paraRun(3, word(18, 20))
                                            .rawParaPage(handPage(count, {{kTextStart + 6, 0}}))
                                            .paraRun(6, word(18, 30))
                                            .charRun(0)
                                            .charRun(6, {.bold = true});
        expectBody(builder, ExpectedTokens()
                                .paraIndents(10, 0, 0, 0)
                                .paraSpacing(0, 0)
                                .paraFlag(0)
                                .font(kNone, 12)
                                .color(0)
                                .text("ab")
                                .paraEnd()
                                .paraIndents(20, 0, 0, 0)
                                .text("cd")
                                .paraEnd()
                                .charAttr(0x8001)
                                .text("ef")
                                .paraEnd());
        document = builder.memoryDocument();
        ReaderSession s = session();
        s.fillToEnd();
        const ReaderContext& context = contextOf(s);
        EXPECT_EQ(context.paraPageIdx, 1) << "the skipped page is not counted as loaded";
        // Above 60 the count of the page before stays, so that the index stays within the runs.
        EXPECT_EQ(context.paraRunCount, count == 0 ? 0 : 2);
        EXPECT_EQ(context.paraRunIdx, 2) << "every run of the page before has begun";
    }
}

TEST_F(ParaPropertiesTest, ApplyingEntriesNeedsOnlyTheTabStopBlocks) {
    // Two change lists take two blocks, each given back before the next.
    document = DocumentBuilder().text("a").memoryDocument();
    ReaderSession s = session();
    ASSERT_EQ(s.initResult(), kTarnOk);
    const std::string entries = tabs({}, {{100, 0}}) + tabs({100}, {{200, 0}}) + tabs({}, {});
    ParaRun run{};
    const uint64_t before = host.allocator().allocationCount();
    const uint64_t liveBefore = host.allocator().liveBlocks();
    ASSERT_TRUE(applyParaProperties(contextOf(s), run, ByteView{reinterpret_cast<const uint8_t*>(entries.data()), entries.size()}));
    EXPECT_EQ(host.allocator().allocationCount() - before, 3u);
    EXPECT_EQ(host.allocator().liveBlocks(), liveBefore);
    EXPECT_EQ(run.tabCount, 1);
    EXPECT_EQ(run.tabPositions[0], 200u);

    host.allocator().failAllocationNumber(1);
    EXPECT_FALSE(applyParaProperties(contextOf(s), run, ByteView{reinterpret_cast<const uint8_t*>(entries.data()), entries.size()}));
    EXPECT_EQ(host.allocator().liveBlocks(), liveBefore);
}

}  // namespace
}  // namespace tarn::testing
