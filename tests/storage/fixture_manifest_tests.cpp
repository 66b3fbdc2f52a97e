// SPDX-License-Identifier: MIT
// Files written by other programs, read through the library and compared with the manifests
// that an independent compound-file reader made of them: the same streams with the same sizes,
// and the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tool/cfb_command.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

std::string manifestListing(const std::filesystem::path& file) {
    std::string listing;
    for (const ManifestStream& stream : readManifest(file.string() + ".streams"))
        listing += std::to_string(stream.size) + "\t" + stream.path + "\n";
    return listing;
}

TEST(FixtureManifests, TarnCfbLsListsEveryFileAsItsManifestDoes) {
    TARN_SKIP_WITHOUT_FIXTURES();
    const auto files = fixturesWithManifests();
    ASSERT_FALSE(files.empty()) << "no fixture has a manifest";
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ostringstream out, err;
        EXPECT_EQ(tool::runCfbCommand({"ls", file.string()}, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), manifestListing(file));
        EXPECT_EQ(err.str(), "");
    }
}

// Every stream opened by its path on a second handle, as the reader opens an object's stream,
// and read the way the reader reads its document stream.
TEST(FixtureManifests, EveryStreamHasTheManifestsBytes) {
    TARN_SKIP_WITHOUT_FIXTURES();
    const StorageIo& io = storageIo();
    for (const auto& file : fixturesWithManifests()) {
        SCOPED_TRACE(file.string());
        host::CountingAllocator allocator;
        StorageHandle document = io.openDocument(file.string().c_str(), allocator.block());
        ASSERT_NE(document, nullptr);
        for (const ManifestStream& stream : readManifest(file.string() + ".streams")) {
            SCOPED_TRACE(stream.path);
            StorageHandle second = io.openSecondHandle(document);
            ASSERT_NE(second, nullptr);
            const std::string name = unescapeManifestPath(stream.path);
            const int32_t size = io.openNamedStream(second, name.c_str(), kStorageNamedStreamMode);
            EXPECT_EQ(size, static_cast<int32_t>(stream.size));
            std::vector<uint8_t> bytes;
            if (size > 0 && readStreamLikeTheReader(second, static_cast<uint32_t>(size), &bytes)) {
                EXPECT_EQ(sha256Hex(bytes), stream.sha256);
            }
            EXPECT_NE(io.releaseStream(second, name.c_str()), 0u);
            EXPECT_NE(io.closeSecondHandle(second), 0u);
        }
        io.closeDocument(document);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.invalidFrees(), 0u);
    }
}

// `tarn cfb cat` on every stream of one file with streams in the FAT, in the mini stream and
// below storages.
TEST(FixtureManifests, TarnCfbCatWritesEveryStreamOfAFile) {
    TARN_SKIP_WITHOUT_FIXTURES();
    const auto file = fixturesDirectory() / "cfb" / "word-large.doc";
    for (const ManifestStream& stream : readManifest(file.string() + ".streams")) {
        SCOPED_TRACE(stream.path);
        std::ostringstream out, err;
        ASSERT_EQ(tool::runCfbCommand({"cat", file.string(), stream.path}, out, err), 0) << err.str();
        const std::string written = out.str();
        EXPECT_EQ(sha256Hex(std::vector<uint8_t>(written.begin(), written.end())), stream.sha256);
    }
}

// The largest stream of the largest fixture, read at random places with random lengths, gives
// the bytes of the same places in one whole read: positions map to sectors the same way
// whichever way one comes to them.
TEST(FixtureManifests, RandomSeeksAndReadsAgreeWithOneWholeRead) {
    TARN_SKIP_WITHOUT_FIXTURES();
    const auto file = fixturesDirectory() / "cfb" / "word-large.doc";
    auto streams = readManifest(file.string() + ".streams");
    ASSERT_FALSE(streams.empty());
    const ManifestStream largest =
        *std::max_element(streams.begin(), streams.end(), [](auto& a, auto& b) { return a.size < b.size; });
    const StorageIo& io = storageIo();
    host::CountingAllocator allocator;
    StorageHandle document = io.openDocument(file.string().c_str(), allocator.block());
    ASSERT_NE(document, nullptr);
    ASSERT_NE(io.selectStream(document, unescapeManifestPath(largest.path).c_str()), 0u);
    const auto size = static_cast<uint32_t>(largest.size);
    std::vector<uint8_t> whole(size);
    ASSERT_EQ(io.read(document, whole.data(), size + 100), size);
    EXPECT_EQ(sha256Hex(whole), largest.sha256);

    std::mt19937 random(12345);
    for (int i = 0; i < 500; ++i) {
        const uint32_t at = random() % (size + 1);
        const uint32_t count = random() % 9000;
        ASSERT_EQ(io.seek(document, at, kSeekFromStart), at);
        std::vector<uint8_t> piece(count);
        const uint32_t expected = std::min(count, size - at);
        ASSERT_EQ(io.read(document, piece.data(), count), expected) << "at " << at;
        piece.resize(expected);
        ASSERT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + at)) << "at " << at << ", " << count;
        EXPECT_EQ(io.tell(document), at + expected);
    }
    io.closeDocument(document);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
}  // namespace tarn::testing
