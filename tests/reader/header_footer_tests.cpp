// SPDX-License-Identifier: MIT
// Header and footer: ranges kept out of the body by the main pass and announced by references,
// formatted sub-streams that read a range and give the main text back unchanged, and stored
// strings with their ampersand codes.
#include <gtest/gtest.h>

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/expected_tokens.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// Builds small documents in memory, runs them through a reader session and compares the token
// bytes of the fills with an expected stream written out by hand. The fixture's document has to be
// set before session() is called, since the session reads that document. Text positions count from
// 256, so kText + n is the position of byte n of a builder's text. A sub-stream shares its session
// with the main text: it is opened, filled and closed there, and several tests then go on filling
// the main stream to see that its place was kept. Lengths and modes that no token shows are read
// straight from the reader's context.
constexpr uint32_t kText = 256;  // where single-byte text starts

class HeaderFooterTest : public ReaderTest {
protected:
    // The session hands out its context as an untyped pointer; the cast back gives the tests the
    // reader's internal fields. The reference is good only while the session and its context live.
    ReaderContext& contextOf(ReaderSession& s) { return *static_cast<ReaderContext*>(s.context()); }

    // Compares raw bytes, and on a mismatch prints both sides as readable tokens. It uses EXPECT,
    // so a caller's loop goes on to its next case.
    void expectEqualStreams(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
        EXPECT_EQ(actual, expected) << "actual:\n" << renderTokens(actual) << "expected:\n" << renderTokens(expected);
    }
};

