// SPDX-License-Identifier: MIT
// Every storage operation a whole conversion makes, failed in turn: the k-th seek fails, the
// k-th read fails, the k-th read comes back one byte short, for every k up to the number the
// conversion makes, through the in-memory storage double. Each run must end with the documented
// failure at the step that met it, with no host block, library handle or storage handle left
// after tarnFreeContext.
#include <gtest/gtest.h>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "tests/reliability/fault_outcome.h"
#include "testkit/test_documents.h"
#include "testkit/memory_storage.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

struct StorageFault {
    const char* name;
    uint64_t MemoryDocument::*number;  // the field that makes the k-th call fail
    uint64_t MemoryDocument::*count;   // the calls of that operation in a conversion
    uint32_t reason;                   // what tarnLastFailure says when the reader's call fails
};

void PrintTo(const StorageFault& fault, std::ostream* out) { *out << fault.name; }

const StorageFault kFaults[] = {
    {"failing seek", &MemoryDocument::failSeekNumber, &MemoryDocument::seeks, kTarnFailureStorageSeek},
    {"failing read", &MemoryDocument::failReadNumber, &MemoryDocument::reads, kTarnFailureStorageRead},
    {"short read", &MemoryDocument::shortReadNumber, &MemoryDocument::reads, kTarnFailureStreamTooShort},
};

class StorageFailureSweep : public ::testing::TestWithParam<StorageFault> {
protected:
    host::Conversion convert(MemoryDocument& document, bool readObjects) {
        host::HostEnvironment host;
        installMemoryStorage(host);
        host::ConversionOptions options;
        options.readObjects = readObjects;
        options.guardBytes = 64;
        host::Conversion conversion = host::convertDocument(reader_, host, static_cast<const void*>(&document), options);
        EXPECT_EQ(host.allocator().liveBlocks(), 0u) << "host blocks left behind";
        EXPECT_EQ(host.allocator().invalidFrees(), 0u);
        EXPECT_EQ(host.liveLibraryHandles(), 0u) << "library handles left behind";
        EXPECT_EQ(document.liveHandles, 0u) << "storage handles left open";
        return conversion;
    }

    // Without the objects, every fault must show: the reader reads nothing it does not need.
    // With them, a fault may go unnoticed: the host reads an object on after a short count, and
    // an in-stream object's read gives 0, the end, when its seek fails, which its last read at
    // the end of the data gives anyway.
    void sweep(const std::vector<TestDocument>& documents) {
        for (bool readObjects : {false, true}) {
            SCOPED_TRACE(readObjects ? "objects read" : "objects not read");
            sweep(documents, readObjects);
        }
    }

    void sweep(const std::vector<TestDocument>& documents, bool readObjects) {
        const StorageFault& fault = GetParam();
        for (const TestDocument& document : documents) {
            if (!document.isWorksDocument) continue;
            SCOPED_TRACE(document.name);
            MemoryDocument clean = document.memory;
            const host::Conversion baseline = convert(clean, readObjects);
            ASSERT_TRUE(baseline.finished());
            const uint64_t calls = clean.*fault.count;
            ASSERT_GT(calls, 0u);
            for (uint64_t k = 1; k <= calls; ++k) {
                SCOPED_TRACE(std::string(fault.name) + " " + std::to_string(k) + " of " + std::to_string(calls));
                MemoryDocument faulty = document.memory;
                faulty.*fault.number = k;
                std::string detail;
                const host::Conversion conversion = convert(faulty, readObjects);
                const FaultOutcome outcome = judgeFaultyConversion(conversion, baseline, &detail);
                EXPECT_NE(outcome, FaultOutcome::Diverged) << detail;
                // The reason is the fault itself, wherever it met the reader (a table's load, a
                // page's, a fill's block): the place that met it said so first.
                if (outcome == FaultOutcome::InitFailed || outcome == FaultOutcome::FillFailed ||
                    outcome == FaultOutcome::SubStreamFailed)
                    EXPECT_EQ(conversion.failureReason, fault.reason) << tarnFailureText(conversion.failureReason);
                EXPECT_NE(outcome, FaultOutcome::ContextRefused);
                if (!readObjects) {
                    EXPECT_NE(outcome, FaultOutcome::Unchanged) << "a failure went unnoticed";
                }
                if (::testing::Test::HasFailure()) return;  // one broken k tells enough
            }
        }
    }

    const host::ReaderEntryPoints reader_ = linkedReaderEntryPoints();
};

TEST_P(StorageFailureSweep, BuiltDocuments) { sweep(builtDocuments()); }

TEST_P(StorageFailureSweep, Fixtures) {
    const std::vector<TestDocument> fixtures = fixtureDocuments();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures in " << fixtureDirectory();
    sweep(fixtures);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, StorageFailureSweep, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<StorageFault>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace tarn::testing
