#include "host/counting_allocator.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace tarn::host {

namespace {
// Several allocators may be tied to copies of their block (a HostServices table embeds one), so
// the block address maps back to its allocator through this registry.
std::mutex registryMutex;
std::unordered_map<HostAllocator*, CountingAllocator*>& registry() {
    static std::unordered_map<HostAllocator*, CountingAllocator*> map;
    return map;
}
}  // namespace

CountingAllocator::CountingAllocator() : block_{0, &CountingAllocator::allocate, &CountingAllocator::release} {
    std::lock_guard lock(registryMutex);
    registry()[&block_] = this;
}

CountingAllocator::~CountingAllocator() {
    {
        std::lock_guard lock(registryMutex);
        for (auto it = registry().begin(); it != registry().end();) {
            if (it->second == this) it = registry().erase(it);
            else ++it;
        }
    }
    for (auto& [pointer, size] : live_) std::free(pointer);
}

void CountingAllocator::installInto(HostServices& services) {
    services.allocator = block_;
    std::lock_guard lock(registryMutex);
    registry()[&services.allocator] = this;
}

CountingAllocator* CountingAllocator::fromBlock(HostAllocator* block) {
    std::lock_guard lock(registryMutex);
    auto it = registry().find(block);
    return it == registry().end() ? nullptr : it->second;
}

void CountingAllocator::failAllocationNumber(uint64_t k) {
    std::lock_guard lock(mutex_);
    failAt_ = k == 0 ? 0 : calls_ + k;
}

void* TARN_STDCALL CountingAllocator::allocate(HostAllocator* block, uint32_t size) {
    CountingAllocator* self = fromBlock(block);
    if (!self) return nullptr;
    std::lock_guard lock(self->mutex_);
    ++self->calls_;
    if (self->failAt_ != 0 && self->calls_ == self->failAt_) return nullptr;
    // A zero-byte request still gets a distinct block, so that it can be given back.
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (!pointer) return nullptr;
    self->live_[pointer] = size;
    self->liveBytes_ += size;
    if (self->liveBytes_ > self->peakLiveBytes_) self->peakLiveBytes_ = self->liveBytes_;
    return pointer;
}

void TARN_STDCALL CountingAllocator::release(HostAllocator* block, void* pointer) {
    CountingAllocator* self = fromBlock(block);
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    if (!pointer) {
        ++self->nullFrees_;
        return;
    }
    auto it = self->live_.find(pointer);
    if (it == self->live_.end()) {
        ++self->invalidFrees_;
        return;
    }
    self->liveBytes_ -= it->second;
    self->live_.erase(it);
    std::free(pointer);
}

uint64_t CountingAllocator::liveBlocks() const { std::lock_guard lock(mutex_); return live_.size(); }
uint64_t CountingAllocator::liveBytes() const { std::lock_guard lock(mutex_); return liveBytes_; }
uint64_t CountingAllocator::allocationCount() const { std::lock_guard lock(mutex_); return calls_; }
uint64_t CountingAllocator::peakLiveBytes() const { std::lock_guard lock(mutex_); return peakLiveBytes_; }
uint64_t CountingAllocator::nullFrees() const { std::lock_guard lock(mutex_); return nullFrees_; }
uint64_t CountingAllocator::invalidFrees() const { std::lock_guard lock(mutex_); return invalidFrees_; }

}  // namespace tarn::host
