// SPDX-License-Identifier: MIT
// The reader's speed against the floor that merely reading its text sets, for every kind of
// document at every size (bench_documents.h), measured side by side in one run:
//
//   convert/KIND/SIZE  the whole calling order through the real libraries: a context, the
//                      document opened, fills into one reused buffer until 100 percent, the
//                      context freed. The buffer's bytes are not copied anywhere: what a host
//                      does with them is the host's cost, not the reader's.
//   floor/KIND/SIZE    the same stream opened through the same storage library and its text
//                      read the way the reader reads it (a seek, a 2,048-byte read and a tell
//                      per block, from the same start), each block copied out once.
//
// Both report time_per_byte of text; bench/run prints their ratio, and the ratio of the time
// per byte at the largest size to that at 1 MiB. The conversion also reports the fills, the
// bytes written, and the calls of the host's allocator made while the fills ran (only the
// tab-stop blocks of paragraph pages may take any).
//
// TARN_BENCH_DOCUMENTS names the folder of documents bench/run wrote for all of its
// measurements; without it the documents go into a folder of our own, removed at exit.
// TARN_BENCH_LARGEST_MIB leaves out the sizes above it, for a quick look.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/loaded_storage_library.h"
#include "bench/bench_documents.h"
#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "host/token_stream.h"
#include "tarnwks/entry_points.h"
#include "tarnwks/storage_io.h"

namespace tarn::bench {
namespace {

constexpr uint32_t kBlockSize = 2048;

class DocumentFolder {
public:
    DocumentFolder() {
        if (const char* given = std::getenv("TARN_BENCH_DOCUMENTS"); given && *given) {
            folder_ = given;
            std::filesystem::create_directories(folder_);
        } else {
            folder_ = (std::filesystem::temp_directory_path() / ("tarn-bench-documents-" + std::to_string(::getpid()))).string();
            std::filesystem::create_directories(folder_);
            owned_ = true;
        }
    }
    ~DocumentFolder() {
        std::error_code ec;
        if (owned_) std::filesystem::remove_all(folder_, ec);
    }
    const BenchDocument& document(DocumentKind kind, uint64_t textBytes) {
        const auto key = std::make_pair(kind, textBytes);
        auto found = documents_.find(key);
        if (found == documents_.end()) found = documents_.emplace(key, writeBenchDocument(folder_, kind, textBytes)).first;
        return found->second;
    }

private:
    std::string folder_;
    bool owned_ = false;
    std::map<std::pair<DocumentKind, uint64_t>, BenchDocument> documents_;
};

DocumentFolder& documentFolder() {
    static DocumentFolder folder;
    return folder;
}

// The reader and a host for it, loaded once for the whole run, as a host process would.
struct ReaderUnderTest {
    std::unique_ptr<host::ReaderLibrary> library;
    host::HostEnvironment host;
    ReaderInterface table{};

