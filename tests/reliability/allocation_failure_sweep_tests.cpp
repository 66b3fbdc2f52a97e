// SPDX-License-Identifier: MIT
// Every allocation a whole conversion makes, refused in turn: the host's k-th allocation fails
// for every k up to the number the conversion makes, through the real storage library (which
// allocates from the same host) and the reader. Each run must end with the documented failure
// at the step that met it, and after tarnFreeContext the host holds no block and no handle.
#include <gtest/gtest.h>

#include <map>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "tests/reliability/fault_outcome.h"
#include "testkit/test_documents.h"
#include "tests/support/reader_harness.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

host::ConversionOptions sweepOptions() {
    host::ConversionOptions options;
    options.readObjects = true;
    options.guardBytes = 64;
    return options;
}

void sweepAllocations(const std::vector<TestDocument>& documents) {
    const host::ReaderEntryPoints reader = linkedReaderEntryPoints();
    host::HostEnvironment host;
    std::string error;
    ASSERT_TRUE(host.provideStorageLibraryFile(&error)) << error;
    std::map<uint32_t, int> reasons;  // of the calls of the reader that failed
    for (const TestDocument& document : documents) {
        SCOPED_TRACE(document.name);
        const TemporaryFile file(document.compoundFile, ".wps");
        const uint64_t before = host.allocator().allocationCount();
        const host::Conversion baseline = host::convertDocument(reader, host, file.path(), sweepOptions());
        const uint64_t allocations = host.allocator().allocationCount() - before;
        ASSERT_EQ(baseline.finished(), document.isWorksDocument);
        ASSERT_EQ(host.allocator().liveBlocks(), 0u);
        ASSERT_GT(allocations, 1u) << "the context and the storage library's open allocate at least";

        std::map<FaultOutcome, int> outcomes;
        for (uint64_t k = 1; k <= allocations; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " refused");
            host.allocator().failAllocationNumber(k);
            const host::Conversion faulty = host::convertDocument(reader, host, file.path(), sweepOptions());
            host.allocator().failAllocationNumber(0);
            std::string detail;
            const FaultOutcome outcome = judgeFaultyConversion(faulty, baseline, &detail);
            ++outcomes[outcome];
            EXPECT_NE(outcome, FaultOutcome::Diverged) << detail;
            // A refused allocation is never absorbed silently: some step reports it.
            EXPECT_NE(outcome, FaultOutcome::Unchanged);
            EXPECT_EQ(outcome == FaultOutcome::ContextRefused, k == 1) << "the context is the first allocation";
            // The reader's own blocks say so; a block the storage library was refused shows as
            // the storage call that failed with it.
            if (outcome == FaultOutcome::InitFailed || outcome == FaultOutcome::FillFailed ||
                outcome == FaultOutcome::SubStreamFailed) {
                ++reasons[faulty.failureReason];
                EXPECT_TRUE(faulty.failureReason == kTarnFailureOutOfMemory ||
                            faulty.failureReason == kTarnFailureDocumentNotOpened ||
                            faulty.failureReason == kTarnFailureNoDocumentStream ||
                            faulty.failureReason == kTarnFailureStorageRead)
                    << tarnFailureText(faulty.failureReason);
            }
            ASSERT_EQ(host.allocator().liveBlocks(), 0u) << "blocks left behind";
            ASSERT_EQ(host.allocator().invalidFrees(), 0u);
            ASSERT_EQ(host.liveLibraryHandles(), 0u);
        }
        // A Works document gets past the context to the document itself.
        if (document.isWorksDocument) {
            EXPECT_GT(outcomes[FaultOutcome::InitFailed], 0);
        }
    }
    // The single-byte documents reach the reader's own blocks (their tables), whose refusal it names.
    EXPECT_GT(reasons[kTarnFailureOutOfMemory], 0);
}

TEST(AllocationFailureSweep, BuiltDocuments) { sweepAllocations(builtDocuments()); }

TEST(AllocationFailureSweep, Fixtures) {
    const std::vector<TestDocument> fixtures = fixtureDocuments();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures in " << fixtureDirectory();
    sweepAllocations(fixtures);
}

}  // namespace
}  // namespace tarn::testing
