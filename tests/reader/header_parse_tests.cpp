// SPDX-License-Identifier: MIT
// Recognising the three document variants in the 512-byte header and reading what the header
// says: text length, ranges, section settings, page setup; and every way the parse fails.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// Hands built header bytes to the reader and checks the result code and the fields that parsing
// leaves in its context. init() puts the stream into the fixture's document, allocates a new
// context into context_ and runs initDoc on it; context() then gives typed access, after a failed
// parse too. Since init() overwrites context_, a test that calls it again first frees the old
// context and sets the pointer to null. TearDown() frees the one that is left.
class HeaderParseTest : public ReaderTest {
protected:
    // Initialises a context on the stream; the context is freed at the end of the test.
    uint32_t init(std::vector<uint8_t> stream) {
        // Cases of one test share the document, so the stream of the case before is removed first.
        document.streams.clear();
        document.withStream("MN0", std::move(stream));
        context_ = allocateContext();
        return initDoc(context_, document);
    }
    // Valid only between init() and the freeing of the context, as context_ is null outside that
    // time.
    ReaderContext& context() { return *static_cast<ReaderContext*>(context_); }
    // gtest also runs this after an ASSERT has ended the test early, so a context left behind in
    // the middle of a loop is freed too. This comes before the base class takes down what the
    // context was made from.
    void TearDown() override {
        if (context_) tarnFreeContext(context_);
        ReaderTest::TearDown();
    }
    void* context_ = nullptr;
};

TEST_F(HeaderParseTest, Variants) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t result;
        uint32_t twoByteText;
        uint32_t isFE06;
    };
    // Starts from a good FE04 header and overwrites only its first bytes, so the magic alone
    // decides the outcome.
    auto withPrefix = [](std::string_view prefix) {
        auto bytes = DocumentBuilder(Variant::FE04).setBytes(0, prefix).stream();
        return bytes;
    };
    // All seven letters of the chunk magic count: "CHNKWKS" and "CHNKINK" are accepted, while
    // "CHNKWKX", which differs in the last, is refused and leaves twoByteText at 0.
    const Case cases[] = {
        {"FE04", DocumentBuilder(Variant::FE04).stream(), kTarnOk, 0, 0},
        {"FE06", DocumentBuilder(Variant::FE06).stream(), kTarnOk, 0, 1},
        {"CHNKWKS", DocumentBuilder(Variant::Chunk).stream(), kTarnOk, 1, 0},
        {"CHNKINK", withPrefix("CHNKINK"), kTarnOk, 1, 0},
        {"CHNKWK then another byte", withPrefix("CHNKWKX"), kTarnFailed, 0, 0},
        {"other magic", withPrefix("\x05\xFE"), kTarnFailed, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(init(c.stream), c.result);
        EXPECT_EQ(context().twoByteText, c.twoByteText);
        if (c.result == kTarnOk) {
            EXPECT_EQ(context().isFE06, c.isFE06);
        }
        // The next init() would overwrite the pointer and leak this context; the null keeps
        // TearDown() from freeing it a second time.
        tarnFreeContext(context_);
        context_ = nullptr;
    }
}

TEST_F(HeaderParseTest, ShortOrMisplacedHeaderReadsFail) {
    auto stream = DocumentBuilder().text("hello").stream();
    document.shortReadNumber = 1;  // the 512-byte header read returns 511
    EXPECT_EQ(init(stream), kTarnFailed);
}

TEST_F(HeaderParseTest, SeekLandingElsewhereFailsLikeAnError) {
    // The seek reports no error but lands one byte off, so the reader has to compare the position
    // reached with the one it asked for.
    document.seekOffBy = 1;
    EXPECT_EQ(init(DocumentBuilder().stream()), kTarnFailed);
}

TEST_F(HeaderParseTest, StreamShorterThanAHeaderFails) {
    EXPECT_EQ(init(std::vector<uint8_t>(300, 0)), kTarnFailed);
}

TEST_F(HeaderParseTest, SingleByteTextLengthComesFromStartAndEnd) {
    // Offset 34 holds the text start and offset 38 its end. 1257 - 256 is 1001 and the expected
    // length 1000, one less than the difference. Nothing has been read yet, so the remaining
    // length equals the total.
    ASSERT_EQ(init(DocumentBuilder().setU32(34, 256).setU32(38, 1257).stream()), kTarnOk);
    EXPECT_EQ(context().textTotal, 1000);
    EXPECT_EQ(context().textRemaining, 1000);
}