    static ReaderUnderTest& instance() {
        static ReaderUnderTest reader;
        return reader;
    }

private:
    ReaderUnderTest() {
        std::string error;
        library = host::ReaderLibrary::load(&error);
        if (!library || !host.provideStorageLibraryFile(&error)) throw std::runtime_error(error);
        library->entryPoints().getReaderInterface(&table);
    }
};

struct ConversionTally {
    std::string problem;  // empty when the conversion succeeded
    uint64_t fills = 0;
    uint64_t outputBytes = 0;
    uint64_t allocationsDuringFills = 0;
};

// One conversion in the host's calling order; each fill's bytes go to visit, which the timed
// runs leave empty.
template <typename Visit>
ConversionTally convert(ReaderUnderTest& reader, const std::string& path, std::vector<uint8_t>& buffer, Visit visit) {
    ConversionTally tally;
    host::HostEnvironment& host = reader.host;
    host.resetDocumentState();
    uint32_t status = 0;
    void* context = reader.table.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    if (!context) return {"no context"};
    if (reader.table.initDoc(context, 0, 0, path.c_str()) != kTarnOk) {
        tally.problem = "the document does not open";
    } else {
        const uint64_t allocationsBefore = host.allocator().allocationCount();
        for (;;) {
            uint32_t byteCount = 0;
            int32_t percent = 0;
            const uint32_t result = reader.table.fillBuffer(context, buffer.data(), &byteCount, &percent, 0);
            ++tally.fills;
            if (result != kTarnOk) {
                tally.problem = "fill " + std::to_string(tally.fills) + " failed";
                break;
            }
            tally.outputBytes += byteCount;
            visit(buffer.data(), byteCount);
            if (percent >= 100) break;
        }
        tally.allocationsDuringFills = host.allocator().allocationCount() - allocationsBefore;
    }
    reader.table.freeContext(context);
    if (tally.problem.empty() && host.allocator().liveBlocks() != 0) tally.problem = "the reader kept memory";
    return tally;
}

// What one untimed conversion of a document wrote, to prove that the timed ones converted the
// whole text: every text byte comes back as text or as the token its character stands for.
struct TokenCensus {
    std::string problem;
    uint64_t textBytes = 0;       // TokText payloads
    uint64_t characterTokens = 0; // paragraph ends, tabs, line breaks, fields: one character each
    uint64_t paraEnds = 0;
    uint64_t charAttrs = 0;
    uint64_t tabStopLists = 0;
    uint64_t fills = 0;
};

void countTokens(const uint8_t* bytes, uint32_t count, TokenCensus* census) {
    ++census->fills;
    std::string error;
    const std::vector<host::Token> tokens = host::decodeTokens({bytes, count}, &error);
    if (!error.empty() && census->problem.empty())
        census->problem = "fill " + std::to_string(census->fills) + " breaks the token layouts: " + error;
    for (const host::Token& token : tokens) {
        switch (token.tag) {
            case host::TokenTag::kText: census->textBytes += token.text.size(); break;
            case host::TokenTag::kParaEnd: ++census->paraEnds; ++census->characterTokens; break;
            case host::TokenTag::kTab:
            case host::TokenTag::kLineBreak:
            case host::TokenTag::kSpecial: ++census->characterTokens; break;
            case host::TokenTag::kCharAttr: ++census->charAttrs; break;
            case host::TokenTag::kTabStops: ++census->tabStopLists; break;
            default: break;
        }
    }
}

// Checks the census against the document. A carriage return takes its line feed with it
// (two bytes, one token) unless it ends a block; then the line feed opens the next block as
// text. Two-byte text merges nothing.
std::string checkCensus(const TokenCensus& census, const BenchDocument& document) {
    if (!census.problem.empty()) return census.problem;
    const uint64_t runs = (document.textBytes + 15) / 16;
    const bool twoByte = document.kind == DocumentKind::TwoByteText;
    const uint64_t accounted = census.textBytes + census.characterTokens * (twoByte ? 2 : 1) + (twoByte ? 0 : census.paraEnds);
    const uint64_t blocks = (document.textBytes + kBlockSize - 1) / kBlockSize;
    if (accounted < document.textBytes || accounted > document.textBytes + (twoByte ? 0 : blocks))
        return "the tokens account for " + std::to_string(accounted) + " of " + std::to_string(document.textBytes) +
               " text bytes";
    // Every run after the first switches bold on or off; every other paragraph run has stops.
    if (document.kind == DocumentKind::CharacterRuns && census.charAttrs != runs - 1)
        return std::to_string(census.charAttrs) + " attribute tokens for " + std::to_string(runs) + " runs";
    if (document.kind == DocumentKind::ParagraphRuns && census.tabStopLists != (runs + 1) / 2)
        return std::to_string(census.tabStopLists) + " tab-stop tokens for " + std::to_string(runs) + " runs";
    return "";
}

void reportPerTextByte(benchmark::State& state, uint64_t textBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(textBytes * state.iterations()));
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    // Seconds per byte of text (printed as e.g. "0.9n": nanoseconds).
    state.counters["time_per_byte"] = benchmark::Counter(static_cast<double>(textBytes),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_Convert(benchmark::State& state, DocumentKind kind, uint64_t textBytes) {
    const BenchDocument& document = documentFolder().document(kind, textBytes);
    ReaderUnderTest& reader = ReaderUnderTest::instance();
    std::vector<uint8_t> buffer(kTarnDefaultBufferCapacity);

    TokenCensus census;
    const ConversionTally checked = convert(reader, document.path, buffer, [&](const uint8_t* bytes, uint32_t count) {
        countTokens(bytes, count, &census);
    });
    std::string problem = checked.problem.empty() ? checkCensus(census, document) : checked.problem;
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }

    ConversionTally tally;
    for (auto _ : state) {
        tally = convert(reader, document.path, buffer, [](const uint8_t*, uint32_t) {});
        if (!tally.problem.empty()) {
            state.SkipWithError(tally.problem.c_str());
            return;
        }
    }
    reportPerTextByte(state, textBytes);
    state.counters["fills"] = static_cast<double>(tally.fills);
    state.counters["output_bytes"] = static_cast<double>(tally.outputBytes);
    state.counters["allocs_in_fills"] = static_cast<double>(tally.allocationsDuringFills);
}

// The text read as the reader reads it: from its start, a seek to the position, a read of up to
// 2,048 bytes and a tell per block, each block copied out once into a buffer of the reader's
// default capacity.
bool readTextLikeTheReader(const StorageIo& io, StorageHandle document, const BenchDocument& text,
                           uint8_t* block, uint8_t* out) {
    uint32_t position = kindInfo(text.kind).textStart;
    uint64_t remaining = text.textBytes;
    while (remaining > 0) {
        const uint32_t count = remaining > kBlockSize ? kBlockSize : static_cast<uint32_t>(remaining);
        if (io.seek(document, position, kSeekFromStart) != position || io.read(document, block, count) != count)
            return false;
        position = io.tell(document);
        std::memcpy(out, block, count);
        benchmark::DoNotOptimize(out);
        remaining -= count;
    }
    return true;
}

void BM_Floor(benchmark::State& state, DocumentKind kind, uint64_t textBytes) {
    const BenchDocument& document = documentFolder().document(kind, textBytes);
    const StorageIo& io = loadedStorageIo();
    host::CountingAllocator allocator;
    std::vector<uint8_t> block(kBlockSize), out(kTarnDefaultBufferCapacity);
    for (auto _ : state) {
        // Opened and selected in every iteration, as the conversion opens the document in its
        // initialisation.
        StorageHandle handle = io.openDocument(document.path.c_str(), allocator.block());
        const bool read = handle && io.selectStream(handle, "MN0") && readTextLikeTheReader(io, handle, document, block.data(), out.data());
        if (handle) io.closeDocument(handle);
        if (!read) {
            state.SkipWithError("cannot read the document's text");
            return;
        }
    }
    reportPerTextByte(state, textBytes);
}

uint64_t largestMeasuredBytes() {
    const char* limit = std::getenv("TARN_BENCH_LARGEST_MIB");
    if (!limit || !*limit) return UINT64_MAX;
    return std::strtoull(limit, nullptr, 10) << 20;
}

// Each document's two measurements one after the other, so that they meet the same machine.
bool registerConversionBenchmarks() {
    for (const DocumentKindInfo& info : documentKinds()) {
        if (!info.timed) continue;
        for (uint64_t textBytes : measuredTextSizes(info.kind)) {
            if (textBytes > largestMeasuredBytes() && textBytes > (uint64_t{1} << 20)) continue;
            const std::string suffix = std::string("/") + info.name + "/" + sizeLabel(textBytes);
            benchmark::RegisterBenchmark(("convert" + suffix).c_str(), BM_Convert, info.kind, textBytes)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("floor" + suffix).c_str(), BM_Floor, info.kind, textBytes)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}

const bool kRegistered = registerConversionBenchmarks();

}  // namespace
}  // namespace tarn::bench
