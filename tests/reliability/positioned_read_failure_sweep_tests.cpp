// SPDX-License-Identifier: MIT
// Every positioned read of the real storage library, the one system call it reads documents
// with, gone wrong in turn: for each k the k-th read fails and so does every read after it (the
// disk went away), only the k-th read fails, or the k-th read gives half of what it was asked
// for. The library is libbrindlio loaded from its file, as the host loads it, with its reads
// replaced through the test-only open of storage/read_seam.h. Two sweeps:
//   - opening a compound file and reading every stream of it, through the document handle in
//     the reader's 2,048-byte reads and through a second handle in short ones;
//   - whole conversions through the real reader, the library under it.
// A failed read must come out as the library's read error (a failing operation whose status is
// kBrindlioReadError, then the reader's documented failure at the step that met it), never as
// success with other bytes or as another error. A short read is no failure at all: everything
// reads as without it. The only failure that may go unseen is that of a read window's fill,
// which the window makes again directly. Every run ends with no host block, library handle or
// storage handle left and the file closed.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#  include <fcntl.h>
#endif

#include "host/host_environment.h"
#include "host/library_loader.h"
#include "host/reader_driver.h"
#include "host/storage_library.h"
#include "storage/read_seam.h"
#include "tests/reliability/fault_outcome.h"
#include "testkit/test_documents.h"
#include "testkit/compound_file_writer.h"
#include "tests/support/reader_harness.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

enum class ReadFault { FailFromHere, FailOnlyThis, ShortThis };

struct ReadFaultCase {
    const char* name;
    const char* slug;  // the test's name
    ReadFault fault;
};

void PrintTo(const ReadFaultCase& c, std::ostream* out) { *out << c.name; }

const ReadFaultCase kReadFaults[] = {
    {"every read from the k-th on fails", "FailingFromTheKth", ReadFault::FailFromHere},
    {"only the k-th read fails", "FailingOnlyTheKth", ReadFault::FailOnlyThis},
    {"the k-th read gives half", "ShortKth", ReadFault::ShortThis},
};

// The library as the host loads it, with its two test-only functions.
struct SeamedLibrary {
    std::unique_ptr<host::StorageLibrary> storage;
    std::unique_ptr<host::LoadedLibrary> module;
    BrindlioOpenDocumentWithPositionedReadFn openWithReads = nullptr;
    BrindlioPositionedReadFn platformRead = nullptr;
    BrindlioLastStatusFn lastStatus = nullptr;
    std::string error;
};

const SeamedLibrary& seamedLibrary() {
    static const SeamedLibrary* const library = [] {
        auto* loaded = new SeamedLibrary;
        loaded->storage = host::StorageLibrary::load(&loaded->error);
        if (loaded->storage)
            loaded->module = host::LoadedLibrary::open(loaded->storage->path(), host::storageLibraryOrdinals(), &loaded->error);
        if (loaded->module) {
            loaded->openWithReads = reinterpret_cast<BrindlioOpenDocumentWithPositionedReadFn>(
                loaded->module->entryByName("brindlioOpenDocumentWithPositionedRead"));
            loaded->platformRead = reinterpret_cast<BrindlioPositionedReadFn>(
                loaded->module->entryByName("brindlioPlatformPositionedRead"));
            loaded->lastStatus = reinterpret_cast<BrindlioLastStatusFn>(loaded->module->entryByName("brindlioLastStatus"));
            if (!loaded->openWithReads || !loaded->platformRead || !loaded->lastStatus)
                loaded->error = loaded->storage->path() + " lacks the test-only open of storage/read_seam.h";
        }
        return loaded;
    }();
    return *library;
}

// One run: the fault, and what the library's reads and operations met.
struct ReadLog {
    struct Read {
        uint64_t offset;
        uint32_t count;
    };
    ReadFault fault = ReadFault::FailFromHere;
    uint64_t number = 0;  // the read that goes wrong (1-based); 0: none
    std::vector<Read> reads;
    std::set<intptr_t> files;
    // The status of every storage operation that failed (an open, a read).
    std::vector<uint32_t> failures;
};

uint32_t faultyRead(void* context, intptr_t file, uint64_t offset, void* buffer, uint32_t count) {
    auto* log = static_cast<ReadLog*>(context);
    log->reads.push_back({offset, count});
    log->files.insert(file);
    const uint64_t k = log->reads.size();
    if (log->number != 0) {
        if (log->fault == ReadFault::FailFromHere && k >= log->number) return 0;
        if (log->fault == ReadFault::FailOnlyThis && k == log->number) return 0;
        if (log->fault == ReadFault::ShortThis && k == log->number && count > 1) count /= 2;
    }
    return seamedLibrary().platformRead(nullptr, file, offset, buffer, count);
}