// The main pass over documents with ranges: what it writes, and what it measures.
TEST_F(HeaderFooterTest, RangesInTheMainPass) {
    // One row per way a range can lie in the text. The first page layout is not part of
    // expectedAfterLayout, because the loop below builds it from the two kinds.
    struct Case {
        const char* name;
        DocumentBuilder document;
        ExpectedTokens expectedAfterLayout;
        // The length the pass leaves in the context, which depends on the variant. For "Top\r\n",
        // five bytes, FE04 gives 5, while FE06 with a stored end of 5 gives 4, one less than the
        // range. A range of only "\r\n" gives 0 and is not announced either.
        int32_t headerTextLen;
        int32_t footerTextLen;
        // Left at kNone by the FE04 rows, whose first layout announces no range even when one
        // follows. The FE06 rows with a range expect 2, as that variant stores the range ends in
        // its header.
        uint32_t headerKind = kNone;
        uint32_t footerKind = kNone;
    };
    // Value 7 of the page setup switches the header off on the first page. The range is still
    // measured and kept out of the body; only its reference token is missing.
    const std::array<uint32_t, 9> firstPageHeaderOff = {0, 0, 0, 0, 0, 0, 0, 1, 0};
    const Case cases[] = {
        {"FE06 header ending after its line feed",
         DocumentBuilder(Variant::FE06).text("Top\r\nBody\r").headerRangeStart(kText).rangeEnds(5, 0).footerRangeStart(0xFFFFFFFF),
         ExpectedTokens().reference(0).text("Body").paraEnd(), 4, 0, 2},
        {"FE04 header ending at its carriage return",
         DocumentBuilder(Variant::FE04).text("Top\r\nBody\r").headerRangeStart(kText),
         ExpectedTokens().reference(0).text("Body").paraEnd(), 5, 0},
        {"FE04 range that is only a carriage return",
         DocumentBuilder(Variant::FE04).text("\r\nBody").headerRangeStart(kText),
         ExpectedTokens().text("Body"), 0, 0},
        {"FE04 header on a first page without header",
         DocumentBuilder(Variant::FE04).text("Top\r\nBody").headerRangeStart(kText).pageSetup(firstPageHeaderOff),
         ExpectedTokens().text("Body"), 5, 0},
        {"FE04 footer right after the header",
         DocumentBuilder(Variant::FE04).text("H\r\nF\r\nBody").headerRangeStart(kText).footerRangeStart(kText + 3),
         ExpectedTokens().reference(0).reference(1).text("Body"), 3, 3},
        {"FE06 footer right after the header",
         DocumentBuilder(Variant::FE06).text("H\r\nF\r\nBody").headerRangeStart(kText).footerRangeStart(kText + 3).rangeEnds(3, 6),
         ExpectedTokens().reference(0).reference(1).text("Body"), 2, 2, 2, 2},
        {"equal header and footer positions pass the header only",
         DocumentBuilder(Variant::FE04).text("H\r\nBody").headerRangeStart(kText).footerRangeStart(kText),
         ExpectedTokens().reference(0).text("Body"), 3, 0},
        {"text pending when a range starts stays the body's",
         DocumentBuilder(Variant::FE04).text("ab" "Top\r\nBody").headerRangeStart(kText + 2),
         ExpectedTokens().text("ab").reference(0).text("Body"), 5, 0},
        {"control characters in a range write nothing",
         DocumentBuilder(Variant::FE04).text("a\tb\x02\x0C\r\nBody").headerRangeStart(kText),
         ExpectedTokens().reference(0).text("Body"), 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = c.document.memoryDocument();
        ReaderSession s = session();
        ASSERT_EQ(s.initResult(), kTarnOk);
        // The page layout comes before any text or reference, so it is put in front of the tokens
        // of the row.
        std::vector<uint8_t> expected = ExpectedTokens().pageLayout({}, c.headerKind, c.footerKind).bytes();
        expected.insert(expected.end(), c.expectedAfterLayout.bytes().begin(), c.expectedAfterLayout.bytes().end());
        expectEqualStreams(s.fillToEnd(), expected);
        EXPECT_EQ(contextOf(s).headerTextLen, c.headerTextLen);
        EXPECT_EQ(contextOf(s).footerTextLen, c.footerTextLen);
    }
}

// The range takes 3002 bytes from position 356, between 100 body bytes and "Body". Two fills show
// that the text was not handled in one go, so the state "inside the header" has to last from one
// to the next. If it were lost, some of the 'h' bytes would come out as body text. The length must
// also add up over both parts to 3002.
TEST_F(HeaderFooterTest, ABlockBoundaryInsideARangeWritesNoRangeText) {
    const std::string range = std::string(3000, 'h') + "\r\n";
    document = DocumentBuilder(Variant::FE04).text(std::string(100, 'a') + range + "Body").headerRangeStart(kText + 100).memoryDocument();
    ReaderSession s = session();
    std::vector<host::FillRecord> fills;
    const auto all = s.fillToEnd(0, &fills);
    ASSERT_EQ(fills.size(), 2u);
    expectEqualStreams(all, ExpectedTokens().pageLayout().text(std::string(100, 'a')).reference(0).text("Body").bytes());
    EXPECT_EQ(contextOf(s).headerTextLen, 3002);
}

TEST_F(HeaderFooterTest, FE04LayoutAtTheFirstPageBreakShowsTheRangePassed) {
    // Value 8 switches the footer off on the first page, as value 7 does for the header.
    const std::array<uint32_t, 9> footerOff = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The literal is split before "B" because B is a hex digit: in one piece, \x0CB would be read
    // as a single escape. By the page break the pass has gone through the header, so the second
    // layout gives kind 2 where the first one gave kNone.
    document = DocumentBuilder(Variant::FE04).text("Top\r\nA\x0C" "B").headerRangeStart(kText).pageSetup(footerOff).memoryDocument();
    ReaderSession s = session();
    expectEqualStreams(s.fillToEnd(),
                       ExpectedTokens().pageLayout({}, kNone, kNone).reference(0).text("A").pageBreak().pageLayout({}, 2, kNone).text("B").bytes());
}

// The sub-stream is opened when the main text is already at its end. The CR LF that closes the
// range gives one paragraph end, and after the close the main stream must still report 100 percent
// with no bytes, not start over.
TEST_F(HeaderFooterTest, FormattedHeaderSubStreamAfterTheMainPass) {
    document = DocumentBuilder(Variant::FE06).text("Top\r\nBody\r").headerRangeStart(kText).rangeEnds(5, 0).memoryDocument();
    ReaderSession s = session();
    s.fillToEnd();
    ASSERT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnOk);
    const host::FillRecord header = s.fill();
    EXPECT_EQ(header.percent, 100);
    expectEqualStreams(header.bytes, ExpectedTokens().text("Top").paraEnd().bytes());
    ASSERT_EQ(s.close(kTarnHeader), kTarnOk);
    const host::FillRecord after = s.fill();
    EXPECT_EQ(after.percent, 100);
    EXPECT_TRUE(after.bytes.empty()) << "the main text was through already";
}

