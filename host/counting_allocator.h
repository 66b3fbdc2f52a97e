// The host's allocator: hands out blocks through the HostAllocator block that the reader and the
// storage library call, counts what is live so that every test can prove nothing leaked, and can
// be told to fail the k-th allocation for fault-injection runs.
#ifndef TARN_HOST_COUNTING_ALLOCATOR_H
#define TARN_HOST_COUNTING_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "reader/host/host_services.h"

namespace tarn::host {

class CountingAllocator {
public:
    CountingAllocator();
    ~CountingAllocator();
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    // The block to hand to the reader and the storage library. Its address identifies this
    // allocator inside the two callbacks.
    HostAllocator* block() { return &block_; }
    // Copies alloc and free into a HostServices table's allocator block and ties it to this
    // allocator.
    void installInto(HostServices& services);

    // Fail the k-th allocation from now on (1-based); 0 turns failing off.
    void failAllocationNumber(uint64_t k);

    uint64_t liveBlocks() const;
    uint64_t liveBytes() const;
    uint64_t allocationCount() const;   // successful and failed calls of alloc
    uint64_t peakLiveBytes() const;
    // Frees of pointers this allocator never gave out (or gave back already).
    uint64_t invalidFrees() const;
    // Frees of null, which the allocator accepts and ignores.
    uint64_t nullFrees() const;

    static CountingAllocator* fromBlock(HostAllocator* block);

private:
    static void* TARN_STDCALL allocate(HostAllocator* block, uint32_t size);
    static void TARN_STDCALL release(HostAllocator* block, void* pointer);

    HostAllocator block_;
    mutable std::mutex mutex_;
    std::unordered_map<void*, uint32_t> live_;
    uint64_t liveBytes_ = 0;
    uint64_t peakLiveBytes_ = 0;
    uint64_t calls_ = 0;
    uint64_t failAt_ = 0;
    uint64_t invalidFrees_ = 0;
    uint64_t nullFrees_ = 0;
};

}  // namespace tarn::host

#endif