// Whether the failure of read number k (1-based) was that of a window's fill which the window
// then made again as the direct read that follows: a whole window of 4 KiB (or the file's
// tail) at an aligned offset, and next a read below a sector inside it.
bool windowFillMadeAgain(const ReadLog& log, uint64_t k) {
    if (k == 0 || k >= log.reads.size()) return false;
    const ReadLog::Read& fill = log.reads[k - 1];
    const ReadLog::Read& direct = log.reads[k];
    return fill.offset % 4096 == 0 && fill.count <= 4096 && direct.count < 512 && direct.offset >= fill.offset &&
           direct.offset + direct.count <= fill.offset + fill.count;
}

// The reads a run made, offset+count, for messages.
std::string describe(const ReadLog& log) {
    std::string text;
    for (const ReadLog::Read& read : log.reads) text += " " + std::to_string(read.offset) + "+" + std::to_string(read.count);
    return text;
}

// Every file the library read through the log has been closed again.
void expectFilesClosed(const ReadLog& log) {
#if !defined(_WIN32)
    for (intptr_t file : log.files) EXPECT_EQ(::fcntl(static_cast<int>(file), F_GETFD), -1) << "file " << file << " left open";
#else
    (void)log;
#endif
}

class PositionedReadSweep : public ::testing::TestWithParam<ReadFaultCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(seamedLibrary().openWithReads) << seamedLibrary().error;
    }

    // Calls `run` once for every read the baseline made, with a log that makes that read go
    // wrong; stops after the first k that broke something, which tells enough.
    template <class Run>
    void forEveryRead(const ReadLog& baseline, Run run) {
        for (uint64_t k = 1; k <= baseline.reads.size(); ++k) {
            SCOPED_TRACE(std::string(GetParam().name) + ", k = " + std::to_string(k) + " of " +
                         std::to_string(baseline.reads.size()));
            ReadLog log;
            log.fault = GetParam().fault;
            log.number = k;
            run(log);
            if (::testing::Test::HasFailure()) return;
        }
    }

    // The checks every faulty run ends with, given whether it went exactly as without the
    // fault. True when the fault was a failed window's fill that the window made again.
    bool judge(const ReadLog& log, const ReadLog& baseline, bool unchanged) {
        for (uint32_t status : log.failures)
            EXPECT_EQ(status, kBrindlioReadError) << "a failed read came out as: " << brindlioStatusText(status);
        expectFilesClosed(log);
        switch (GetParam().fault) {
            case ReadFault::FailFromHere:
                EXPECT_FALSE(log.failures.empty()) << "no operation failed";
                EXPECT_FALSE(unchanged) << "a failure went unnoticed";
                return false;
            case ReadFault::FailOnlyThis:
                if (!log.failures.empty()) {
                    EXPECT_FALSE(unchanged) << "a failure went unnoticed";
                    return false;
                }
                EXPECT_TRUE(unchanged);
                EXPECT_TRUE(windowFillMadeAgain(log, log.number))
                    << "a failed read that was no window's fill went unnoticed:" << describe(log);
                return true;
            case ReadFault::ShortThis:
                EXPECT_TRUE(log.failures.empty()) << "a short read failed an operation";
                EXPECT_TRUE(unchanged) << "a short read changed what was read";
                if (log.reads[log.number - 1].count > 1) {
                    EXPECT_EQ(log.reads.size(), baseline.reads.size() + 1) << "the rest of the short read was not asked for";
                }
                return false;
        }
        return false;
    }
};

// ---- Opening a compound file and reading every stream ----------------------------------------

// What one open and read of every stream produced, up to the first failure.
struct StreamReading {
    std::vector<std::vector<uint8_t>> reads;  // the bytes of every successful read, in order
    bool failed = false;
    bool operator==(const StreamReading& other) const { return reads == other.reads && failed == other.failed; }
};

