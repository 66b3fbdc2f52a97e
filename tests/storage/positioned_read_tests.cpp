// SPDX-License-Identifier: MIT
// The library's positioned reads, replaced through its test-only open (storage/read_seam.h):
// reads that give fewer bytes than asked are asked again and the stream's bytes come out right,
// the read window's fallback serves a read its window could not be filled for, a read function
// that claims more than it was asked for is a read error, and each document keeps the read it
// was opened with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "storage/read_seam.h"
#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

// What the read function given to the library does with each positioned read.
struct ReadRule {
    uint32_t largest = UINT32_MAX;  // no read gives more bytes than this
    uint64_t end = UINT64_MAX;      // no byte at or past this offset is given: the file ends there
    uint32_t overclaim = 0;         // a read that gives bytes claims this many more
    std::vector<std::pair<uint64_t, uint32_t>> reads;  // every read asked for: offset, count
};

uint32_t ruledRead(void* context, intptr_t file, uint64_t offset, void* buffer, uint32_t count) {
    auto* rule = static_cast<ReadRule*>(context);
    rule->reads.emplace_back(offset, count);
    if (offset >= rule->end) return 0;
    const auto allowed = static_cast<uint32_t>(std::min<uint64_t>({count, rule->largest, rule->end - offset}));
    const uint32_t done = brindlioPlatformPositionedRead(nullptr, file, offset, buffer, allowed);
    return done == 0 ? 0 : done + rule->overclaim;
}

StorageHandle openWithRule(const TemporaryFile& file, host::CountingAllocator& allocator, ReadRule& rule,
                           uint32_t* status) {
    return brindlioOpenDocumentWithPositionedRead(file.c_str(), allocator.block(), status, &ruledRead, &rule);
}

// Reads a selected stream of `size` bytes from its start in pieces of `piece` bytes.
std::vector<uint8_t> readInPieces(StorageHandle handle, uint32_t size, uint32_t piece) {
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(storageIo().seek(handle, 0, kSeekFromStart), 0u);
    for (uint32_t at = 0; at < size;) {
        const uint32_t got = storageIo().read(handle, bytes.data() + at, piece);
        if (got == kStorageIoFailure || got == 0) {
            ADD_FAILURE() << "read at " << at << " failed: " << brindlioStatusText(brindlioLastStatus(handle));
            return {};
        }
        at += got;
    }
    return bytes;
}

struct NamedStream {
    const char* name;
    std::vector<uint8_t> bytes;
};

// The library reads a file's first 64 KiB with one read when it opens it and serves every read
// inside them from that copy; a stream of this size written first puts the streams after it
// where each of their reads is a positioned read of its own.
constexpr uint32_t kPastTheFront = 64 * 1024 + 512;

// Large streams in sectors of their own, small ones in the mini stream, one below a storage,
// all behind the first 64 KiB.
std::vector<NamedStream> sampleStreams() {
    return {{"Front", patternedBytes(kPastTheFront, 6)},
            {"MN0", patternedBytes(12000, 1)},
            {"Small", patternedBytes(700, 2)},
            {"Tiny", patternedBytes(65, 3)},
            {"ObjectPool/_7/CONTENTS", patternedBytes(5000, 4)},
            {"ObjectPool/_7/Ole", patternedBytes(300, 5)}};
}

TemporaryFile writeSample(const std::vector<NamedStream>& streams, CompoundFileOptions options) {
    CompoundFileWriter writer(options);
    for (const NamedStream& stream : streams) writer.addStream(stream.name, stream.bytes);
    return writer.writeToTemporaryFile();
}

// Positioned reads that give at most `largest` bytes each: a disk or file system may stop short
// anywhere, and pread's contract allows it.
struct ShortReadCase {
    const char* name;
    int majorVersion;
    bool interleave;
    uint32_t largest;
};

void PrintTo(const ShortReadCase& c, std::ostream* out) { *out << c.name; }

class ShortReads : public ::testing::TestWithParam<ShortReadCase> {};

const ShortReadCase kShortReadCases[] = {
    {"one byte a read, version 3, chains that jump", 3, true, 1},
    {"three bytes a read, version 3", 3, false, 3},
    {"one mini sector a read, version 3, chains that jump", 3, true, 64},
    {"one byte less than a sector, version 3", 3, false, 511},
    {"one byte less than a window, version 4, chains that jump", 4, true, 4095},
    {"seven bytes a read, version 4", 4, false, 7},
};

