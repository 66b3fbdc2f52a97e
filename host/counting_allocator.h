// SPDX-License-Identifier: MIT
// The host's allocator: hands out blocks through the HostAllocator block that the reader and the
// storage library call, counts what is live so that every test can prove nothing leaked, and can
// be told to fail the k-th allocation for fault-injection runs.
#ifndef TARN_HOST_COUNTING_ALLOCATOR_H
#define TARN_HOST_COUNTING_ALLOCATOR_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "tarnwks/host_services.h"

namespace tarn::host {

class CountingAllocator {
public:
    CountingAllocator();
    ~CountingAllocator();
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    // The block to hand to the reader and the storage library.
    HostAllocator* block() { return &block_; }
    // Copies the allocator block into a HostServices table; the copy serves this allocator too.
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

    // The allocator a block belongs to: its first word, which the reader never reads, carries
    // the allocator's address, so no lookup is needed on the hot path.
    static CountingAllocator* fromBlock(HostAllocator* block);

private:
    // Every block handed out is preceded by this header; the live ones form a list, so that the
    // counts need no table and the destructor can give back what a faulty client left behind.
    struct BlockHeader {
        uint64_t magic;
        uint64_t size;
        BlockHeader* previous;
        BlockHeader* next;
    };
    // The header takes whole units of the strictest alignment, so the block after it is aligned
    // as well as malloc aligns its own blocks.
    static constexpr size_t kHeaderSpace =
        (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    static void* TARN_STDCALL allocate(HostAllocator* block, uint32_t size);
    static void TARN_STDCALL release(HostAllocator* block, void* pointer);

    // A spin lock rather than a mutex: the reader takes and gives back a small block for every
    // tab-stop change list it decodes, the lock is almost never contended (a conversion runs
    // on one thread), and a mutex's lock and unlock cost more than the allocation's own work.
    class SpinLock {
    public:
        void lock() {
            while (held_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
        }
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> held_{false};
    };

    HostAllocator block_;
    mutable SpinLock lock_;
    BlockHeader* live_ = nullptr;
    uint64_t liveBlocks_ = 0;
    uint64_t liveBytes_ = 0;
    uint64_t peakLiveBytes_ = 0;
    uint64_t calls_ = 0;
    uint64_t failAt_ = 0;
    uint64_t invalidFrees_ = 0;
    uint64_t nullFrees_ = 0;
};

}  // namespace tarn::host

#endif
