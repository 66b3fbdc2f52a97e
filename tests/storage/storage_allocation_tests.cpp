// SPDX-License-Identifier: MIT
// The library's memory comes from the host's allocator only, and all of it goes back: after a
// full session, and after every session in which the host refuses one allocation, whichever.
#include <gtest/gtest.h>

#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

// What a session did: how far it got, and whether what it read was right.
struct Session {
    bool completed = false;  // every step succeeded
    bool readWrongBytes = false;
};

// Everything the reader and tarn do with a document, one step after the other, stopping at the
// first failure and closing what is open: open, select the document stream and read it the
// reader's way, a second handle with a small stream below storages (the mini stream's index
// is built then), the listing, releases and closes.
Session runSession(const std::string& path, HostAllocator* allocator, const std::vector<uint8_t>& main,
                   const std::vector<uint8_t>& nested) {
    const StorageIo& io = storageIo();
    Session session;
    StorageHandle document = io.openDocument(path.c_str(), allocator);
    if (!document) return session;
    StorageHandle second = nullptr;
    std::vector<uint8_t> bytes(nested.size());
    auto countStreams = [](void* context, const BrindlioStreamInfo*) -> uint32_t {
        ++*static_cast<int*>(context);
        return 1;
    };
    int streams = 0;
    bool ok = io.selectStream(document, "MN0") != 0;
    if (ok) {
        ok = io.seek(document, 0, kSeekFromStart) == 0 &&
             io.read(document, bytes.data(), 200) == 200;
        session.readWrongBytes |= ok && !std::equal(bytes.begin(), bytes.begin() + 200, main.begin());
    }
    if (ok) ok = (second = io.openSecondHandle(document)) != nullptr;
    if (ok) ok = io.openNamedStream(second, "Objects/_1/Data", kStorageNamedStreamMode) == static_cast<int32_t>(nested.size());
    if (ok) {
        ok = io.read(second, bytes.data(), static_cast<uint32_t>(bytes.size())) == nested.size();
        session.readWrongBytes |= ok && bytes != nested;
    }
    if (ok) ok = brindlioEnumerateStreams(document, countStreams, &streams) != 0 && streams == 3;
    if (ok) ok = io.releaseStream(second, "Objects/_1/Data") != 0 && io.releaseStream(document, "MN0") != 0;
    if (second && !io.closeSecondHandle(second)) ok = false;
    io.closeDocument(document);
    session.completed = ok;
    return session;
}

struct AllocationCase {
    const char* name;
    CompoundFileOptions options;
};

class StorageAllocationTest : public ::testing::TestWithParam<AllocationCase> {
protected:
    void SetUp() override {
        file_ = std::make_unique<TemporaryFile>(CompoundFileWriter(GetParam().options)
                                                    .addStream("MN0", main_)
                                                    .addStream("Other", patternedBytes(100, 8))
                                                    .addStream("Objects/_1/Data", nested_)
                                                    .writeToTemporaryFile());
    }
    std::vector<uint8_t> main_ = patternedBytes(6000, 7);
    std::vector<uint8_t> nested_ = patternedBytes(700, 9);
    std::unique_ptr<TemporaryFile> file_;
};

TEST_P(StorageAllocationTest, ASessionGivesBackEveryBlock) {
    host::CountingAllocator allocator;
    const Session session = runSession(file_->path(), allocator.block(), main_, nested_);
    EXPECT_TRUE(session.completed);
    EXPECT_FALSE(session.readWrongBytes);
    EXPECT_GT(allocator.allocationCount(), 0u) << "the library allocates from the host";
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.invalidFrees(), 0u);
}

// The k-th allocation refused, for every k the session makes: the step that needed it fails,
// nothing wrong is read, and nothing stays allocated.
TEST_P(StorageAllocationTest, EveryRefusedAllocationFailsCleanly) {
    uint64_t needed = 0;
    {
        host::CountingAllocator allocator;
        ASSERT_TRUE(runSession(file_->path(), allocator.block(), main_, nested_).completed);
        needed = allocator.allocationCount();
    }
    for (uint64_t k = 1; k <= needed; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(needed) + " refused");
        host::CountingAllocator allocator;
        allocator.failAllocationNumber(k);
        const Session session = runSession(file_->path(), allocator.block(), main_, nested_);
        EXPECT_FALSE(session.completed) << "a refused allocation went unnoticed";
        EXPECT_FALSE(session.readWrongBytes);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.invalidFrees(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StorageAllocationTest,
                         ::testing::Values(AllocationCase{"Version3", {.majorVersion = 3}},
                                           AllocationCase{"Version4", {.majorVersion = 4}},
                                           AllocationCase{"Version3WithDifat", {.majorVersion = 3, .minimumFatSectors = 120}},
                                           AllocationCase{"Interleaved", {.majorVersion = 3, .interleaveChains = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarn::testing
