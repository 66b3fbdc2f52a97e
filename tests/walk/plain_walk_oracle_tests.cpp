// SPDX-License-Identifier: MIT
// The main text pump's fast walk against the plain one. The fast walk passes stretches of
// ordinary text at once and walks single-byte text outside the ranges in a lane of its own;
// the plain walk (reader/text/plain_walk.h) takes every character one at a time through all of the
// pump's steps. Over every builder document, every fixture and the sample, at capacities from
// the minimum to far above the default, with the header and footer read after the main text
// and as soon as they are announced, and every object read: every fill of the main text, of the
// header and footer sub-streams and of the objects must be the same byte for byte, and end at
// the same place. An optimisation of the walk is judged by this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "tarnwks/entry_points.h"
#include "testkit/test_documents.h"
#include "testkit/document_builder.h"
#include "testkit/memory_storage.h"
#include "tests/support/reader_harness.h"
#include "reader/text/plain_walk.h"

namespace tarn::testing {
namespace {

void* TARN_STDCALL allocatePlainWalkContext(TarnWord cookie, HostCallbackFn callback, uint32_t* status,
                                            HostServices* services, TarnWord unused) {
    void* context = tarnAllocateContext(cookie, callback, status, services, unused);
    if (context) selectPlainWalk(context);
    return context;
}

// A host takes the entries from the interface table: its allocation is the one switched.
void TARN_STDCALL getPlainWalkReaderInterface(ReaderInterface* table) {
    tarnGetReaderInterface(table);
    table->allocateContext = &allocatePlainWalkContext;
}

// The reader linked into this test, walking the plain way.
host::ReaderEntryPoints plainWalkEntryPoints() {
    host::ReaderEntryPoints entries = linkedReaderEntryPoints();
    entries.getReaderInterface = &getPlainWalkReaderInterface;
    entries.allocateContext = &allocatePlainWalkContext;
    return entries;
}

struct Case {
    uint32_t capacity;  // 0: the reader's default
    bool partsEarly;
};

std::string describe(const Case& c) {
    return "capacity " + std::to_string(c.capacity) + (c.partsEarly ? ", parts read early" : ", parts read at the end");
}

host::Conversion convertWith(const host::ReaderEntryPoints& reader, const MemoryDocument& source, const Case& c) {
    host::HostEnvironment host;
    installMemoryStorage(host);
    MemoryDocument document = source;
    host::ConversionOptions options;
    options.bufferCapacity = c.capacity;
    options.maxFills = 1u << 20;
    options.readPartsEarly = c.partsEarly;
    options.readObjects = true;
    options.keepObjectBytes = true;
    return host::convertDocument(reader, host, static_cast<const void*>(&document), options);
}

// The first place where two runs of fills part, or empty when they agree throughout.
std::string firstDifference(const std::vector<host::FillRecord>& fast, const std::vector<host::FillRecord>& plain) {
    for (size_t i = 0; i < fast.size() && i < plain.size(); ++i) {
        const host::FillRecord& a = fast[i];
        const host::FillRecord& b = plain[i];
        const std::string at = "fill " + std::to_string(i) + ": ";
        if (a.result != b.result) return at + "result " + std::to_string(a.result) + " against " + std::to_string(b.result);
        if (a.percent != b.percent)
            return at + "percent " + std::to_string(a.percent) + " against " + std::to_string(b.percent);
        if (a.bytes != b.bytes) {
            size_t byte = 0;
            while (byte < a.bytes.size() && byte < b.bytes.size() && a.bytes[byte] == b.bytes[byte]) ++byte;
            return at + std::to_string(a.bytes.size()) + " bytes against " + std::to_string(b.bytes.size()) +
                   ", first difference at byte " + std::to_string(byte);
        }
        if (a.byteCount != b.byteCount) return at + "byte counts differ";
    }
    if (fast.size() != plain.size())
        return std::to_string(fast.size()) + " fills against " + std::to_string(plain.size());
    return {};
}

void expectSamePart(const std::optional<host::SubStreamRead>& fast, const std::optional<host::SubStreamRead>& plain,
                    const std::string& part) {
    ASSERT_EQ(fast.has_value(), plain.has_value()) << part << " read by one walk only";
    if (!fast) return;
    EXPECT_EQ(fast->openResult, plain->openResult) << part << " open";
    EXPECT_EQ(fast->closeResult, plain->closeResult) << part << " close";
    EXPECT_EQ(firstDifference(fast->fills, plain->fills), "") << part;
}

void expectSameConversion(const host::Conversion& fast, const host::Conversion& plain) {
    EXPECT_EQ(fast.initResult, plain.initResult);
    EXPECT_EQ(fast.mainFinished, plain.mainFinished);
    EXPECT_EQ(fast.lastMainResult, plain.lastMainResult);
    EXPECT_EQ(firstDifference(fast.fills, plain.fills), "") << "main text";
    expectSamePart(fast.header, plain.header, "header");
    expectSamePart(fast.footer, plain.footer, "footer");
    ASSERT_EQ(fast.objects.size(), plain.objects.size()) << "objects read";
    for (size_t i = 0; i < fast.objects.size(); ++i) {
        EXPECT_EQ(fast.objects[i].name, plain.objects[i].name) << "object " << i;
        EXPECT_EQ(fast.objects[i].bytes, plain.objects[i].bytes) << "object " << fast.objects[i].name;
        EXPECT_EQ(fast.objects[i].readFailed, plain.objects[i].readFailed) << "object " << fast.objects[i].name;
    }
    EXPECT_EQ(fast.freeResult, plain.freeResult);
}

// The minimum, the minimum plus a little, an odd size near 5,000, one short of twice the
// minimum, the default and a buffer larger than any document here: fills end at every kind of
// place (inside a block, at a run start, at a range's end) at one or another of them.
const Case kCases[] = {
    {kTarnMinimumBufferCapacity, false}, {kTarnMinimumBufferCapacity, true}, {kTarnMinimumBufferCapacity + 37, false},
    {4909, false},                       {4909, true},                       {8191, false},
    {8191, true},                        {0, false},                         {0, true},
    {1u << 20, false},                   {1u << 20, true},
};

void expectSameWalks(const MemoryDocument& document) {
    const host::ReaderEntryPoints fast = linkedReaderEntryPoints();
    const host::ReaderEntryPoints plain = plainWalkEntryPoints();
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        expectSameConversion(convertWith(fast, document, c), convertWith(plain, document, c));
    }
}

TEST(PlainWalkOracle, EveryBuilderDocumentWalksTheSameBothWays) {
    for (const TestDocument& document : builtDocuments()) {
        SCOPED_TRACE(document.name);
        expectSameWalks(document.memory);
    }
}

TEST(PlainWalkOracle, EveryFixtureAndTheSampleWalkTheSameBothWays) {
    const std::vector<TestDocument> documents = fixtureDocuments();
    if (documents.empty()) GTEST_SKIP() << "no fixtures in " << fixtureDirectory();
    for (const TestDocument& document : documents) {
        SCOPED_TRACE(document.name);
        expectSameWalks(document.memory);
    }
}

// Text that keeps the fast walk at its edges: controls every few bytes, runs of both kinds on
// ordinary characters, on controls, on the line feed of a paragraph end, at the text's start
// twice, and over many pages; carriage returns and line feeds astride blocks; a header and a
// footer range in the middle of the text; fills that end inside a stretch. Built at the test's
// run, and converted at every capacity near the minimum.
MemoryDocument memoryOf(const DocumentBuilder& builder) {
    MemoryDocument document;
    document.withStream("MN0", builder.stream());
    return document;
}

std::string denseText() {
    std::string text;
    for (int i = 0; text.size() < 9000; ++i) {
        text += "Word " + std::to_string(i);
        text += "\t\x0B\x02\x03\x11\x01\x1F\x0C"[i % 8];
        if (i % 5 == 0) text += "\r\n";
        if (i % 37 == 0) {
            // A long stretch to the block's end, with controls that stay in the text (a soft
            // hyphen and a 0x01, both rewritten, and a zero) between long runs of letters: the
            // lane copies long stretches into their token as it scans, and goes on after each.
            std::string letters(2047 - text.size() % 2048, 'x');
            if (letters.size() >= 1000) letters[letters.size() / 4] = '\x11', letters[letters.size() / 2] = '\x01', letters[3 * letters.size() / 4] = '\0';
            text += letters + "\r\n";
        }
    }
    return text + "\r\n";
}

DocumentBuilder denseSingleByteDocument(Variant variant) {
    const std::string text = denseText();
    DocumentBuilder b(variant);
    b.text(text).font(0, "Arial").font(1, "Courier New").charRunsPerPage(5).paraRunsPerPage(4);
    b.charRun(0, CharProps{.bold = true}).charRun(0, CharProps{.italic = true});
    for (uint32_t at = 3, i = 0; at < text.size(); at += 61 + i % 7, ++i)
        b.charRun(at, CharProps{.font = static_cast<uint8_t>(i % 2), .halfPoints = static_cast<uint8_t>(18 + i % 9)});
    for (size_t at = text.find("\r\n"), i = 0; at != std::string::npos; at = text.find("\r\n", at + 2), ++i)
        if (i % 3 == 0) b.paraRun(static_cast<uint32_t>(at + (i % 2 ? 1 : 2)), para::alignment(static_cast<uint8_t>(i % 4)));
    // The header and the footer: the two paragraphs after the text's 3,000th byte.
    const uint32_t header = static_cast<uint32_t>(text.find("\r\n", 3000) + 2);
    const uint32_t footer = static_cast<uint32_t>(text.find("\r\n", header) + 2);
    const uint32_t footerEnd = static_cast<uint32_t>(text.find("\r\n", footer) + 2);
    b.headerRangeStart(kSingleByteTextStart + header).footerRangeStart(kSingleByteTextStart + footer);
    if (variant == Variant::FE06) b.rangeEnds(footer, footerEnd);
    return b;
}

// Two-byte text of odd length, its controls and object marks astride the blocks.
DocumentBuilder denseTwoByteDocument() {
    std::u16string text;
    for (int i = 0; text.size() < 3000; ++i) {
        for (char ch : "Wort " + std::to_string(i)) text += static_cast<char16_t>(ch);
        text += u"\t\x0B\x0C\u00e9\uFFFC\r\x4e2d"[i % 7];
        if (i % 4 == 0) text += u"\r\n";
    }
    std::string bytes;
    for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return DocumentBuilder(Variant::Chunk).text16Bytes(bytes + "x");
}

TEST(PlainWalkOracle, DenseTextWalksTheSameAtEveryCapacityNearTheMinimum) {
    const host::ReaderEntryPoints fast = linkedReaderEntryPoints();
    const host::ReaderEntryPoints plain = plainWalkEntryPoints();
    struct Dense {
        const char* name;
        DocumentBuilder builder;
        bool hasRanges;
    };
    const Dense documents[] = {
        {"single-byte FE04", denseSingleByteDocument(Variant::FE04), true},
        {"single-byte FE06", denseSingleByteDocument(Variant::FE06), true},
        {"two-byte", denseTwoByteDocument(), false},
    };
    for (const auto& [name, builder, hasRanges] : documents) {
        const MemoryDocument document = memoryOf(builder);
        for (uint32_t capacity = kTarnMinimumBufferCapacity; capacity < kTarnMinimumBufferCapacity + 160; ++capacity) {
            for (bool partsEarly : {false, true}) {
                const Case c{capacity, partsEarly};
                SCOPED_TRACE(std::string(name) + ", " + describe(c));
                const host::Conversion fastWalk = convertWith(fast, document, c);
                ASSERT_TRUE(fastWalk.finished());
                // The ranges are passed and read, or the test would miss the lane's range steps.
                if (hasRanges) {
                    ASSERT_TRUE(fastWalk.header && fastWalk.header->openResult == kTarnOk);
                }
                expectSameConversion(fastWalk, convertWith(plain, document, c));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace tarn::testing
