// SPDX-License-Identifier: MIT
// tarn_bench_documents FOLDER [LARGEST_MIB]: writes every benchmark document into FOLDER (each
// kind at each of its sizes, none above LARGEST_MIB but the 1 MiB ones) and lists them, one a
// line: KIND<TAB>TEXT_BYTES<TAB>PATH. bench/run writes them once and hands the folder to the
// benchmarks and to the whole-process measurements, so that all of them read the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "bench/bench_documents.h"

int main(int argc, char** argv) {
    using namespace tarn::bench;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tarn_bench_documents FOLDER [LARGEST_MIB]\n");
        return 2;
    }
    const uint64_t largest = argc == 3 ? std::strtoull(argv[2], nullptr, 10) << 20 : UINT64_MAX;
    try {
        std::filesystem::create_directories(argv[1]);
        for (const DocumentKindInfo& info : documentKinds()) {
            for (uint64_t textBytes : measuredTextSizes(info.kind)) {
                if (textBytes > largest && textBytes > (uint64_t{1} << 20)) continue;
                const BenchDocument document = writeBenchDocument(argv[1], info.kind, textBytes);
                std::printf("%s\t%llu\t%s\n", info.name, static_cast<unsigned long long>(textBytes), document.path.c_str());
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "tarn_bench_documents: %s\n", problem.what());
        return 1;
    }
    return 0;
}