// Opening and closing a sub-stream between two fills leaves the main stream exactly as it
// would have been, wherever the fills end, including inside a block.
TEST_F(HeaderFooterTest, SubStreamBetweenAnyTwoFillsLeavesTheMainTextUnchanged) {
    std::string body;
    // Each round adds 10 bytes, 4000 in all, mixing plain text with control bytes and line ends so
    // that fills can end in many different places.
    for (int i = 0; i < 400; ++i) body += "word\x03\t\x11x\r\n";
    // The section word 0x0803 with value 9 keeps a section open through the main text, which adds
    // the close and reopen tokens checked below.
    const auto builder = DocumentBuilder(Variant::FE04).text("Top\r\n" + body).headerRangeStart(kText).sectionWord(0x0803).sectionValue(9);
    for (uint32_t capacity : {0u, uint32_t{kTarnMinimumBufferCapacity}, 5000u}) {
        SCOPED_TRACE(capacity);
        document = builder.memoryDocument();
        std::vector<host::FillRecord> referenceFills;
        std::vector<uint8_t> reference;
        {
            ReaderSession s = session();
            // Fills may cut a text run in different places, so adjacent text tokens are merged on
            // both sides before they are compared.
            reference = mergeAdjacentText(s.fillToEnd(capacity, &referenceFills));
        }
        // Runs from 1 up to the number of fills less one, so the sub-stream always opens between
        // two main fills, never before the first or after the last. A capacity that needs a single
        // fill gives no round at all.
        for (size_t openAfter = 1; openAfter < referenceFills.size(); ++openAfter) {
            SCOPED_TRACE(openAfter);
            // Every round starts from a new document and session, so nothing is carried over from
            // the previous opening point.
            document = builder.memoryDocument();
            ReaderSession s = session();
            std::vector<uint8_t> main;
            for (size_t i = 0; i < openAfter; ++i) {
                const auto fill = s.fill(capacity);
                main.insert(main.end(), fill.bytes.begin(), fill.bytes.end());
            }
            ASSERT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnOk);
            const auto header = s.fill(capacity);
            ASSERT_EQ(header.result, kTarnOk);
            EXPECT_EQ(header.percent, 100);
            // The open section of the main stream is closed in the sub-stream.
            expectEqualStreams(header.bytes, ExpectedTokens().sectionClose().text("Top").paraEnd().bytes());
            ASSERT_EQ(s.close(kTarnHeader), kTarnOk);
            auto rest = s.fillToEnd(capacity);
            // ... and opened again by the main stream's next fill.
            const auto reopen = ExpectedTokens().sectionOpen(1, 1, 9).bytes();
            // Checked first, because the comparison and the insert below both step reopen.size()
            // bytes into rest.
            ASSERT_GE(rest.size(), reopen.size());
            EXPECT_TRUE(std::equal(reopen.begin(), reopen.end(), rest.begin()));
            // The reopening tokens are left out: the reference run never closed its section, so
            // with them the two streams could not be equal.
            main.insert(main.end(), rest.begin() + reopen.size(), rest.end());
            ASSERT_EQ(mergeAdjacentText(main), reference);
        }
    }
}

// Ranges the main pass can never meet read as empty, whenever they are opened.
TEST_F(HeaderFooterTest, FormattedOpensThatHaveNothingToRead) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        // True runs the main text to its end before the open, so that a range the pass could have
        // found would be known by then. False opens the sub-stream before the first fill.
        bool passMainFirst;
    };
    const Case cases[] = {
        {"chunk variant without property pages", DocumentBuilder(Variant::Chunk).text16(u"abc"), true},
        {"chunk variant before its text", DocumentBuilder(Variant::Chunk).text16(u"abc"), false},
        {"document without a header", DocumentBuilder(Variant::FE04).text("Body"), true},
        {"header start outside the text", DocumentBuilder(Variant::FE04).text("Body").headerRangeStart(9000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = c.document.memoryDocument();
        ReaderSession s = session();
        if (c.passMainFirst) s.fillToEnd();
        ASSERT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnOk);
        // An empty range still takes a fill, which succeeds at 100 percent without bytes, and is
        // closed like any other.
        const auto header = s.fill();
        EXPECT_EQ(header.result, kTarnOk);
        EXPECT_EQ(header.percent, 100);
        EXPECT_TRUE(header.bytes.empty());
        ASSERT_EQ(s.close(kTarnHeader), kTarnOk);
    }
}