class StreamReadSweep : public PositionedReadSweep {
protected:
    StreamReading readEveryStream(const TemporaryFile& file, ReadLog& log) {
        const SeamedLibrary& library = seamedLibrary();
        const StorageIo& io = library.storage->io();
        host::CountingAllocator allocator;
        StreamReading reading;
        uint32_t status = kBrindlioOk;
        StorageHandle document = library.openWithReads(file.c_str(), allocator.block(), &status, &faultyRead, &log);
        if (!document) {
            log.failures.push_back(status);
            reading.failed = true;
        } else {
            std::vector<host::StorageStreamEntry> streams;
            std::string error;
            EXPECT_TRUE(library.storage->listStreams(document, &streams, &error)) << error;
            StorageHandle second = io.openSecondHandle(document);
            EXPECT_NE(second, nullptr);
            // The reader's long reads on the document handle, then short ones, which the
            // window serves, on the second handle.
            for (const auto& [handle, piece] : {std::pair{document, 2048u}, std::pair{second, 100u}}) {
                for (const host::StorageStreamEntry& stream : streams) {
                    if (reading.failed || !handle) break;
                    EXPECT_TRUE(library.storage->selectStreamByEntry(handle, stream.entryId));
                    for (uint64_t at = 0; at < stream.size && !reading.failed; at += piece) {
                        std::vector<uint8_t> bytes(piece);
                        const uint32_t got = io.read(handle, bytes.data(), piece);
                        if (got == kStorageIoFailure) {
                            log.failures.push_back(library.lastStatus(handle));
                            reading.failed = true;
                        } else {
                            bytes.resize(got);
                            reading.reads.push_back(std::move(bytes));
                        }
                    }
                }
            }
            if (second) {
                EXPECT_EQ(io.closeSecondHandle(second), 1u);
            }
            io.closeDocument(document);
        }
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "host blocks left behind";
        EXPECT_EQ(allocator.invalidFrees(), 0u);
        return reading;
    }

    void sweep(const char* name, const CompoundFileWriter& writer) {
        SCOPED_TRACE(name);
        const TemporaryFile file = writer.writeToTemporaryFile();
        ReadLog baseline;
        const StreamReading clean = readEveryStream(file, baseline);
        ASSERT_FALSE(clean.failed);
        ASSERT_TRUE(baseline.failures.empty());
        forEveryRead(baseline, [&](ReadLog& log) {
            const StreamReading faulty = readEveryStream(file, log);
            // Everything read before the failure is what was read without it.
            EXPECT_LE(faulty.reads.size(), clean.reads.size());
            for (size_t i = 0; i < faulty.reads.size() && i < clean.reads.size(); ++i)
                ASSERT_EQ(faulty.reads[i], clean.reads[i]) << "read " << i << " gave other bytes";
            windowFillsMadeAgain_ += judge(log, baseline, faulty == clean);
        });
    }

    uint64_t windowFillsMadeAgain_ = 0;
};

std::vector<uint8_t> bytesOf(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + seed * 17 + (i >> 8));
    return bytes;
}

// The library reads a file's first 64 KiB with one read at open and serves what lies there from
// that copy; the stream written first puts the others behind it, where their reads go through
// the read windows.
CompoundFileWriter sampleFile(CompoundFileOptions options) {
    CompoundFileWriter writer(options);
    writer.addStream("Front", bytesOf(64 * 1024 + 512, 6))
        .addStream("MN0", bytesOf(9000, 1))
        .addStream("Small", bytesOf(700, 2))
        .addStream("Tiny", bytesOf(65, 3))
        .addStream("ObjectPool/_7/CONTENTS", bytesOf(5000, 4))
        .addStream("ObjectPool/_7/Ole", bytesOf(300, 5));
    return writer;
}

TEST_P(StreamReadSweep, VersionThreeWithChainsThatJump) {
    sweep("version 3, chains that jump", sampleFile({.majorVersion = 3, .interleaveChains = true}));
    if (GetParam().fault == ReadFault::FailOnlyThis) {
        EXPECT_GT(windowFillsMadeAgain_, 0u) << "no window's fill was failed, so its fallback was not met";
    }
}

TEST_P(StreamReadSweep, VersionFour) { sweep("version 4", sampleFile({.majorVersion = 4})); }

// More FAT sectors than the header lists: the open reads a DIFAT sector too.
TEST_P(StreamReadSweep, VersionThreeWithADifat) {
    sweep("version 3 with a DIFAT", sampleFile({.majorVersion = 3, .minimumFatSectors = 110}));
}

INSTANTIATE_TEST_SUITE_P(EveryRead, StreamReadSweep, ::testing::ValuesIn(kReadFaults),
                         [](const ::testing::TestParamInfo<ReadFaultCase>& info) { return info.param.slug; });

// ---- Whole conversions -----------------------------------------------------------------------

// The run in progress, for the storage slots below: the reader calls them with nothing of ours
// but the document source. One conversion at a time, on the test's thread.
ReadLog* activeLog = nullptr;

StorageHandle TARN_STDCALL openThroughSeam(const void* source, HostAllocator* allocator) {
    uint32_t status = kBrindlioOk;
    StorageHandle document = seamedLibrary().openWithReads(static_cast<const char*>(source), allocator, &status,
                                                           &faultyRead, activeLog);
    if (!document) activeLog->failures.push_back(status);
    return document;
}

