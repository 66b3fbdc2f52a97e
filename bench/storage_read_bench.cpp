// SPDX-License-Identifier: MIT
// The reader's hot path through the storage library: its fill loop seeks before every
// 2,048-byte read of the document stream. Measured on a 10 MB and a 100 MB stream, with the
// chain contiguous (as a writer that writes the stream in one go lays it out) and scattered
// (every sector a jump), and reported per byte: a cost per byte that stays the same from 10 MB
// to 100 MB shows that seeking does not grow with the stream.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/loaded_storage_library.h"
#include "bench/single_stream_file.h"
#include "host/counting_allocator.h"
#include "tarnwks/storage_io.h"

namespace tarn::bench {
namespace {

constexpr uint32_t kReadSize = 2048;

// The benchmark files, written once per run into the temporary folder and removed at exit.
class BenchFiles {
public:
    ~BenchFiles() {
        for (const auto& [key, path] : paths_) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
    const std::string& file(uint64_t megabytes, ChainLayout layout) {
        const auto key = std::make_pair(megabytes, layout);
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("tarn-bench-" + std::to_string(megabytes) + "mb-" +
                                   (layout == ChainLayout::Contiguous ? "contiguous" : "scattered") + ".cfb"))
                                     .string();
        writeSingleStreamFile(path, megabytes << 20, layout);
        return paths_.emplace(key, path).first->second;
    }

private:
    std::map<std::pair<uint64_t, ChainLayout>, std::string> paths_;
};

BenchFiles& benchFiles() {
    static BenchFiles files;
    return files;
}

ChainLayout layoutOf(const benchmark::State& state) {
    return state.range(1) == 0 ? ChainLayout::Contiguous : ChainLayout::Scattered;
}

void reportPerByte(benchmark::State& state, uint64_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(bytesPerIteration * state.iterations()));
    // Seconds per byte: printed as e.g. "0.3n", nanoseconds per byte.
    state.counters["time_per_byte"] = benchmark::Counter(static_cast<double>(bytesPerIteration),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// The whole stream, the reader's way. The document is opened and the stream selected once:
// that is done once per document, not per read.
void BM_ReadWithSeekBeforeEvery2048Bytes(benchmark::State& state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0)) << 20;
    const std::string& path = benchFiles().file(static_cast<uint64_t>(state.range(0)), layoutOf(state));
    const StorageIo& io = loadedStorageIo();
    host::CountingAllocator allocator;
    StorageHandle document = io.openDocument(path.c_str(), allocator.block());
    if (!document || !io.selectStream(document, "MN0")) {
        state.SkipWithError("cannot open the benchmark file");
        return;
    }
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state) {
        uint64_t checksum = 0;
        for (uint64_t at = 0; at < size; at += kReadSize) {
            if (io.seek(document, static_cast<uint32_t>(at), kSeekFromStart) != at ||
                io.read(document, buffer.data(), kReadSize) != kReadSize) {
                state.SkipWithError("seek or read failed");
                break;
            }
            checksum += buffer[at % kReadSize];
        }
        benchmark::DoNotOptimize(checksum);
    }
    // One look at the bytes outside the timing: the reads must give the stream.
    io.seek(document, static_cast<uint32_t>(size - kReadSize), kSeekFromStart);
    io.read(document, buffer.data(), kReadSize);
    if (buffer[kReadSize - 1] != streamByte(size - 1)) state.SkipWithError("read the wrong bytes");
    io.closeDocument(document);
    reportPerByte(state, size);
}

// Opening the document and selecting the stream: the FAT read and classified, the directory
// linked, and the stream's sector index built (linear in the file).
void BM_OpenAndSelect(benchmark::State& state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0)) << 20;
    const std::string& path = benchFiles().file(static_cast<uint64_t>(state.range(0)), layoutOf(state));
    const StorageIo& io = loadedStorageIo();
    host::CountingAllocator allocator;
    for (auto _ : state) {
        StorageHandle document = io.openDocument(path.c_str(), allocator.block());
        if (!document || !io.selectStream(document, "MN0")) {
            state.SkipWithError("cannot open the benchmark file");
            break;
        }
        io.closeDocument(document);
    }
    reportPerByte(state, size);
}

void sizesAndLayouts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"MB", "scattered"});
    for (int64_t megabytes : {10, 100})
        for (int64_t scattered : {0, 1}) benchmark->Args({megabytes, scattered});
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadWithSeekBeforeEvery2048Bytes)->Apply(sizesAndLayouts);
BENCHMARK(BM_OpenAndSelect)->Apply(sizesAndLayouts);

}  // namespace
}  // namespace tarn::bench

BENCHMARK_MAIN();
