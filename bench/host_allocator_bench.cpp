// SPDX-License-Identifier: MIT
// What one tab-stop block costs: a paragraph run with a tab-stop change list takes a block of
// the list's size from the host's allocator, copies the list into it and gives it back, while
// its page is decoded. Measured through the allocator block's function pointers, as the reader
// calls them, for the 7 bytes of a list that adds two stops (the paragraph-run documents' list),
// so that the cost the host's allocator adds to each tabbed run can be set beside the floor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/counting_allocator.h"

namespace tarn::bench {
namespace {

void BM_TabStopBlock(benchmark::State& state) {
    host::CountingAllocator allocator;
    HostAllocator* block = allocator.block();
    const uint8_t changeList[7] = {0, 2, 0xA0, 0x05, 0x40, 0x0B, 0x09};
    for (auto _ : state) {
        void* copy = block->alloc(block, sizeof changeList);
        benchmark::DoNotOptimize(copy);
        if (!copy) {
            state.SkipWithError("the host's allocator refused a block");
            return;
        }
        std::memcpy(copy, changeList, sizeof changeList);
        benchmark::ClobberMemory();
        block->free(block, copy);
    }
}
BENCHMARK(BM_TabStopBlock)->Name("host_allocator/tab_stop_block");

}  // namespace
}  // namespace tarn::bench