TEST_P(ShortReads, EveryStreamReadsRightThroughTheDocumentAndASecondHandle) {
    const ShortReadCase& c = GetParam();
    const std::vector<NamedStream> streams = sampleStreams();
    const TemporaryFile file =
        writeSample(streams, CompoundFileOptions{.majorVersion = c.majorVersion, .interleaveChains = c.interleave});
    host::CountingAllocator allocator;
    ReadRule rule;
    rule.largest = c.largest;
    uint32_t status = kBrindlioReadError;
    StorageHandle document = openWithRule(file, allocator, rule, &status);
    ASSERT_NE(document, nullptr) << brindlioStatusText(status);
    StorageHandle second = storageIo().openSecondHandle(document);
    ASSERT_NE(second, nullptr);
    for (const NamedStream& stream : streams) {
        SCOPED_TRACE(stream.name);
        const auto size = static_cast<uint32_t>(stream.bytes.size());
        ASSERT_NE(storageIo().selectStream(document, stream.name), 0u);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readStreamLikeTheReader(document, size, &bytes));
        EXPECT_EQ(bytes, stream.bytes) << "2,048-byte reads";
        // Pieces below a sector go through the second handle's window.
        ASSERT_NE(storageIo().selectStream(second, stream.name), 0u);
        EXPECT_EQ(readInPieces(second, size, 100), stream.bytes) << "100-byte reads";
    }
    EXPECT_EQ(storageIo().closeSecondHandle(second), 1u);
    storageIo().closeDocument(document);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    // Some read asked for more than the rule gives, or the case tested nothing.
    EXPECT_TRUE(std::any_of(rule.reads.begin(), rule.reads.end(), [&](const auto& read) { return read.second > c.largest; }));
}

INSTANTIATE_TEST_SUITE_P(PositionedReads, ShortReads, ::testing::ValuesIn(kShortReadCases));

// Offset of `needle` in `haystack`; the patterned bytes occur once.
uint64_t offsetOf(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    EXPECT_NE(at, haystack.end());
    return static_cast<uint64_t>(at - haystack.begin());
}

// A file with one large stream, MN0, whose sectors follow each other: a stream position and the
// file offset it is read from differ by one number, so a test can aim its reads at the file's
// 4 KiB windows. The document is open with a ReadRule.
class MainStreamByFileOffset : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> built =
            CompoundFileWriter().addStream("Front", patternedBytes(kPastTheFront, 6)).addStream("MN0", main_).build();
        file_ = std::make_unique<TemporaryFile>(built, ".cfb");
        streamStart_ = offsetOf(built, std::vector<uint8_t>(main_.begin(), main_.begin() + 512));
        ASSERT_EQ(offsetOf(built, std::vector<uint8_t>(main_.end() - 512, main_.end())),
                  streamStart_ + main_.size() - 512);
        ASSERT_GE(streamStart_, kPastTheFront);
        uint32_t status = kBrindlioReadError;
        document_ = openWithRule(*file_, allocator_, rule_, &status);
        ASSERT_NE(document_, nullptr) << brindlioStatusText(status);
        ASSERT_NE(storageIo().selectStream(document_, "MN0"), 0u);
        rule_.reads.clear();
    }
    void TearDown() override {
        if (document_) storageIo().closeDocument(document_);
        EXPECT_EQ(allocator_.liveBlocks(), 0u);
    }

    // Reads `count` stream bytes from those at the file offset given: the count read, checked
    // against the stream when it is all of them, or kStorageIoFailure.
    uint32_t readAt(uint64_t fileOffset, uint32_t count) {
        const auto position = static_cast<uint32_t>(fileOffset - streamStart_);
        EXPECT_EQ(storageIo().seek(document_, position, kSeekFromStart), position);
        std::vector<uint8_t> bytes(count);
        const uint32_t got = storageIo().read(document_, bytes.data(), count);
        if (got == count) {
            EXPECT_EQ(bytes, std::vector<uint8_t>(main_.begin() + position, main_.begin() + position + count));
        }
        return got;
    }

    const std::vector<uint8_t> main_ = patternedBytes(12000, 11);
    std::unique_ptr<TemporaryFile> file_;
    uint64_t streamStart_ = 0;
    host::CountingAllocator allocator_;
    ReadRule rule_;
    StorageHandle document_ = nullptr;
};

