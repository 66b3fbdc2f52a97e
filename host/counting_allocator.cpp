// SPDX-License-Identifier: MIT
#include "host/counting_allocator.h"

#include <cstdlib>
#include <mutex>

namespace tarn::host {

namespace {
constexpr uint64_t kLiveMagic = 0x7461726E6C697665ull;  // "tarnlive"
constexpr uint64_t kFreedMagic = 0x7461726E66726565ull; // "tarnfree"
}  // namespace

// The block's first word holds this object's address, which fromBlock casts back, so the object
// must stay at one address and outlive every copy of the block.
CountingAllocator::CountingAllocator()
    : block_{reinterpret_cast<TarnWord>(this), &CountingAllocator::allocate, &CountingAllocator::release} {}

// Takes no lock, so no other thread may still be calling in. Blocks still live are freed here, and
// pointers to them dangle afterwards.
CountingAllocator::~CountingAllocator() {
    while (live_) {
        BlockHeader* next = live_->next;
        std::free(live_);
        live_ = next;
    }
}

void CountingAllocator::installInto(HostServices& services) { services.allocator = block_; }

CountingAllocator* CountingAllocator::fromBlock(HostAllocator* block) {
    return block ? reinterpret_cast<CountingAllocator*>(block->hostPrivate) : nullptr;
}

// The count is stored as an absolute call number: with 10 calls made, k = 3 sets failAt_ to 13.
// Since calls_ only grows, one setting fails a single call.
void CountingAllocator::failAllocationNumber(uint64_t k) {
    std::lock_guard lock(lock_);
    failAt_ = k == 0 ? 0 : calls_ + k;
}

void* TARN_STDCALL CountingAllocator::allocate(HostAllocator* block, uint32_t size) {
    CountingAllocator* self = fromBlock(block);
    if (!self) return nullptr;
    std::lock_guard lock(self->lock_);
    ++self->calls_;
    // The call is counted before this test, so a forced failure uses up a number but leaves the
    // live counts and list untouched.
    if (self->failAt_ != 0 && self->calls_ == self->failAt_) return nullptr;
    // A zero-byte request still gets a distinct block, so that it can be given back.
    auto* header = static_cast<BlockHeader*>(std::malloc(kHeaderSpace + (size == 0 ? 1 : size)));
    if (!header) return nullptr;
    *header = BlockHeader{kLiveMagic, size, nullptr, self->live_};
    // New blocks go in at the head, which keeps insertion constant-time.
    if (self->live_) self->live_->previous = header;
    self->live_ = header;
    ++self->liveBlocks_;
    self->liveBytes_ += size;
    // The peak never drops: 100 bytes live, 40 released and 30 allocated leaves 90 live and a peak
    // of 100.
    if (self->liveBytes_ > self->peakLiveBytes_) self->peakLiveBytes_ = self->liveBytes_;
    return reinterpret_cast<char*>(header) + kHeaderSpace;
}

void TARN_STDCALL CountingAllocator::release(HostAllocator* block, void* pointer) {
    CountingAllocator* self = fromBlock(block);
    if (!self) return;
    std::lock_guard lock(self->lock_);
    if (!pointer) {
        ++self->nullFrees_;
        return;
    }
    BlockHeader* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(pointer) - kHeaderSpace);
    if (header->magic != kLiveMagic) {
        ++self->invalidFrees_;
        return;
    }
    header->magic = kFreedMagic;
    // A block without a predecessor is the list head, so live_ itself must move on.
    if (header->previous) header->previous->next = header->next;
    else self->live_ = header->next;
    if (header->next) header->next->previous = header->previous;
    --self->liveBlocks_;
    // This is the requested size, without header space, so a zero-byte block subtracts 0. It must
    // be read before the free.
    self->liveBytes_ -= header->size;
    std::free(header);
}

// Each getter locks separately, so two successive calls may straddle an allocation on another
// thread.
uint64_t CountingAllocator::liveBlocks() const { std::lock_guard lock(lock_); return liveBlocks_; }
uint64_t CountingAllocator::liveBytes() const { std::lock_guard lock(lock_); return liveBytes_; }
uint64_t CountingAllocator::allocationCount() const { std::lock_guard lock(lock_); return calls_; }
uint64_t CountingAllocator::peakLiveBytes() const { std::lock_guard lock(lock_); return peakLiveBytes_; }
uint64_t CountingAllocator::invalidFrees() const { std::lock_guard lock(lock_); return invalidFrees_; }
uint64_t CountingAllocator::nullFrees() const { std::lock_guard lock(lock_); return nullFrees_; }

}  // namespace tarn::host