// Opens the header twice but closes it once. The second open must not take the running sub-stream
// for the stream to go back to, or the main text would be lost at the close. The header is still
// read once from its start.
TEST_F(HeaderFooterTest, SecondFormattedOpenKeepsTheMainStream) {
    document = DocumentBuilder(Variant::FE04).text("Top\r\n" + std::string(5000, 'b')).headerRangeStart(kText).memoryDocument();
    ReaderSession reference = session();
    const auto expected = mergeAdjacentText(reference.fillToEnd());
    ReaderSession s = session();
    std::vector<uint8_t> main = s.fill().bytes;
    ASSERT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnOk);
    ASSERT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnOk);
    EXPECT_EQ(s.fill().bytes, ExpectedTokens().text("Top").paraEnd().bytes());
    ASSERT_EQ(s.close(kTarnHeader), kTarnOk);
    const auto rest = s.fillToEnd();
    main.insert(main.end(), rest.begin(), rest.end());
    EXPECT_EQ(mergeAdjacentText(main), expected);
}

// The footer is opened but the header is closed: close ends raw mode whichever of the two it is
// given. The second close finds nothing open and succeeds as well.
TEST_F(HeaderFooterTest, CloseWithoutASubStreamLeavesRawModeAndSucceeds) {
    document = DocumentBuilder().text("abc").memoryDocument();
    ReaderSession s = session();
    ASSERT_EQ(s.open(kTarnFooter, kTarnStoredString), kTarnOk);
    EXPECT_EQ(contextOf(s).rawMode, 1u);
    EXPECT_EQ(s.close(kTarnHeader), kTarnOk);
    EXPECT_EQ(contextOf(s).rawMode, 0u);
    EXPECT_EQ(s.close(kTarnFooter), kTarnOk);
}

// Stored strings, read by the header-string pump.
class StoredStringTest : public HeaderFooterTest {
protected:
    // Far behind the short body text, so that string and text do not overlap.
    static constexpr uint32_t kStringPos = 8192;
    // Reads one header string through a session and returns its fills. It also closes the string
    // and checks that the whole main text follows, so each caller tests this too. The layout gives
    // header kind 1 for a stored string and kNone for an empty one.
    std::vector<host::FillRecord> readHeaderString(const std::string& string, uint32_t capacity = 0) {
        document = DocumentBuilder(Variant::FE04)
                       .text("Body")
                       .headerString(kStringPos, static_cast<uint16_t>(string.size()))
                       .setBytes(kStringPos, string)
                       .setBytes(kStringPos + string.size(), std::string(16, 'Z'))
                       .memoryDocument();
        ReaderSession s = session();
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(s.open(kTarnHeader, kTarnStoredString), kTarnOk);
        std::vector<host::FillRecord> fills;
        s.fillToEnd(capacity, &fills);
        EXPECT_EQ(s.close(kTarnHeader), kTarnOk);
        EXPECT_EQ(s.fillToEnd(), ExpectedTokens().pageLayout({}, string.empty() ? kNone : 1, kNone).text("Body").bytes())
            << "the main text is untouched by the string";
        return fills;
    }
    // Joins the fills in order without merging text tokens, so a text run cut by a block end still
    // shows as two tokens.
    static std::vector<uint8_t> bytesOf(const std::vector<host::FillRecord>& fills) {
        std::vector<uint8_t> bytes;
        for (const auto& f : fills) bytes.insert(bytes.end(), f.bytes.begin(), f.bytes.end());
        return bytes;
    }
};

TEST_F(StoredStringTest, AmpersandCodesAndControlBytes) {
    struct Case {
        const char* name;
        std::string string;
        ExpectedTokens expected;
    };
    // A code writes the text before it as a token of its own. In "A&&B" the second ampersand
    // therefore begins a new run, giving "A" and "&B". An unknown code vanishes with its letter,
    // and an ampersand with nothing after it is dropped. Byte 0x11 becomes a hyphen and 0x1F a
    // space without cutting the run, and CR LF stays in the text instead of becoming a paragraph
    // end.
    const Case cases[] = {
        {"page number", "Page &p", ExpectedTokens().text("Page ").pageNumberField()},
        {"date alone", "&d", ExpectedTokens().dateField()},
        {"literal ampersand", "A&&B", ExpectedTokens().text("A").text("&B")},
        {"unknown code", "&c", ExpectedTokens()},
        {"line break", "x\x0By", ExpectedTokens().text("x").lineBreak().text("y")},
        {"rewrites", "a\x11" "b\x1F" "c", ExpectedTokens().text("a-b c")},
        {"line end kept", "end\r\n", ExpectedTokens().text("end\r\n")},
        {"lone end mark dropped", "\x1A", ExpectedTokens()},
        {"ampersand last in the string", "ab&", ExpectedTokens().text("ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fills = readHeaderString(c.string);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].percent, 100);
        expectEqualStreams(fills[0].bytes, c.expected.bytes());
    }
}

// The string is read in blocks of 512 bytes, one per fill here. After the first, 512 * 100 / 700
// is 73.1, reported as 73; the other 188 bytes bring it to 100.
TEST_F(StoredStringTest, SevenHundredBytesTakeTwoFills) {
    const auto fills = readHeaderString(std::string(700, 's'));
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].percent, 73);
    EXPECT_EQ(fills[1].percent, 100);
    EXPECT_EQ(bytesOf(fills), ExpectedTokens().text(std::string(512, 's')).text(std::string(188, 's')).bytes());
}