// The file gets shorter after it was opened: reads give bytes only up to the cut, and a read
// across it comes back short and then at its end. The window of 4 KiB around the cut cannot be
// filled, so each short read in front of the cut must be made directly and give the file's
// bytes; only a read that needs bytes past the cut fails, and as a read error.
TEST_F(MainStreamByFileOffset, AWindowThatCannotBeFilledFallsBackToDirectReads) {
    const uint64_t windowStart = (streamStart_ + 6000) & ~uint64_t{4095};
    const uint64_t cut = windowStart + 3000;
    ASSERT_GT(windowStart, streamStart_);
    ASSERT_LT(cut + 1000, streamStart_ + main_.size());
    rule_.end = cut;
    // Short reads all over the window in front of the cut, the last one ending right at it.
    for (const auto& [at, count] : {std::pair<uint64_t, uint32_t>{windowStart, 129},
                                    {windowStart + 128, 129},
                                    {windowStart + 1000, 129},
                                    {windowStart + 2871, 129},
                                    {cut - 300, 300}}) {
        SCOPED_TRACE("file offset " + std::to_string(at));
        EXPECT_EQ(readAt(at, count), count) << brindlioStatusText(brindlioLastStatus(document_));
    }
    EXPECT_NE(std::find(rule_.reads.begin(), rule_.reads.end(), std::pair<uint64_t, uint32_t>{windowStart, 4096}),
              rule_.reads.end())
        << "the window was never tried, so the fallback was not met";
    // The window before it still fills and serves.
    EXPECT_EQ(readAt(windowStart - 200, 100), 100u);
    // Bytes past the cut are a read error, for short and long reads alike.
    for (const auto& [at, count] : {std::pair<uint64_t, uint32_t>{cut - 50, 100}, {cut, 10}, {cut + 100, 2048}}) {
        SCOPED_TRACE("file offset " + std::to_string(at));
        EXPECT_EQ(readAt(at, count), kStorageIoFailure);
        EXPECT_EQ(brindlioLastStatus(document_), kBrindlioReadError);
    }
}

// A short read that crosses the end of a 4 KiB window cannot be served by that window, so it is
// made directly, as one positioned read of its own bytes: filling the window it starts in
// first would read 4 KiB for nothing. The reads inside a window that follow are still served
// by one fill.
TEST_F(MainStreamByFileOffset, AShortReadAcrossTheWindowsEndIsOneDirectRead) {
    const uint64_t windowEnd = (streamStart_ + 4096 + 4095) & ~uint64_t{4095};
    ASSERT_LT(windowEnd + 4096, streamStart_ + main_.size());
    using Reads = std::vector<std::pair<uint64_t, uint32_t>>;
    // The positioned reads that one successful read of the stream made.
    const auto readsFor = [&](uint64_t fileOffset, uint32_t count) {
        rule_.reads.clear();
        EXPECT_EQ(readAt(fileOffset, count), count);
        return rule_.reads;
    };
    // In front of the end: the window fills once.
    EXPECT_EQ(readsFor(windowEnd - 300, 100), (Reads{{windowEnd - 4096, 4096}}));
    EXPECT_EQ(readsFor(windowEnd - 200, 100), Reads{});
    // Across it, from the filled window and from another one alike.
    EXPECT_EQ(readsFor(windowEnd - 50, 100), (Reads{{windowEnd - 50, 100}}));
    EXPECT_EQ(readsFor(windowEnd + 4096 - 10, 20), (Reads{{windowEnd + 4086, 20}}));
    // The window still holds what it held.
    EXPECT_EQ(readsFor(windowEnd - 100, 100), Reads{});
}