// Where the chunk variant's "TEXT" tags stand decides which of them gives the text length.
TEST_F(HeaderParseTest, ChunkScanTakesTheSecondOfEachPairOfTags) {
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint32_t>> tags;  // tag index, and the length after it when it is a second tag
        int32_t expectedLength;
    };
    // Tags count in pairs and the second of a pair carries the length, so a lone tag gives 0 and a
    // third changes nothing until a fourth follows. Index 7 is the first byte after the seven-byte
    // magic. The tag at 502 would need bytes up to 514 for its length, more than the 512 of the
    // header, so the 5 found before it stands.
    const Case cases[] = {
        {"single tag", {{20, 0}}, 0},
        {"tags at 20, 40, 60", {{20, 0}, {40, 1234}, {60, 0}}, 1234},
        {"tag at index 7 is found", {{7, 0}, {30, 77}}, 77},
        {"four tags: the fourth overrides", {{20, 0}, {40, 10}, {60, 0}, {80, 20}}, 20},
        {"second tag too close to the end is ignored", {{20, 0}, {40, 5}, {100, 0}, {502, 9}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> header(512, 0);
        std::memcpy(header.data(), "CHNKWKS", 7);
        for (const auto& [index, length] : c.tags) {
            std::memcpy(header.data() + index, "TEXT", 4);
            // A tag takes 12 bytes: four letters, the position word and the length. Without this
            // test the tag at 502 would make the loop write past the end of the vector.
            if (index + 12 <= header.size()) {
                header[index + 4] = 0;  // position word
                // Writes the length with its lowest byte first: 1234 is 0x04D2 and is stored as D2
                // 04 00 00.
                for (int b = 0; b < 4; ++b) header[index + 8 + b] = static_cast<uint8_t>(length >> (8 * b));
            }
        }
        ASSERT_EQ(init(header), kTarnOk);
        EXPECT_EQ(context().textTotal, c.expectedLength);
        tarnFreeContext(context_);
        context_ = nullptr;
    }
}

TEST_F(HeaderParseTest, SectionWord) {
    struct Case {
        uint16_t word;
        uint32_t on, flag, count;
    };
    // Bit 0x0800 gives sectionOn, bit 0 the flag, and the count starts at bit 1: 0x001E shifted
    // right by one is 15, with neither of the other two bits set.
    for (const Case& c : {Case{0x0803, 1, 1, 1}, Case{0x001E, 0, 0, 15}, Case{0x0802, 1, 0, 1}}) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(init(DocumentBuilder().sectionWord(c.word).sectionValue(720).stream()), kTarnOk);
        EXPECT_EQ(context().sectionOn, c.on);
        EXPECT_EQ(context().sectionFlag, c.flag);
        EXPECT_EQ(context().sectionCount, c.count);
        EXPECT_EQ(context().sectionValue, 720u);
        tarnFreeContext(context_);
        context_ = nullptr;
    }
}

