// SPDX-License-Identifier: MIT
// A context's life as any host may live it: fills, opens and closes on a context whose init
// failed or was never made, and a second init, through the real libraries. None of them may
// crash, convert anything, call the host or the storage library, or leave anything behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tarnwks/entry_points.h"
#include "tests/support/real_libraries_test.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

class ContextLifecycleTest : public RealLibrariesTest {
protected:
    // Every call a host might make after a failed init, each of which must return 6 and touch
    // nothing: not the buffer, not the result words, not the host's allocator, callback or
    // library loader.
    void expectEveryCallRefused(void* context, host::HostEnvironment& env) {
        const uint64_t allocations = env.allocator().allocationCount();
        const uint64_t liveBlocks = env.allocator().liveBlocks();
        const uint64_t callbacks = env.callbackCalls();
        const uint64_t loads = env.libraryLoads();
        std::vector<uint8_t> buffer(kTarnDefaultBufferCapacity, 0xA5);
        uint32_t byteCount = 0xDEADBEEF;
        int32_t percent = -7;
        for (int fill = 0; fill < 3; ++fill) {
            EXPECT_EQ(reader.fillBuffer(context, buffer.data(), &byteCount, &percent, 0), kTarnFailed);
            for (uint32_t mode : {uint32_t{kTarnStoredString}, uint32_t{kTarnFormattedRange}}) {
                EXPECT_EQ(reader.openStream(context, kTarnHeader, mode), kTarnFailed);
                EXPECT_EQ(reader.openStream(context, kTarnFooter, mode), kTarnFailed);
                EXPECT_EQ(reader.fillBuffer(context, buffer.data(), &byteCount, &percent, 0), kTarnFailed);
            }
            EXPECT_EQ(reader.closeStream(context, kTarnHeader), kTarnFailed);
            EXPECT_EQ(reader.closeStream(context, kTarnFooter), kTarnFailed);
        }
        // Values of which the calls ignore still do nothing and succeed.
        EXPECT_EQ(reader.openStream(context, 2, kTarnFormattedRange), kTarnOk);
        EXPECT_EQ(reader.closeStream(context, 7), kTarnOk);
        EXPECT_EQ(byteCount, 0xDEADBEEFu);
        EXPECT_EQ(percent, -7);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; })) << "a refused fill wrote";
        EXPECT_EQ(env.allocator().allocationCount(), allocations);
        EXPECT_EQ(env.allocator().liveBlocks(), liveBlocks);
        EXPECT_EQ(env.callbackCalls(), callbacks);
        EXPECT_EQ(env.libraryLoads(), loads);
    }
};

TEST_F(ContextLifecycleTest, NothingRunsOnAContextWhoseInitFailed) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        std::string streamName;
        uint32_t initResult;
    };
    const std::array<uint32_t, 9> page = {1440, 1440, 1800, 1800, 15840, 12240, 0, 0, 0};
    const Case cases[] = {
        {"no document stream", DocumentBuilder().text("Body"), "Other", kTarnFailed},
        {"not a Works header", DocumentBuilder().text("Body").setU16(0, 0x1234), "MN0", kTarnFailed},
        // Fails at the page setup, after both property tables and the fonts have loaded.
        {"FE06 page setup without a position",
         DocumentBuilder(Variant::FE06).text("Body").charRun(0).paraRun(0, para::word(18, 5)).font(0, "Arial").pageSetup(page).setU32(160, 0),
         "MN0", kTarnFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFile file = c.document.writeCompoundFile(c.streamName);
        void* context = nullptr;
        {
            uint32_t status = 1;
            context = reader.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
            ASSERT_NE(context, nullptr);
            ASSERT_EQ(reader.initDoc(context, 0, 0, file.c_str()), c.initResult);
        }
        expectEveryCallRefused(context, host);
        // A second init on the failed context is refused as well: one document per context.
        EXPECT_EQ(reader.initDoc(context, 0, 0, file.c_str()), kTarnFailed);
        EXPECT_EQ(reader.freeContext(context), 0u);
        EXPECT_EQ(host.allocator().liveBlocks(), 0u);
        EXPECT_EQ(host.liveLibraryHandles(), 0u);
    }
}

// A host that cannot load the storage library (init gives 1), and one that never called init.
TEST_F(ContextLifecycleTest, NothingRunsWithoutTheStorageLibraryOrWithoutInit) {
    const TemporaryFile file = DocumentBuilder().text("Body").writeCompoundFile();
    for (bool callInit : {true, false}) {
        SCOPED_TRACE(callInit ? "the host cannot load the storage library" : "init never called");
        host::HostEnvironment bare;  // provides no library
        uint32_t status = 1;
        void* context = reader.allocateContext(bare.cookie(), bare.callback(), &status, bare.services(), 0);
        ASSERT_NE(context, nullptr);
        if (callInit) { ASSERT_EQ(reader.initDoc(context, 0, 0, file.c_str()), kTarnStorageLibraryNotLoaded); }
        expectEveryCallRefused(context, bare);
        EXPECT_EQ(reader.freeContext(context), 0u);
        EXPECT_EQ(bare.allocator().liveBlocks(), 0u);
        EXPECT_EQ(bare.liveLibraryHandles(), 0u);
    }
}

// A second init on a context that has its document returns 6 and changes nothing: the context
// still converts its own document, and its free gives everything back (checked at tear-down).
TEST_F(ContextLifecycleTest, ASecondInitIsRefusedAndChangesNothing) {
    const char* first = write(DocumentBuilder().text("First\r\n").charRun(0, {.bold = true}).font(0, "Arial"));
    const char* second = write(DocumentBuilder(Variant::FE06).text("Second\r\n").font(0, "Courier").font(1, "Times"));
    const std::vector<uint8_t> expected = convert(first, 0, {OpenMoment::AtEnd}).main;
    host.resetDocumentState();  // the fonts' host ids start again
    ReaderSession s = session(first);
    ASSERT_EQ(s.initResult(), kTarnOk);
    const uint64_t liveBlocks = host.allocator().liveBlocks();
    const uint64_t loads = host.libraryLoads();
    const size_t fonts = host.fonts().size();
    for (const char* path : {second, first}) EXPECT_EQ(reader.initDoc(s.context(), 0, 0, path), kTarnFailed);
    EXPECT_EQ(host.allocator().liveBlocks(), liveBlocks);
    EXPECT_EQ(host.libraryLoads(), loads);
    EXPECT_EQ(host.fonts().size(), fonts);
    EXPECT_EQ(mergeAdjacentText(s.fillToEnd()), expected);
}

}  // namespace
}  // namespace tarn::testing
