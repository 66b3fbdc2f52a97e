// SPDX-License-Identifier: MIT
// A document on a file the host has open already (brindlioOpenDocumentFromFile): the library
// reads that very file, whatever its name holds by then, refuses what is no regular file without
// waiting on it, and never closes what it was given.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <unistd.h>
#endif

#include <cstdio>

#include "testkit/compound_file_writer.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

#if !defined(_WIN32)
bool descriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(OpenedFile, ReadsTheFileItWasGivenAndLeavesItOpen) {
    const std::vector<uint8_t> main = patternedBytes(9000, 7), small = patternedBytes(300, 8);
    const TemporaryFile file = CompoundFileWriter().addStream("MN0", main).addStream("Small", small).writeToTemporaryFile();
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // What the name holds from now on is of no account: the open file is what is read.
    std::remove(file.c_str());
    host::CountingAllocator allocator;
    uint32_t status = kBrindlioReadError;
    StorageHandle document = brindlioOpenDocumentFromFile(fd, allocator.block(), &status);
    ASSERT_NE(document, nullptr) << brindlioStatusText(status);
    EXPECT_EQ(status, static_cast<uint32_t>(kBrindlioOk));
    StorageHandle second = storageIo().openSecondHandle(document);
    ASSERT_NE(second, nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_NE(storageIo().selectStream(document, "MN0"), 0u);
    ASSERT_TRUE(readStreamLikeTheReader(document, static_cast<uint32_t>(main.size()), &bytes));
    EXPECT_EQ(bytes, main);
    EXPECT_GT(storageIo().openNamedStream(second, "Small", kStorageNamedStreamMode), 0);
    ASSERT_TRUE(readStreamLikeTheReader(second, static_cast<uint32_t>(small.size()), &bytes));
    EXPECT_EQ(bytes, small);
    EXPECT_EQ(storageIo().closeSecondHandle(second), 1u);
    storageIo().closeDocument(document);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_TRUE(descriptorOpen(fd)) << "the library closed the host's file";
    close(fd);
}

// Each refusal with its own status, nothing left allocated, and the host's file still open.
TEST(OpenedFile, WhatCannotBeReadIsRefusedWithItsReason) {
    const TemporaryFifo fifo;
    const std::vector<uint8_t> notCompound(600, 0x41);
    const TemporaryFile text(notCompound, ".wps");
    struct Case {
        const char* what;
        std::string path;  // opened for the case; empty: no file at all
        int flags;
        BrindlioStatus status;
    };
    const Case cases[] = {
        {"a FIFO", fifo.path(), O_RDONLY | O_NONBLOCK, kBrindlioNotRegularFile},
        {"a folder", TARN_SOURCE_DIR, O_RDONLY | O_DIRECTORY, kBrindlioNotRegularFile},
        {"a device", "/dev/zero", O_RDONLY, kBrindlioNotRegularFile},
        {"no compound file", text.path(), O_RDONLY, kBrindlioNotCompoundFile},
        {"a file opened for writing only", text.path(), O_WRONLY, kBrindlioReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = open(c.path.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        host::CountingAllocator allocator;
        uint32_t status = kBrindlioOk;
        StorageHandle handle = nullptr;
        EXPECT_TRUE(returnsWithoutAWriter(fifo, [&] { handle = brindlioOpenDocumentFromFile(fd, allocator.block(), &status); }));
        EXPECT_EQ(handle, nullptr);
        if (handle) storageIo().closeDocument(handle);
        EXPECT_EQ(status, static_cast<uint32_t>(c.status)) << brindlioStatusText(status);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_TRUE(descriptorOpen(fd));
        close(fd);
    }
}

TEST(OpenedFile, AHandleThatIsNoOpenFileIsRefused) {
    host::CountingAllocator allocator;
    // A descriptor number that nothing holds, and one that cannot be one.
    const int unused = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(unused, 0);
    close(unused);
    const struct {
        intptr_t file;
        BrindlioStatus status;
    } cases[] = {{-1, kBrindlioBadArgument}, {unused, kBrindlioCannotOpenFile}, {intptr_t{1} << 40, kBrindlioBadArgument}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        uint32_t status = kBrindlioOk;
        EXPECT_EQ(brindlioOpenDocumentFromFile(c.file, allocator.block(), &status), nullptr);
        EXPECT_EQ(status, static_cast<uint32_t>(c.status));
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}
#endif

}  // namespace
}  // namespace tarn::testing