// FE06 range ends are stored counted from the text start at 256; 0xFFFFFF00 (a sum of 0) and
// 0xFFFFFE00 (the same marker counted from 512) mark the range absent.
TEST_F(HeaderParseTest, FE06RangeEnds) {
    struct Case {
        const char* name;
        uint32_t storedHeaderEnd, storedFooterEnd;
        // The end fields keep the sum of the stored end and 256 even when the range is absent;
        // absence shows in the start, which becomes 0xFFFFFFFF. For example 2 gives 258, while
        // 0xFFFFFF00 wraps around to 0 and drops the header but leaves the footer as it is.
        uint32_t headerEndCp, footerEndCp, headerCp, footerCp;
    };
    const Case cases[] = {
        {"ends 2 and 4", 2, 4, 258, 260, 256, 258},
        {"stored end 0 keeps the range", 0, 0, 256, 256, 256, 258},
        {"end summing to 0 marks the range absent", 0xFFFFFF00u, 4, 0, 260, 0xFFFFFFFFu, 258},
        {"the marker counted from 512 marks it absent too", 4, 0xFFFFFE00u, 260, 0xFFFFFF00u, 256, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = DocumentBuilder(Variant::FE06)
                          .headerRangeStart(256)
                          .footerRangeStart(258)
                          .rangeEnds(c.storedHeaderEnd, c.storedFooterEnd)
                          .stream();
        ASSERT_EQ(init(stream), kTarnOk);
        EXPECT_EQ(context().headerEndCp, c.headerEndCp);
        EXPECT_EQ(context().footerEndCp, c.footerEndCp);
        EXPECT_EQ(context().headerCp, c.headerCp);
        EXPECT_EQ(context().footerCp, c.footerCp);
        tarnFreeContext(context_);
        context_ = nullptr;
    }
}

TEST_F(HeaderParseTest, FE06EndPairOutsideTheStreamFails) {
    // Offset 170 holds the position of the pair of range ends. At 100000 it cannot be read, and
    // the document is refused instead of being opened without its ranges.
    auto stream = DocumentBuilder(Variant::FE06).setU32(170, 100000).stream();
    EXPECT_EQ(init(stream), kTarnFailed);
}

TEST_F(HeaderParseTest, PageSetupValues) {
    // 0xFFFF would become 0xFFFFFFFF if the word were sign-extended. Values 7 and 8 differ so that
    // mixing up the header and footer switches would show.
    const std::array<uint32_t, 9> values = {0xFFFF, 11, 12, 13, 14, 15, 0, 1, 0};
    ASSERT_EQ(init(DocumentBuilder(Variant::FE04).pageSetup(values).stream()), kTarnOk);
    EXPECT_EQ(context().pageSetup.values[0], 65535u) << "FE04 words are zero-extended";
    EXPECT_EQ(context().pageSetup.values[5], 15u);
    EXPECT_EQ(context().headerFirstPageOff, 1u);
    EXPECT_EQ(context().footerFirstPageOff, 0u);
    EXPECT_EQ(context().pageSetupBuf, nullptr) << "the page-setup buffer lives only while it is read";
}

TEST_F(HeaderParseTest, FE06PageSetupBlock) {
    // 100000 does not fit in 16 bits, so FE06 values must be read as 32-bit ones. The 9 in the
    // last place shows that any nonzero value becomes a switch of 1.
    const std::array<uint32_t, 9> values = {100000, 1, 2, 3, 4, 5, 0, 0, 9};
    ASSERT_EQ(init(DocumentBuilder(Variant::FE06).pageSetup(values).stream()), kTarnOk);
    EXPECT_EQ(context().pageSetup.values[0], 100000u);
    EXPECT_EQ(context().footerFirstPageOff, 1u);
}

TEST_F(HeaderParseTest, FE06ShortPageSetupBlockReadsMissingValuesAsZero) {
    const std::array<uint32_t, 9> values = {7, 1, 2, 3, 4, 5, 0, 1, 1};
    // A size of 24 covers six values of four bytes, 0 to 5. The ones given for values 7 and 8 lie
    // beyond it, so both switches must read as 0.
    ASSERT_EQ(init(DocumentBuilder(Variant::FE06).pageSetup(values, 24).stream()), kTarnOk);
    EXPECT_EQ(context().pageSetup.values[5], 5u);
    EXPECT_EQ(context().headerFirstPageOff, 0u);
    EXPECT_EQ(context().footerFirstPageOff, 0u);
}

TEST_F(HeaderParseTest, FE06PageSetupFailures) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
    };
    const std::array<uint32_t, 9> values{};
    // Offset 156 announces the block, 158 gives its size and 160 its position. Once announced, a
    // block that cannot be read in full fails the document. The last row sets its size after
    // pageSetup(), so that a properly placed block is given a length that runs past the stream.
    const Case cases[] = {
        {"announced at position 0", DocumentBuilder(Variant::FE06).setU16(156, 1).setU16(158, 76).setU32(160, 0).stream()},
        {"announced with size 0", DocumentBuilder(Variant::FE06).setU16(156, 1).setU16(158, 0).setU32(160, 600).stream()},
        {"block past the stream", DocumentBuilder(Variant::FE06).setU16(156, 1).setU16(158, 76).setU32(160, 90000).stream()},
        {"block running past the stream", DocumentBuilder(Variant::FE06).pageSetup(values).setU16(158, 4000).stream()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(init(c.stream), kTarnFailed);
        tarnFreeContext(context_);  // gives back the page-setup buffer a failed read left behind
        context_ = nullptr;
    }
}

TEST_F(HeaderParseTest, FE06WithoutPageSetupReadsNoBlock) {
    // Nothing is announced here, so the parse succeeds and the values stay zero, unlike the
    // announced but unreadable blocks above.
    ASSERT_EQ(init(DocumentBuilder(Variant::FE06).stream()), kTarnOk);
    for (uint32_t value : context().pageSetup.values) EXPECT_EQ(value, 0u);
}

// In an FE04 document without objects the page-setup buffer is the last block the header
// parse asks for: refusing it alone fails the document.
TEST_F(HeaderParseTest, PageSetupAllocationFailureFailsInit) {
    const auto stream = DocumentBuilder(Variant::FE04).stream();
    // The difference also counts the context's own block, because init() allocates the context as
    // well.
    const uint64_t before = host.allocator().allocationCount();
    ASSERT_EQ(init(stream), kTarnOk);
    const uint64_t allocations = host.allocator().allocationCount() - before;
    tarnFreeContext(context_);
    context_ = nullptr;
    // The number counts from this call on, so the total of the good run points at the last block
    // of the next one. The context is allocated before that, which is why context() can still be
    // used below.
    host.allocator().failAllocationNumber(allocations);
    EXPECT_EQ(init(stream), kTarnFailed);
    EXPECT_EQ(context().pageSetupBuf, nullptr) << "no buffer was given, so none is held";
}

}  // namespace
}  // namespace tarn::testing
