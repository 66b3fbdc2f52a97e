// SPDX-License-Identifier: MIT
// Memory of the storage library. Every byte the library holds comes from the host's allocator
// block handed to the open operation and goes back to it when the last handle closes: the host
// counts what it gave out, and a plug-in may not use a heap of its own. Nothing here throws; a
// failed allocation is a result the caller turns into a clean failure.
#ifndef BRINDLIO_HOST_MEMORY_H
#define BRINDLIO_HOST_MEMORY_H

#include <stdint.h>
#include <string.h>

#include <new>
#include <type_traits>
#include <utility>

#include "tarnwks/host_services.h"

namespace brindlio {

class HostMemory {
public:
    HostMemory() = default;
    explicit HostMemory(HostAllocator* allocator) : allocator_(allocator) {}

    bool usable() const { return allocator_ && allocator_->alloc && allocator_->free; }

    // Null when the host refuses or when the size does not fit the host's 32-bit request.
    void* allocate(uint64_t bytes) const {
        if (!usable() || bytes > UINT32_MAX || bytes > SIZE_MAX) return nullptr;
        return allocator_->alloc(allocator_, static_cast<uint32_t>(bytes == 0 ? 1 : bytes));
    }
    void release(void* pointer) const {
        if (pointer && usable()) allocator_->free(allocator_, pointer);
    }

    template <class T, class... Arguments>
    T* create(Arguments&&... arguments) const {
        void* place = allocate(sizeof(T));
        return place ? new (place) T(std::forward<Arguments>(arguments)...) : nullptr;
    }
    template <class T>
    void destroy(T* object) const {
        if (!object) return;
        object->~T();
        release(object);
    }

private:
    HostAllocator* allocator_ = nullptr;
};

// A fixed-size, zero-filled array of plain values in host memory; it gives its block back when
// it is reset or destroyed.
template <class T>
class HostArray {
    static_assert(std::is_trivially_copyable_v<T>, "host arrays hold plain values");

public:
    HostArray() = default;
    ~HostArray() { reset(); }
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;
    HostArray(HostArray&& other) noexcept { *this = std::move(other); }
    HostArray& operator=(HostArray&& other) noexcept {
        if (this != &other) {
            reset();
            memory_ = other.memory_;
            items_ = other.items_;
            count_ = other.count_;
            other.items_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }

    // Replaces the contents with `count` zeroed values; false (and empty) when memory is short.
    bool allocate(HostMemory memory, uint64_t count) {
        reset();
        if (count > UINT32_MAX) return false;
        void* block = memory.allocate(count * sizeof(T));
        if (!block) return false;
        memset(block, 0, static_cast<size_t>(count * sizeof(T)));
        memory_ = memory;
        items_ = static_cast<T*>(block);
        count_ = static_cast<uint32_t>(count);
        return true;
    }
    void reset() {
        memory_.release(items_);
        items_ = nullptr;
        count_ = 0;
    }

    uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T* data() { return items_; }
    const T* data() const { return items_; }
    T& operator[](uint32_t index) { return items_[index]; }
    const T& operator[](uint32_t index) const { return items_[index]; }

private:
    HostMemory memory_;
    T* items_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace brindlio

#endif
