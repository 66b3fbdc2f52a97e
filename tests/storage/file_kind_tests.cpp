// SPDX-License-Identifier: MIT
// What the library opens: regular files only. A folder, a FIFO or a device is refused with its
// own status and text, at once: a FIFO opened for reading would wait for a writer forever.
#include <gtest/gtest.h>

#include <sstream>

#include "tool/cfb_command.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

#if !defined(_WIN32)
TEST(FileKinds, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    const TemporaryFifo fifo;
    const std::string kinds[] = {fifo.path(), TARN_SOURCE_DIR, "/dev/null", "/dev/zero"};
    for (const std::string& path : kinds) {
        SCOPED_TRACE(path);
        host::CountingAllocator allocator;
        uint32_t status = kBrindlioOk;
        StorageHandle handle = nullptr;
        EXPECT_TRUE(returnsWithoutAWriter(fifo, [&] {
            handle = brindlioOpenDocumentWithStatus(path.c_str(), allocator.block(), &status);
        })) << "the open waited";
        EXPECT_EQ(handle, nullptr);
        if (handle) storageIo().closeDocument(handle);
        EXPECT_EQ(status, static_cast<uint32_t>(kBrindlioNotRegularFile)) << brindlioStatusText(status);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
    EXPECT_STREQ(brindlioStatusText(kBrindlioNotRegularFile), "not a regular file");
}

// The tool reports it as it reports every file it cannot read: one line, exit code 1.
TEST(FileKinds, TarnCfbSaysAFifoIsNoRegularFile) {
    const TemporaryFifo fifo;
    for (const char* command : {"ls", "cat"}) {
        SCOPED_TRACE(command);
        std::ostringstream out, err;
        int code = -1;
        std::vector<std::string> args = {command, fifo.path()};
        if (std::string(command) == "cat") args.push_back("MN0");
        EXPECT_TRUE(returnsWithoutAWriter(fifo, [&] { code = tool::runCfbCommand(args, out, err); }))
            << "tarn cfb waited on the FIFO";
        EXPECT_EQ(code, 1);
        EXPECT_EQ(err.str(), "tarn: " + fifo.path() + ": not a regular file\n");
        EXPECT_EQ(out.str(), "");
    }
}
#endif

}  // namespace
}  // namespace tarn::testing