TEST_F(StoredStringTest, AmpersandEndingABlockTakesItsLetterFromTheNext) {
    // The 511 letters and the ampersand fill the first block of 512 exactly, so "p!" comes with
    // the second. The pending ampersand has to be remembered between fills, or the "p" would come
    // out as text.
    const std::string string = std::string(511, 's') + "&p!";
    const auto fills = readHeaderString(string);
    ASSERT_EQ(fills.size(), 2u);
    expectEqualStreams(bytesOf(fills), ExpectedTokens().text(std::string(511, 's')).pageNumberField().text("!").bytes());
}

TEST_F(StoredStringTest, EmptyStringReportsOneHundred) {
    const auto fills = readHeaderString("");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].percent, 100);
    EXPECT_TRUE(fills[0].bytes.empty());
}

TEST_F(StoredStringTest, SmallCapacitiesSplitOnlyBetweenTokens) {
    std::string string;
    // 800 bytes that give 400 field tokens and no text, so every place where a fill may end lies
    // between two fields.
    for (int i = 0; i < 200; ++i) string += "&d&p";
    const auto reference = mergeAdjacentText(bytesOf(readHeaderString(string)));
    for (uint32_t capacity : {uint32_t{kTarnMinimumBufferCapacity}, 4097u, 5555u}) {
        SCOPED_TRACE(capacity);
        const auto fills = readHeaderString(string, capacity);
        EXPECT_GT(fills.size(), 1u);
        // All fills but the last must stay below 100, as a host that stops at 100 would lose the
        // rest.
        for (size_t i = 0; i + 1 < fills.size(); ++i) EXPECT_LT(fills[i].percent, 100);
        EXPECT_EQ(mergeAdjacentText(bytesOf(fills)), reference);
    }
}

// The header string ends at 8892, before the footer string at 9000. Its 700 bytes are read first;
// a count carried over from them would spoil the footer's percentage, which must be 100 after its
// 5 bytes.
TEST_F(StoredStringTest, HeaderThenFooterStringsReportTheirOwnPercentages) {
    document = DocumentBuilder(Variant::FE04)
                   .text("Body")
                   .headerString(8192, 700)
                   .setBytes(8192, std::string(700, 'h'))
                   .footerString(9000, 5)
                   .setBytes(9000, "foot!")
                   .memoryDocument();
    ReaderSession s = session();
    ASSERT_EQ(s.open(kTarnHeader, kTarnStoredString), kTarnOk);
    s.fillToEnd();
    ASSERT_EQ(s.close(kTarnHeader), kTarnOk);
    ASSERT_EQ(s.open(kTarnFooter, kTarnStoredString), kTarnOk);
    const auto footer = s.fill();
    EXPECT_EQ(footer.percent, 100);
    EXPECT_EQ(footer.bytes, ExpectedTokens().text("foot!").bytes());
    EXPECT_EQ(s.close(kTarnFooter), kTarnOk);
}

// Opening succeeds although position 100000 lies outside the stream: the string is read by the
// fill, and the failure shows there. The sub-stream can still be closed afterwards.
TEST_F(StoredStringTest, StringOutsideTheStreamFailsItsFill) {
    document = DocumentBuilder(Variant::FE04).text("Body").headerString(100000, 10).memoryDocument();
    ReaderSession s = session();
    ASSERT_EQ(s.open(kTarnHeader, kTarnStoredString), kTarnOk);
    EXPECT_EQ(s.fill().result, kTarnFailed);
    EXPECT_EQ(s.close(kTarnHeader), kTarnOk);
}

}  // namespace
}  // namespace tarn::testing
