// SPDX-License-Identifier: MIT
// Character property pages: the bin table, the property bytes of a record, the page's runs in
// order of their start, and pages whose fields would reach outside their 128 bytes.
#include <gtest/gtest.h>

#include "tests/support/formatting_test_support.h"

namespace tarn::testing {
namespace {

using CharPropertiesTest = FormattingTest;

// A record may stop after any field: fields past its length take their defaults, which are font 0,
// 12 points, colour 0 and clear flags. Each document has one run with one record, so the expected
// values come from those bytes alone.
TEST_F(CharPropertiesTest, PropertyBytesDecodeByTheirLength) {
    struct Case {
        const char* name;
        std::string bytes;
        CharRun expected;  // fc, font, points, colour, bit 0, bit 1, bit 2, bit 13
    };
    // The byte strings with zeros in them pass their length, because a plain literal would end at
    // its first zero. Size is byte 4 halved and rounded down: 0x15 is 21 half points, so 10
    // points, and 1 gives 0. Only a stored 0 stands for 12 points. Colour is the low four bits of
    // byte 7, so 0x38 selects entry 8.
    const Case cases[] = {
        {"L = 1 takes the three flags of byte 0 only", "\xFF", {kTextStart, 0, 12, 0, 1, 1, 1, 0}},
        {"L = 3 adds the font index of byte 2", std::string("\x02\xAA\x05", 3), {kTextStart, 5, 12, 0, 0, 1, 0, 0}},
        {"bit 5 of byte 3 is flag 13", std::string("\x00\x00\x00\x20", 4), {kTextStart, 0, 12, 0, 0, 0, 0, 1}},
        {"the other bits of byte 3 are not", std::string("\x00\x00\x00\xDF", 4), {kTextStart, 0, 12, 0, 0, 0, 0, 0}},
        {"L = 5 with half points 0 is 12 points", std::string(5, '\0'), {kTextStart, 0, 12, 0, 0, 0, 0, 0}},
        {"half points 1 are 0 points", std::string("\0\0\0\0\x01", 5), {kTextStart, 0, 0, 0, 0, 0, 0, 0}},
        {"half points 21 are 10 points", std::string("\0\0\0\0\x15", 5), {kTextStart, 0, 10, 0, 0, 0, 0, 0}},
        {"L = 7 has no colour byte", std::string("\0\0\0\0\x18\x06\x06", 7), {kTextStart, 0, 12, 0, 0, 0, 0, 0}},
        {"colour 0x38 is entry 8, dark grey", std::string("\0\0\0\0\x18\0\0\x38", 8), {kTextStart, 0, 12, 0x191919, 0, 0, 0, 0}},
        {"colour 6 is red in the low byte", std::string("\0\0\0\0\x18\0\0\x06", 8), {kTextStart, 0, 12, 0x0000FF, 0, 0, 0, 0}},
        {"bytes after byte 7 are ignored", std::string("\x01\0\x03\0\x18\0\0\x02\xFF\xFF", 10), {kTextStart, 3, 12, 0xFF0000, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withOpenedContext(DocumentBuilder().text("abc").charRunBytes(0, c.bytes), [&](ReaderContext& context) {
            // A failed ASSERT leaves only this lambda, so the remaining cases still run. Index 0
            // with a count of 1 means the single run was registered.
            ASSERT_EQ(context.charRunCount, 1);
            ASSERT_EQ(context.charRunIdx, 0);
            const CharRun& run = context.charRuns[0];
            const CharRun& e = c.expected;
            EXPECT_EQ(run.fc, e.fc);
            EXPECT_EQ(run.fontIndex, e.fontIndex);
            EXPECT_EQ(run.sizePoints, e.sizePoints);
            EXPECT_EQ(run.color, e.color);
            EXPECT_EQ(run.flagBit0, e.flagBit0);
            EXPECT_EQ(run.flagBit1, e.flagBit1);
            EXPECT_EQ(run.flagBit2, e.flagBit2);
            EXPECT_EQ(run.flagBit13, e.flagBit13);
        });
    }
}

TEST_F(CharPropertiesTest, EveryColourIndexNamesItsBuiltInColour) {
    // R + G * 256 + B * 65536 of the sixteen colours; entries 0 and 1 are both black.
    const uint32_t words[16] = {0x000000, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF,
                                0x191919, 0xFFFFFF, 0x7F0000, 0x7F7F00, 0x007F00, 0x7F007F, 0x00007F, 0xBFBFBF};
    // Each index as itself and with the high nibble set, which does not count.
    for (int i = 0; i < 16; ++i) {
        // The high nibble must be masked off: index 6 is stored as 0x06 and then as 0xF6, and both
        // must give 0x0000FF.
        for (uint8_t high : {0x00, 0xF0}) {
            // The cast to int makes the trace print a number, since a uint8_t would be streamed as
            // a character.
            SCOPED_TRACE(::testing::Message() << "index " << i << " high bits " << int(high));
            // Seven bytes come first so that the colour lands in byte 7. Among them 0x18 is 24
            // half points, an ordinary 12-point size.
            const std::string bytes = std::string("\0\0\0\0\x18\0\0", 7) + static_cast<char>(i | high);
            withOpenedContext(DocumentBuilder().text("a").charRunBytes(0, bytes),
                              [&](ReaderContext& context) { EXPECT_EQ(context.charRuns[0].color, words[i]); });
        }
    }
}

// The limits are tested on both sides: a record may have 80 bytes but not 81, and a page may count
// 1 to 60 runs but not 0 or 61. The accepted 60-run page has no usable records, so a count in
// range is enough for the load to succeed.
TEST_F(CharPropertiesTest, PagesAndRecordsThatFailTheLoad) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        uint32_t result;
    };
    const Case cases[] = {
        {"a record of 80 bytes is the longest", DocumentBuilder().text("a").charRunBytes(0, std::string(80, '\0')), kTarnOk},
        {"a record of 81 bytes fails the page", DocumentBuilder().text("a").charRunBytes(0, std::string(81, '\0')), kTarnFailed},
        {"a page count of 0 fails", DocumentBuilder().text("a").rawCharPage(handPage(0, {})), kTarnFailed},
        {"a page count of 60 is accepted", DocumentBuilder().text("a").rawCharPage(handPage(60, {})), kTarnOk},
        {"a page count of 61 fails", DocumentBuilder().text("a").rawCharPage(handPage(61, {})), kTarnFailed},
        {"a bin table that cannot be read fails",
         DocumentBuilder().text("a").charRun(0).setU32(46, 1u << 20), kTarnFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(initResultOf(c.document), c.result);
    }
}

TEST_F(CharPropertiesTest, AFailedPageReadFailsTheLoad) {
    // The header, the bin table, then the page: the third seek and the third read.
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*arrange)(MemoryDocument&);
    };
    const Case cases[] = {
        {"seek error", [](MemoryDocument& d) { d.failSeekNumber = 3; }},
        {"read error", [](MemoryDocument& d) { d.failReadNumber = 3; }},
        {"short read", [](MemoryDocument& d) { d.shortReadNumber = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built anew for each case, so a fault set for one case cannot carry over
        // to the next. The fault has to be in place before the session starts loading.
        document = DocumentBuilder().text("abc").charRun(0).memoryDocument();
        c.arrange(document);
        EXPECT_EQ(session().initResult(), kTarnFailed);
    }
}

// The expected counts fit whole entries of 6 bytes after 4 others: 10 bytes give (10 - 4) / 6 = 1,
// 9 bytes give 0, and 15 give 1 with 5 bytes left over. A size below 4 must give 0 and not wrap
// round to a huge count.
TEST_F(CharPropertiesTest, BinTableSizes) {
    struct Case {
        const char* name;
        uint16_t size;  // 0: as laid out
        int32_t pageCount;
    };
    const Case cases[] = {
        {"a table of 10 bytes lists one page", 0, 1},
        {"a table of 4 bytes lists none", 4, 0},
        {"a table of 9 bytes lists none", 9, 0},
        {"a table of 0 bytes lists none", 0xFFFF, 0},
        {"15 bytes are still one entry", 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The font table after the bin table gives a longer stated size bytes to read.
        DocumentBuilder builder = DocumentBuilder().text("abc").charRun(0, {.bold = true}).font(0, "Arial");
        // Since 0 in the table means the size is left as built, a stated size of 0 is written as
        // 0xFFFF there and turned back into 0 here.
        if (c.size != 0) builder.setU16(50, c.size == 0xFFFF ? 0 : c.size);
        withOpenedContext(builder, [&](ReaderContext& context) {
            EXPECT_EQ(context.charPageCount, c.pageCount);
            // Opening the document already loads the first listed page, so the index stands at 1,
            // past that page. With no page listed it stays at 0.
            EXPECT_EQ(context.charPageIdx, c.pageCount == 0 ? 0 : 1);
            EXPECT_EQ(context.charRuns[0].flagBit0, c.pageCount == 0 ? 0u : 1u) << "the page is loaded only when listed";
        });
    }
}

// The run is bold and red, so a page read despite the 4-byte table would show up as extra tokens.
TEST_F(CharPropertiesTest, WithoutPagesNoCharacterTokenIsWritten) {
    expectBody(DocumentBuilder().text("abc").charRun(0, {.colorIndex = 6, .bold = true}).setU16(50, 4),
               ExpectedTokens().text("abc"));
}

// A run is registered only if it has a record with at least one byte. The others keep a start of 0
// and so sort to the front: three of the five here, which puts the first registered run at index
// 3.
TEST_F(CharPropertiesTest, RunsAreSortedAndTheIndexStartsAtTheFirstRegisteredRun) {
    // Page order: registered at 5, no record, registered at 2, an empty record, no record.
    const DocumentBuilder builder = DocumentBuilder()
                                        .text("abcdefgh")
                                        .charRun(5, {.font = 5})
                                        .charRunWithoutRecord(1)
                                        .charRun(2, {.font = 2})
                                        .charRunBytes(3, "")
                                        .charRunWithoutRecord(4);
    withOpenedContext(builder, [](ReaderContext& context) {
        ASSERT_EQ(context.charRunCount, 5);
        EXPECT_EQ(context.charRunIdx, 3);
        // The page lists the run at 5 before the run at 2. Their font numbers equal their offsets,
        // which shows that each record moved together with its start.
        const uint32_t starts[5] = {0, 0, 0, kTextStart + 2, kTextStart + 5};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(context.charRuns[i].fc, starts[i]) << i;
        EXPECT_EQ(context.charRuns[3].fontIndex, 2u);
        EXPECT_EQ(context.charRuns[4].fontIndex, 5u);
        EXPECT_EQ(context.charRuns[0].sizePoints, 0u) << "an unregistered run keeps the all-zero record";
    });
}

// The sort has to be stable. Fonts 7, 3, 9, 1 are in neither rising nor falling order, so a
// reordering among equal starts is noticed, and the run at 1, added last, must still move to the
// front.
TEST_F(CharPropertiesTest, RunsWithTheSameStartKeepTheirPageOrder) {
    DocumentBuilder builder = DocumentBuilder().text("abcdef");
    for (uint8_t font : {7, 3, 9, 1}) builder.charRun(4, {.font = font});
    builder.charRun(1, {.font = 20});
    withOpenedContext(builder, [](ReaderContext& context) {
        const uint32_t fonts[5] = {20, 7, 3, 9, 1};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(context.charRuns[i].fontIndex, fonts[i]) << i;
    });
}

// Nothing outside the 128 bytes is read: runs whose offset byte lies beyond them, and records
// that run past byte 127, are not registered.
TEST_F(CharPropertiesTest, FieldsOutsideThePageRegisterNothing) {
    const std::string bold("\x01\x01", 2);  // L = 1, bold
    struct Case {
        const char* name;
        std::vector<uint8_t> page;
        // Unregistered runs sort first, so this is also the number of them; it equals the page's
        // run count when none is registered.
        int32_t firstRegistered;
        uint32_t registeredStart;  // of the run at firstRegistered, 0 for none
    };
    // A page of n runs has n + 1 starts of 4 bytes and then n offset bytes. For 24 runs the
    // offsets fill bytes 100 to 123, leaving 124 to 126 for a record before the count in byte 127.
    // For 25 runs they begin at 104 and the last would be byte 128. A record at 118 with length 8
    // ends at 126, while one at 120 would end at 128.
    const Case cases[] = {
        {"24 runs fit", handPage(24, {{kTextStart, 124}}, {{124, bold}}), 23, kTextStart},
        // The record sits in the start field of run 24, whose offset byte would be byte 128.
        {"of 25 runs the last has no offset byte", handPage(25, {{kTextStart, 96}}, {{96, bold}}), 24, kTextStart},
        {"of 60 runs none has an offset byte", handPage(60, {{kTextStart, 110}}, {{110, bold}}), 60, 0},
        {"a record running past byte 127", handPage(1, {{kTextStart, 120}}, {{120, std::string("\x08\x01", 2)}}), 1, 0},
        {"a record ending at byte 126", handPage(1, {{kTextStart, 118}}, {{118, std::string("\x08\x01", 2)}}), 0, kTextStart},
        {"a record whose length byte is the count byte", handPage(1, {{kTextStart, 127}}), 1, 0},
        {"an offset beyond the page", handPage(1, {{kTextStart, 200}}), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withOpenedContext(DocumentBuilder().text("abc").rawCharPage(c.page), [&](ReaderContext& context) {
            EXPECT_EQ(context.charRunIdx, c.firstRegistered);
            // Without a registered run the index equals the run count, so there is no run at it to
            // compare.
            if (c.registeredStart != 0) {
                EXPECT_EQ(context.charRuns[c.firstRegistered].fc, c.registeredStart);
                EXPECT_EQ(context.charRuns[c.firstRegistered].flagBit0, 1u);
            }
        });
    }
}

// A page may load and still register nothing: with 60 runs the offset bytes would begin at byte
// 244. The text must come through as if the page held no formatting.
TEST_F(CharPropertiesTest, APageWithoutRegisteredRunsConvertsWithoutCharacterTokens) {
    expectBody(DocumentBuilder().text("abc").rawCharPage(handPage(60, {{kTextStart, 110}})), ExpectedTokens().text("abc"));
}

// After the first run only changes are written, so the font is not repeated. Bold starts with
// 0x8001 and ends with 1, the same attribute without its top bit. The return to colour 0 is
// written as a reset, unlike the first run's explicit colour 0, and it comes before the end of
// bold.
TEST_F(CharPropertiesTest, ThreeRunsTheSecondBoldAndRed) {
    expectBody(DocumentBuilder().text("abcdefghi").font(0, "Arial").charRun(0).charRun(3, {.colorIndex = 6, .bold = true}).charRun(6),
               ExpectedTokens()
                   .font(0, 12)
                   .color(0)
                   .text("abc")
                   .color(0x0000FF)
                   .charAttr(0x8001)
                   .text("def")
                   .colorReset()
                   .charAttr(1)
                   .text("ghi"));
}

TEST_F(CharPropertiesTest, ALaterPageThatFailsToLoadFailsTheFill) {
    // The page break puts the run at 4 on a second page, and its record is one byte over the
    // longest allowed. Opening reads only the first page, so the error has to come out of a later
    // fill.
    document = DocumentBuilder().text("abcdef").charRun(0).charRun(2).charPageBreak().charRunBytes(4, std::string(81, '\0')).memoryDocument();
    // The bad page is the second: the document opens, and the fill that reaches it fails.
    const host::Conversion conversion = convert();
    ASSERT_EQ(conversion.initResult, kTarnOk);
    // Calling back() on an empty list would be undefined, so the test stops here if there were no
    // fills. Only the last fill's result is checked; earlier ones may have succeeded.
    ASSERT_FALSE(conversion.fills.empty());
    EXPECT_EQ(conversion.fills.back().result, kTarnFailed);
}

}  // namespace
}  // namespace tarn::testing