uint32_t TARN_STDCALL readNotingFailures(StorageHandle handle, void* buffer, uint32_t count) {
    const uint32_t got = seamedLibrary().storage->io().read(handle, buffer, count);
    if (got == kStorageIoFailure) activeLog->failures.push_back(seamedLibrary().lastStatus(handle));
    return got;
}

// Entry 26 as the reader finds it: the library's own table, with the open made through the
// seam and the reads watched. Only these two slots read the file.
uint32_t TARN_STDCALL fillSeamedStorageIo(StorageIo* table) {
    *table = seamedLibrary().storage->io();
    table->openDocument = &openThroughSeam;
    table->read = &readNotingFailures;
    return 1;
}

class ConversionReadSweep : public PositionedReadSweep {
protected:
    host::Conversion convert(const TemporaryFile& file, ReadLog& log, bool readObjects) {
        host::HostEnvironment host;
        host.provideLibrary("brindlio.dll", [](uint32_t number) -> void* {
            return number == kStorageEntryNumber ? reinterpret_cast<void*>(&fillSeamedStorageIo) : nullptr;
        });
        host::ConversionOptions options;
        options.readObjects = readObjects;
        options.guardBytes = 64;
        activeLog = &log;
        host::Conversion conversion = host::convertDocument(reader_, host, file.path(), options);
        activeLog = nullptr;
        EXPECT_EQ(host.allocator().liveBlocks(), 0u) << "host blocks left behind";
        EXPECT_EQ(host.allocator().invalidFrees(), 0u);
        EXPECT_EQ(host.liveLibraryHandles(), 0u) << "library handles left behind";
        return conversion;
    }

    // Without the objects every failure must show; with them a failure may go unnoticed, as
    // in the sweep through the in-memory storage: the host reads an object on after a short
    // count, and an in-stream object's failed read looks like its end.
    void sweep(const std::vector<TestDocument>& documents, bool relaidOut) {
        for (bool readObjects : {false, true}) {
            SCOPED_TRACE(readObjects ? "objects read" : "objects not read");
            for (const TestDocument& document : documents) {
                if (!document.isWorksDocument) continue;
                SCOPED_TRACE(document.name);
                sweep(document.compoundFile, readObjects);
                if (!relaidOut) continue;
                // The same streams in chains that jump, with 512- and 4,096-byte sectors: more
                // reads, of mini sectors and sectors apart, and windows that hold less.
                for (int version : {3, 4}) {
                    SCOPED_TRACE("relaid out in version " + std::to_string(version) + " with chains that jump");
                    CompoundFileWriter writer({.majorVersion = version, .interleaveChains = true});
                    for (const auto& [path, bytes] : document.memory.streams) writer.addStream(path, bytes);
                    sweep(writer.build(), readObjects);
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }

    void sweep(const std::vector<uint8_t>& compoundFile, bool readObjects) {
        const TemporaryFile file(compoundFile, ".wps");
        ReadLog baseline;
        const host::Conversion clean = convert(file, baseline, readObjects);
        ASSERT_TRUE(clean.finished());
        ASSERT_TRUE(baseline.failures.empty());
        forEveryRead(baseline, [&](ReadLog& log) {
            std::string detail;
            const FaultOutcome outcome = judgeFaultyConversion(convert(file, log, readObjects), clean, &detail);
            EXPECT_NE(outcome, FaultOutcome::Diverged) << detail;
            EXPECT_NE(outcome, FaultOutcome::ContextRefused);
            const bool unchanged = outcome == FaultOutcome::Unchanged;
            if (readObjects && GetParam().fault != ReadFault::ShortThis) {
                // A failure the host read past is allowed to leave the conversion unchanged.
                for (uint32_t status : log.failures) EXPECT_EQ(status, kBrindlioReadError);
                if (GetParam().fault == ReadFault::FailFromHere) {
                    EXPECT_FALSE(log.failures.empty()) << "no operation failed";
                }
                expectFilesClosed(log);
            } else {
                judge(log, baseline, unchanged);
            }
        });
    }

    const host::ReaderEntryPoints reader_ = linkedReaderEntryPoints();
};

TEST_P(ConversionReadSweep, BuiltDocuments) { sweep(builtDocuments(), true); }

TEST_P(ConversionReadSweep, Fixtures) {
    const std::vector<TestDocument> fixtures = fixtureDocuments();
    if (fixtures.empty()) GTEST_SKIP() << "no fixtures in " << fixtureDirectory();
    sweep(fixtures, false);
}

INSTANTIATE_TEST_SUITE_P(EveryRead, ConversionReadSweep, ::testing::ValuesIn(kReadFaults),
                         [](const ::testing::TestParamInfo<ReadFaultCase>& info) { return info.param.slug; });

}  // namespace
}  // namespace tarn::testing
