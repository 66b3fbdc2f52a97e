// SPDX-License-Identifier: MIT
// The main text pump: the prologue, blocks and percentages, the control characters, two-byte
// text, the section tokens and the host buffer's capacity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/expected_tokens.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// The fixture's helper checks the tokens of all fills joined together, so where one fill ends and
// the next begins does not matter to it. Tests about block boundaries, percentages or failures
// look at the single fills of a conversion, or drive the entry points themselves in the order they
// need: allocateContext, initDoc, tarnFillBuffer as often as wanted, then tarnFreeContext.
class MainTextPumpTest : public ReaderTest {
protected:
    // Converts and expects the whole output, fill boundaries ignored.
    void expectTokens(const DocumentBuilder& builder, const ExpectedTokens& expected) {
        const host::Conversion conversion = convertStream(builder.stream());
        // An unfinished conversion leaves the helper here, so that a cut-off output is reported as
        // such and not as a mismatch of tokens.
        ASSERT_TRUE(conversion.finished());
        const std::vector<uint8_t> actual = concatenatedFills(conversion);
        EXPECT_EQ(actual, expected.bytes()) << "actual:\n" << renderTokens(actual) << "expected:\n" << renderTokens(expected.bytes());
    }
};

TEST_F(MainTextPumpTest, SingleByteDocumentStartsWithThePageLayout) {
    expectTokens(DocumentBuilder().text("abc"), ExpectedTokens().pageLayout().text("abc"));
}

TEST_F(MainTextPumpTest, TwoByteDocumentStartsWithTheEncodingThenThePageLayout) {
    expectTokens(DocumentBuilder(Variant::Chunk).text16(u"hi"), ExpectedTokens().textEncoding().pageLayout().text16(u"hi"));
}

TEST_F(MainTextPumpTest, SectionOpensAfterThePrologueAndClosesAtTheEnd) {
    // The word 0x0803 with the value 720 has to come out as sectionOpen(1, 1, 720); further down,
    // 0x0800 with no value gives sectionOpen(0, 0, 0). The position counts too: the page layout
    // precedes the opening token.
    expectTokens(DocumentBuilder().text("abc").sectionWord(0x0803).sectionValue(720),
                 ExpectedTokens().pageLayout().sectionOpen(1, 1, 720).text("abc").sectionClose());
}

TEST_F(MainTextPumpTest, AFiveThousandByteTextTakesThreeFills) {
    const host::Conversion conversion = convertStream(DocumentBuilder().text(std::string(5000, 'x')).stream());
    // The text is read in blocks of 2048, 2048 and 904 bytes, and with the default buffer each
    // block makes one fill.
    ASSERT_EQ(conversion.fills.size(), 3u);
    // Percentages are rounded down: 2048 of 5000 bytes is 40.96 and reports 40, 4096 of 5000 is
    // 81.92 and reports 81.
    EXPECT_EQ(conversion.fills[0].percent, 40);
    EXPECT_EQ(conversion.fills[1].percent, 81);
    EXPECT_EQ(conversion.fills[2].percent, 100);
    EXPECT_EQ(document.reads, 1u + 3u) << "the header, then one read per block";
    // A text token does not reach across a block boundary, so an unbroken text of 5000 characters
    // still gives three tokens.
    EXPECT_EQ(concatenatedFills(conversion),
              ExpectedTokens().pageLayout().text(std::string(2048, 'x')).text(std::string(2048, 'x')).text(std::string(904, 'x')).bytes());
}

