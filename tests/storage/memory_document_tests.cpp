// SPDX-License-Identifier: MIT
// A document the host holds in memory (brindlioOpenDocumentFromMemory), as the web page gives
// the bytes of the file it was handed: read through the same checks and the same reads as the
// file with those bytes, past the front the library reads at open too, and nothing left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/compound_file_writer.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

// The status an open of these bytes ends with, from a file and from memory; both handles closed.
struct Opened {
    uint32_t fromFile = kBrindlioOk;
    uint32_t fromMemory = kBrindlioOk;
};

Opened openBothWays(const std::vector<uint8_t>& bytes) {
    Opened opened;
    const TemporaryFile file(bytes, ".wps");
    host::CountingAllocator allocator;
    if (StorageHandle handle = brindlioOpenDocumentWithStatus(file.c_str(), allocator.block(), &opened.fromFile))
        storageIo().closeDocument(handle);
    if (StorageHandle handle = brindlioOpenDocumentFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                             allocator.block(), &opened.fromMemory))
        storageIo().closeDocument(handle);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    return opened;
}

TEST(MemoryDocument, ReadsEveryStreamAsTheFileWithTheSameBytesIsRead) {
    // The main stream runs far past the 64 KiB that the open reads first, so that most of it
    // comes through the positioned read from the bytes; the small one lives in the mini stream.
    const std::vector<uint8_t> main = patternedBytes(300000, 3), small = patternedBytes(700, 4);
    const std::vector<uint8_t> bytes = CompoundFileWriter().addStream("MN0", main).addStream("Notes/Small", small).build();
    host::CountingAllocator allocator;
    uint32_t status = kBrindlioReadError;
    StorageHandle document = brindlioOpenDocumentFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                            allocator.block(), &status);
    ASSERT_NE(document, nullptr) << brindlioStatusText(status);
    EXPECT_EQ(status, static_cast<uint32_t>(kBrindlioOk));
    StorageHandle second = storageIo().openSecondHandle(document);
    ASSERT_NE(second, nullptr);
    std::vector<uint8_t> read;
    ASSERT_NE(storageIo().selectStream(document, "MN0"), 0u);
    ASSERT_TRUE(readStreamLikeTheReader(document, static_cast<uint32_t>(main.size()), &read));
    EXPECT_EQ(read, main);
    // The second handle outlives the document handle, as an object's reader may.
    storageIo().closeDocument(document);
    EXPECT_GT(storageIo().openNamedStream(second, "Notes/Small", kStorageNamedStreamMode), 0);
    ASSERT_TRUE(readStreamLikeTheReader(second, static_cast<uint32_t>(small.size()), &read));
    EXPECT_EQ(read, small);
    EXPECT_EQ(storageIo().closeSecondHandle(second), 1u);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// What a file with these bytes is refused for, the bytes in memory are refused for too.
TEST(MemoryDocument, WhatCannotBeReadIsRefusedAsTheFileIs) {
    const std::vector<uint8_t> sound = CompoundFileWriter().addStream("MN0", patternedBytes(5000, 9)).build();
    std::vector<uint8_t> badShift = sound;
    badShift[0x1E] = 0x0A;  // sectors of 1 KiB: neither 512 bytes nor 4 KiB
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        BrindlioStatus status;
    } cases[] = {
        {"no bytes (an empty file)", {}, kBrindlioNotCompoundFile},
        {"no compound file", std::vector<uint8_t>(600, 0x41), kBrindlioNotCompoundFile},
        {"a header with an unknown sector size", badShift, kBrindlioDamagedHeader},
        {"cut short after its header", std::vector<uint8_t>(sound.begin(), sound.begin() + 700), kBrindlioTruncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = openBothWays(c.bytes);
        EXPECT_EQ(opened.fromMemory, opened.fromFile) << brindlioStatusText(opened.fromMemory);
        EXPECT_EQ(opened.fromMemory, static_cast<uint32_t>(c.status)) << brindlioStatusText(opened.fromMemory);
    }
}

TEST(MemoryDocument, NoBytesForASizeOrNoAllocatorIsABadArgument) {
    const std::vector<uint8_t> sound = CompoundFileWriter().addStream("MN0", patternedBytes(100, 1)).build();
    host::CountingAllocator allocator;
    uint32_t status = kBrindlioOk;
    EXPECT_EQ(brindlioOpenDocumentFromMemory(nullptr, 512, allocator.block(), &status), nullptr);
    EXPECT_EQ(status, static_cast<uint32_t>(kBrindlioBadArgument));
    status = kBrindlioOk;
    EXPECT_EQ(brindlioOpenDocumentFromMemory(sound.data(), static_cast<uint32_t>(sound.size()), nullptr, &status), nullptr);
    EXPECT_EQ(status, static_cast<uint32_t>(kBrindlioBadArgument));
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
}  // namespace tarn::testing