// A document that fits in the file's first 64 KiB is read with one positioned read, at its
// open: its header, tables, directory and every stream's bytes are served from that copy.
TEST(PositionedReads, ASmallDocumentIsOneReadOfTheFile) {
    const std::vector<NamedStream> streams = {{"MN0", patternedBytes(12000, 1)},
                                              {"Tiny", patternedBytes(65, 3)},
                                              {"ObjectPool/_7/CONTENTS", patternedBytes(5000, 4)}};
    const TemporaryFile file = writeSample(streams, {.majorVersion = 3, .interleaveChains = true});
    const auto fileSize = static_cast<uint32_t>(std::filesystem::file_size(file.path()));
    ASSERT_LT(fileSize, 64u * 1024);
    host::CountingAllocator allocator;
    ReadRule rule;
    uint32_t status = kBrindlioReadError;
    StorageHandle document = openWithRule(file, allocator, rule, &status);
    ASSERT_NE(document, nullptr) << brindlioStatusText(status);
    StorageHandle second = storageIo().openSecondHandle(document);
    ASSERT_NE(second, nullptr);
    for (const NamedStream& stream : streams) {
        SCOPED_TRACE(stream.name);
        ASSERT_NE(storageIo().selectStream(second, stream.name), 0u);
        EXPECT_EQ(readInPieces(second, static_cast<uint32_t>(stream.bytes.size()), 100), stream.bytes);
    }
    EXPECT_EQ(rule.reads, (std::vector<std::pair<uint64_t, uint32_t>>{{0, fileSize}}));
    EXPECT_EQ(storageIo().closeSecondHandle(second), 1u);
    storageIo().closeDocument(document);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// A read function that claims more bytes than it was asked for is broken, not generous: the
// open fails with a read error instead of counting the surplus off, and leaves nothing behind.
TEST(PositionedReads, AReadThatClaimsMoreThanAskedIsAReadError) {
    const TemporaryFile file = writeSample(sampleStreams(), {});
    host::CountingAllocator allocator;
    ReadRule rule;
    rule.overclaim = 1;
    uint32_t status = kBrindlioOk;
    EXPECT_EQ(openWithRule(file, allocator, rule, &status), nullptr);
    EXPECT_EQ(status, kBrindlioReadError);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(PositionedReads, TheTestOnlyOpenRefusesANullReadFunction) {
    const TemporaryFile file = writeSample(sampleStreams(), {});
    host::CountingAllocator allocator;
    uint32_t status = kBrindlioOk;
    EXPECT_EQ(brindlioOpenDocumentWithPositionedRead(file.c_str(), allocator.block(), &status, nullptr, nullptr), nullptr);
    EXPECT_EQ(status, kBrindlioBadArgument);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The read function belongs to the document it was given with: a document opened through slot 0
// at the same time reads the file with the platform's read, while every handle of the other
// one, its second handles too, meets its failing reads.
TEST(PositionedReads, EachDocumentKeepsTheReadItWasOpenedWith) {
    const std::vector<NamedStream> streams = sampleStreams();
    const TemporaryFile file = writeSample(streams, {});
    host::CountingAllocator allocator;
    ReadRule failing;
    uint32_t status = kBrindlioReadError;
    StorageHandle faulty = openWithRule(file, allocator, failing, &status);
    ASSERT_NE(faulty, nullptr) << brindlioStatusText(status);
    failing.end = 0;  // from here on the file has no bytes for this document
    StorageHandle faultySecond = storageIo().openSecondHandle(faulty);
    StorageHandle plain = storageIo().openDocument(file.c_str(), allocator.block());
    ASSERT_NE(faultySecond, nullptr);
    ASSERT_NE(plain, nullptr);
    const std::vector<uint8_t>& main = streams[1].bytes;
    std::vector<uint8_t> bytes(main.size());
    for (StorageHandle handle : {faulty, faultySecond, plain}) ASSERT_NE(storageIo().selectStream(handle, "MN0"), 0u);
    for (uint32_t piece : {2048u, 100u}) {
        SCOPED_TRACE(std::to_string(piece) + "-byte reads");
        for (StorageHandle handle : {faulty, faultySecond}) {
            EXPECT_EQ(storageIo().read(handle, bytes.data(), piece), kStorageIoFailure);
            EXPECT_EQ(brindlioLastStatus(handle), kBrindlioReadError);
        }
        EXPECT_EQ(readInPieces(plain, static_cast<uint32_t>(main.size()), piece), main);
    }
    EXPECT_EQ(storageIo().closeSecondHandle(faultySecond), 1u);
    storageIo().closeDocument(faulty);
    storageIo().closeDocument(plain);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
}  // namespace tarn::testing