TEST_F(MainTextPumpTest, ControlCharacters) {
    struct Case {
        const char* name;
        Variant variant;
        std::string text;
        ExpectedTokens expected;
    };
    // The expected tokens leave out the page layout, which the loop puts in front. In the row of
    // rewritten characters 0x11 turns into a hyphen and 0x1F, 0x12, 0x01, 0x04, 0x05 and 0x06 into
    // a space each. 0xFC 0xFF would be U+FFFC in little-endian two-byte text, where it disappears;
    // here both bytes must survive. Literals are split after some escapes because a following
    // letter from a to f would be read as another hex digit.
    const Case cases[] = {
        {"paragraph end merges its line feed", Variant::FE04, "abc\r\ndef", ExpectedTokens().text("abc").paraEnd().text("def")},
        {"tab, line break, page break", Variant::FE04, "a\tb\x0B" "c\x0C" "d",
         ExpectedTokens().text("a").tab().text("b").lineBreak().text("c").pageBreak().text("d")},
        {"rewritten characters stay in the text", Variant::FE04, "co\x11op\x1Fx\x12y\x01z\x04\x05\x06",
         ExpectedTokens().text("co-op x y z   ")},
        {"0x0F is a space in FE06", Variant::FE06, "a\x0F" "b", ExpectedTokens().text("a b")},
        {"0x0F stays in FE04", Variant::FE04, "a\x0F" "b", ExpectedTokens().text("a\x0F" "b")},
        {"page-number field and its reservation", Variant::FE04, "a\x02" "b", ExpectedTokens().text("a").pageNumberField().text("b")},
        {"date field and its reservation", Variant::FE04, "\x03", ExpectedTokens().dateField()},
        {"object mark without objects writes nothing", Variant::FE04, "a\x07" "b", ExpectedTokens().text("a").text("b")},
        {"lone end-of-file mark is dropped", Variant::FE04, "abc\r\n\x1A", ExpectedTokens().text("abc").paraEnd()},
        {"end-of-file mark after text is kept", Variant::FE04, "x\x1A", ExpectedTokens().text("x\x1A")},
        {"0xFC 0xFF is ordinary single-byte text", Variant::FE04, "\xFC\xFF", ExpectedTokens().text("\xFC\xFF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectedTokens expected = ExpectedTokens().pageLayout();
        const std::vector<uint8_t>& tail = c.expected.bytes();
        // The case is const and holds only the body, so the prologue's bytes are copied into a
        // vector of their own and the body is appended to it.
        std::vector<uint8_t> all = expected.bytes();
        all.insert(all.end(), tail.begin(), tail.end());
        const host::Conversion conversion = convertStream(DocumentBuilder(c.variant).text(c.text).stream());
        ASSERT_TRUE(conversion.finished());
        const std::vector<uint8_t> actual = concatenatedFills(conversion);
        EXPECT_EQ(actual, all) << "actual:\n" << renderTokens(actual) << "expected:\n" << renderTokens(all);
    }
}

// Texts between controls come in every length, and each is copied into its token whole: short
// ones piece by piece, long ones at once.
TEST_F(MainTextPumpTest, TextsOfEveryLengthBetweenTabsComeOutWhole) {
    std::string text;
    ExpectedTokens expected = ExpectedTokens().pageLayout();
    for (uint32_t length = 1; length <= 60; ++length) {  // 1,890 bytes: one block
        std::string piece;
        // The characters run from '!' to 'z' (33 to 122), so a piece holds no control character
        // and only the tabs end a text. The start shifts with the length: length 1 begins at
        // offset 7, length 13 at 91 % 90 = 1. A copy that is shifted or repeats a byte therefore
        // shows up. The pieces add up to 1,830 bytes, the tabs to 60.
        for (uint32_t i = 0; i < length; ++i) piece += static_cast<char>('!' + (length * 7 + i) % 90);
        text += piece + "\t";
        expected.text(piece).tab();
    }
    expectTokens(DocumentBuilder().text(text), expected);
}

TEST_F(MainTextPumpTest, TwoByteText) {
    struct Case {
        const char* name;
        std::u16string text;
        ExpectedTokens expected;
    };
    // U+0109 has the low byte 0x09, so it would become a tab if only half of the character were
    // tested. U+FFFC leaves two text tokens behind, not one joined text. The line feed after a
    // carriage return stays text here, unlike in the single-byte cases above.
    const Case cases[] = {
        {"U+0009 is a tab", u"a\tb", ExpectedTokens().text16(u"a").tab().text16(u"b")},
        {"U+0109 stays text", u"a\u0109b", ExpectedTokens().text16(u"a\u0109b")},
        {"U+FFFC disappears and splits the text", u"ab\uFFFCcd", ExpectedTokens().text16(u"ab").text16(u"cd")},
        {"carriage return does not merge the line feed", u"a\r\nb", ExpectedTokens().text16(u"a").paraEnd().text16(u"\nb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are copied because the builder is a temporary that is gone after this
        // statement.
        std::vector<uint8_t> all = ExpectedTokens().textEncoding().pageLayout().bytes();
        all.insert(all.end(), c.expected.bytes().begin(), c.expected.bytes().end());
        const host::Conversion conversion = convertStream(DocumentBuilder(Variant::Chunk).text16(c.text).stream());
        ASSERT_TRUE(conversion.finished());
        EXPECT_EQ(concatenatedFills(conversion), all) << renderTokens(concatenatedFills(conversion));
    }
}

TEST_F(MainTextPumpTest, OddTwoByteTextDropsTheHalfCharacter) {
    // The length 5 is passed explicitly, since a plain literal would end at its first zero byte.
    // The bytes are a 0, b 0 and a lone c: two whole characters and a half one that must not be
    // completed from whatever follows.
    expectTokens(DocumentBuilder(Variant::Chunk).text16Bytes(std::string("a\0b\0c", 5)),
                 ExpectedTokens().textEncoding().pageLayout().text16(u"ab"));
}

// A carriage return that ends a block and the line feed that opens the next are one pair, as
// within a block: the line feed is never text, whether or not a run starts after it.
TEST_F(MainTextPumpTest, CarriageReturnAtTheEndOfABlockTakesTheLineFeedOpeningTheNext) {
    // 2047 characters and the carriage return fill the first block of 2048 bytes exactly, so the
    // line feed at index 2048 is the first byte of the second block.
    std::string text(2047, 'x');
    text += "\r\nyz";
    const host::Conversion conversion = convertStream(DocumentBuilder().text(text).stream());
    ASSERT_EQ(conversion.fills.size(), 2u);
    // The paragraph end belongs to the first fill; the pump must remember the carriage return
    // until the next block, where it takes the line feed.
    EXPECT_EQ(conversion.fills[0].bytes, ExpectedTokens().pageLayout().text(std::string(2047, 'x')).paraEnd().bytes());
    EXPECT_EQ(conversion.fills[1].bytes, ExpectedTokens().text("yz").bytes());
    // A line feed opening a block after anything else stays what it was.
    text[2047] = 'x';
    const host::Conversion other = convertStream(DocumentBuilder().text(text).stream());
    ASSERT_EQ(other.fills.size(), 2u);
    EXPECT_EQ(other.fills[1].bytes, ExpectedTokens().text("\nyz").bytes());
}

TEST_F(MainTextPumpTest, FirstPageFlagWritesASecondLayoutAtTheFirstPageBreakOnly) {
    // Six different numbers make a swapped field visible: the token carries the values at indexes
    // 5, 4, 2, 0, 3 and 1, in that order.
    const std::array<uint32_t, 9> values = {10, 11, 12, 13, 14, 15, 0, 1, 0};
    const std::array<uint32_t, 6> tokenOrder = {15, 14, 12, 10, 13, 11};
    // The text has two page breaks, and only the first is followed by another layout. That layout
    // differs from the one in the prologue by a 1 where the first has kNone.
    expectTokens(DocumentBuilder(Variant::FE04).pageSetup(values).headerString(600, 10).text("a\x0C" "b\x0C"),
                 ExpectedTokens()
                     .pageLayout(tokenOrder, kNone, kNone)
                     .text("a")
                     .pageBreak()
                     .pageLayout(tokenOrder, 1, kNone)
                     .text("b")
                     .pageBreak());
}

TEST_F(MainTextPumpTest, EmptyTextReportsOneHundredAtOnce) {
    const host::Conversion conversion = convertStream(DocumentBuilder().stream());
    ASSERT_EQ(conversion.fills.size(), 1u);
    EXPECT_EQ(conversion.fills[0].percent, 100);
    // Even without text the prologue is written, in the same fill that reports 100.
    EXPECT_EQ(conversion.fills[0].bytes, ExpectedTokens().pageLayout().bytes());
}

TEST_F(MainTextPumpTest, TextLengthWrappedBelowZeroReadsNothingAndFinishes) {
    // The field at 38 is smaller than the one at 34. Their difference, 100 - 256, is -156, or
    // 4,294,967,140 as an unsigned 32-bit number; taken as a length it would send the pump far
    // past the stream.
    const host::Conversion conversion = convertStream(DocumentBuilder().setU32(34, 256).setU32(38, 100).stream());
    ASSERT_EQ(conversion.fills.size(), 1u);
    EXPECT_EQ(conversion.fills[0].percent, 100);
}

// Every fill after the one that reported 100 succeeds, reports 100 again and writes the section
// tokens when the document has a section, and nothing at all when it has none.
TEST_F(MainTextPumpTest, FillsAfterTheEndWriteOnlyTheSectionAndReportOneHundred) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        std::vector<uint8_t> afterTheEnd;
    };
    const Case cases[] = {
        {"with a section", DocumentBuilder().text("abc").sectionWord(0x0800),
         ExpectedTokens().sectionOpen(0, 0, 0).sectionClose().bytes()},
        {"without a section", DocumentBuilder().text("abc"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's document, so the stream of the previous case has to go
        // first.
        document.streams.clear();
        document.withStream("MN0", c.document.stream());
        void* handle = allocateContext();
        ASSERT_EQ(initDoc(handle, document), kTarnOk);
        std::vector<uint8_t> buffer(kTarnDefaultBufferCapacity);
        uint32_t bytes = 0;
        int32_t percent = 0;
        ASSERT_EQ(tarnFillBuffer(handle, buffer.data(), &bytes, &percent, 0), kTarnOk);
        EXPECT_EQ(percent, 100);
        for (int fill = 0; fill < 3; ++fill) {
            SCOPED_TRACE(fill);
            // Both outputs start with values that a correct fill must replace, so a call that
            // succeeds without setting them is noticed.
            bytes = 0xAAAA;
            percent = 0;
            ASSERT_EQ(tarnFillBuffer(handle, buffer.data(), &bytes, &percent, 0), kTarnOk);
            EXPECT_EQ(percent, 100);
            // The count is checked before it is used to form an iterator into the buffer.
            ASSERT_LE(bytes, buffer.size());
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + bytes), c.afterTheEnd);
        }
        tarnFreeContext(handle);
    }
}

TEST_F(MainTextPumpTest, BlockReadFailuresFailTheFill) {
    struct Case {
        const char* name;
        void (*arrange)(MemoryDocument&);
    };
    // Initialization uses the first read for the header, so number 2 is the read of the first text
    // block. The failing seek is likewise the one made by the fill, which is why initDoc still
    // succeeds.
    const Case cases[] = {
        {"read error", [](MemoryDocument& d) { d.failReadNumber = 2; }},
        {"short read", [](MemoryDocument& d) { d.shortReadNumber = 2; }},
        {"seek error", [](MemoryDocument& d) { d.failSeekNumber = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = DocumentBuilder().text("abcdef").memoryDocument();
        c.arrange(document);
        const host::Conversion conversion = convert();
        ASSERT_EQ(conversion.initResult, kTarnOk);
        ASSERT_EQ(conversion.fills.size(), 1u);
        EXPECT_EQ(conversion.fills[0].result, kTarnFailed);
    }
}

TEST_F(MainTextPumpTest, ASeekLandingElsewhereFailsTheFill) {
    document = DocumentBuilder().text("abcdef").memoryDocument();
    void* handle = allocateContext();
    ASSERT_EQ(initDoc(handle, document), kTarnOk);
    // The offset is set only after initDoc, so that it hits the fill's seek and not those of the
    // initialization.
    document.seekOffBy = 1;
    std::vector<uint8_t> buffer(kTarnDefaultBufferCapacity);
    uint32_t bytes = 0;
    int32_t percent = 0;
    EXPECT_EQ(tarnFillBuffer(handle, buffer.data(), &bytes, &percent, 0), kTarnFailed);
    tarnFreeContext(handle);
}

TEST_F(MainTextPumpTest, FillsAllocateNothing) {
    // 9,005 bytes make five blocks, the last of them with 813 bytes and all the control
    // characters, so block changes, fields, a tab and a paragraph end are covered.
    const host::Conversion conversion = convertStream(DocumentBuilder().text(std::string(9000, 'a') + "\t\x02\x03\r\n").stream());
    ASSERT_TRUE(conversion.finished());
    EXPECT_EQ(conversion.allocationsDuringFills, 0u);
}

// The capacity of the host's buffer decides only where fills end: all fills together always
// carry the same tokens, no fill writes past its buffer, and 100 comes with the last byte.
class CapacityTest : public MainTextPumpTest {
protected:
    void expectSameTokensAtEveryCapacity(const std::vector<uint8_t>& stream, uint32_t step = 1) {
        // The reference conversion uses capacity 0, the default. Its neighbouring texts are merged
        // before the comparison, because a smaller buffer cuts a text into more tokens without
        // changing its characters.
        const host::Conversion reference = convertStream(stream, 0);
        ASSERT_TRUE(reference.finished());
        // The qualification is needed: this overload hides the one of the base class.
        ReaderTest::expectSameTokensAtEveryCapacity(stream, mergeAdjacentText(concatenatedFills(reference)), step);
    }
};

TEST_F(CapacityTest, DenseFieldsComeOutTheSameAtEveryCapacity) {
    std::string text;
    // Seven bytes repeated 700 times are 4,900 bytes. As 2048 is no multiple of 7, the block
    // boundaries fall inside the pattern: the first after the 0x02, the second after an a.
    for (int i = 0; i < 700; ++i) text += "ab\x03\x02\t\r\n";
    expectSameTokensAtEveryCapacity(DocumentBuilder().text(text).sectionWord(0x0802).stream());
}

TEST_F(CapacityTest, LongTextComesOutTheSameAtEveryCapacity) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
    // The 6,001 bytes hold a single field, at index 3000 in the second block, so nearly every fill
    // has to end within a text. The running alphabet reveals lost or doubled characters.
    expectSameTokensAtEveryCapacity(DocumentBuilder().text(text + "\x03" + text).stream(), 7);
}

TEST_F(CapacityTest, BelowTheMinimumAFillFailsAndWritesNothing) {
    void* handle = allocateContext();
    document = DocumentBuilder().text("abc").memoryDocument();
    ASSERT_EQ(initDoc(handle, document), kTarnOk);
    // Buffer and outputs are filled with recognizable values, so that the refused call can be
    // shown to leave all of them alone.
    std::vector<uint8_t> buffer(kTarnMinimumBufferCapacity, 0xEE);
    uint32_t bytes = 0xAAAA;
    int32_t percent = 0x5555;
    EXPECT_EQ(tarnFillBuffer(handle, buffer.data(), &bytes, &percent, kTarnMinimumBufferCapacity - 1), kTarnFailed);
    EXPECT_EQ(bytes, 0xAAAAu);
    EXPECT_EQ(percent, 0x5555);
    EXPECT_EQ(buffer, std::vector<uint8_t>(kTarnMinimumBufferCapacity, 0xEE));
    EXPECT_EQ(tarnFillBuffer(handle, buffer.data(), &bytes, &percent, kTarnMinimumBufferCapacity), kTarnOk)
        << "the failed call changed nothing";
    EXPECT_EQ(buffer[0], 16) << "the prologue's page layout comes first";
    tarnFreeContext(handle);
}

}  // namespace
}  // namespace tarn::testing
