// SPDX-License-Identifier: MIT
// The capacity rule under fire: at random capacities from the minimum up, with buffers of
// exactly the capacity (which AddressSanitizer fences in the sanitizer build) and with a guard
// pattern after them, no fill writes past its capacity or reports more than it has, and the
// merged output of main text, header and footer is what the default capacity gives. Capacities
// below the minimum are refused without a byte written, and the text goes on unharmed.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "testkit/test_documents.h"
#include "testkit/expected_tokens.h"
#include "testkit/memory_storage.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

class OutputBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        installMemoryStorage(host_);
        for (TestDocument& d : builtDocuments()) documents_.push_back(std::move(d));
        for (TestDocument& d : fixtureDocuments())
            if (d.isWorksDocument) documents_.push_back(std::move(d));
    }
    void TearDown() override {
        EXPECT_EQ(host_.allocator().liveBlocks(), 0u);
        EXPECT_EQ(host_.liveLibraryHandles(), 0u);
    }
    host::Conversion convert(MemoryDocument& document, uint32_t capacity) {
        host::ConversionOptions options;
        options.bufferCapacity = capacity;
        options.guardBytes = 64;
        return host::convertDocument(reader_, host_, static_cast<const void*>(&document), options);
    }

    const host::ReaderEntryPoints reader_ = linkedReaderEntryPoints();
    host::HostEnvironment host_;
    std::vector<TestDocument> documents_;
};

TEST_F(OutputBoundsTest, RandomCapacitiesKeepTheOutputAndTheBounds) {
    std::mt19937 random(20261222);  // fixed: every run tries the same capacities
    std::uniform_int_distribution<uint32_t> capacities(kTarnMinimumBufferCapacity, 3 * kTarnDefaultBufferCapacity);
    for (TestDocument& document : documents_) {
        SCOPED_TRACE(document.name);
        const host::Conversion reference = convert(document.memory, 0);
        ASSERT_TRUE(reference.finished());
        std::vector<uint32_t> tried = {kTarnMinimumBufferCapacity, kTarnMinimumBufferCapacity + 1,
                                       kTarnDefaultBufferCapacity - 1, kTarnDefaultBufferCapacity + 1};
        for (int i = 0; i < 24; ++i) tried.push_back(capacities(random));
        for (uint32_t capacity : tried) {
            SCOPED_TRACE("capacity " + std::to_string(capacity));
            const host::Conversion c = convert(document.memory, capacity);
            ASSERT_TRUE(c.finished());
            EXPECT_FALSE(c.guardOverwritten) << "a fill wrote past its capacity";
            for (const auto* fills : {&c.fills, c.header ? &c.header->fills : nullptr, c.footer ? &c.footer->fills : nullptr}) {
                if (!fills) continue;
                for (const host::FillRecord& fill : *fills) {
                    EXPECT_LE(fill.byteCount, capacity);
                }
            }
            EXPECT_EQ(mergedStreams(c), mergedStreams(reference));
        }
    }
}

// Fills into buffers of exactly the capacity, allocated anew for each fill, the capacity changing
// from fill to fill and now and then below the minimum.
TEST_F(OutputBoundsTest, ExactBuffersAndRefusedCapacitiesBetweenFills) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> capacities(kTarnMinimumBufferCapacity, 2 * kTarnDefaultBufferCapacity);
    constexpr uint8_t kPattern = 0x5A;
    const uint32_t refused[] = {1, 512, kTarnMinimumBufferCapacity - 1};
    for (TestDocument& document : documents_) {
        SCOPED_TRACE(document.name);
        const std::vector<uint8_t> reference = mergedStreams(convert(document.memory, 0)).main;
        host_.resetDocumentState();  // font ids from 1 again, as for the reference
        ReaderSession session(host_, reader_, document.memory);
        ASSERT_EQ(session.initResult(), kTarnOk);
        std::vector<uint8_t> text;
        for (int n = 0; n < 100000; ++n) {
            const uint32_t tooSmall = refused[n % 3];
            std::unique_ptr<uint8_t[]> small(new uint8_t[tooSmall]);
            std::fill(small.get(), small.get() + tooSmall, kPattern);
            uint32_t count = 0;
            int32_t percent = 0;
            ASSERT_EQ(reader_.fillBuffer(session.context(), small.get(), &count, &percent, tooSmall), kTarnFailed);
            ASSERT_TRUE(std::all_of(small.get(), small.get() + tooSmall, [](uint8_t b) { return b == kPattern; }))
                << "a refused fill wrote into the buffer";

            const uint32_t capacity = capacities(random);
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
            ASSERT_EQ(reader_.fillBuffer(session.context(), buffer.get(), &count, &percent, capacity), kTarnOk);
            ASSERT_LE(count, capacity);
            text.insert(text.end(), buffer.get(), buffer.get() + count);
            if (percent >= 100) break;
        }
        EXPECT_EQ(mergeAdjacentText(text), reference);
    }
}

}  // namespace
}  // namespace tarn::testing
