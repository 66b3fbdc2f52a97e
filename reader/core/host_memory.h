// SPDX-License-Identifier: MIT
// The reader's only way to memory: the host's allocator, through the table stored in the
// context. Every caller treats null as failure; the refusal is noted here, once for all of them.
#ifndef TARN_READER_CORE_HOST_MEMORY_H
#define TARN_READER_CORE_HOST_MEMORY_H

#include "reader/core/context.h"
#include "reader/core/failure_note.h"

namespace tarn {

inline void* hostAlloc(ReaderContext& context, uint32_t size) {
    HostAllocator* block = &context.host->allocator;
    void* memory = block->alloc ? block->alloc(block, size) : nullptr;
    if (!memory) noteFailure(context, kTarnFailureOutOfMemory);
    return memory;
}

// Accepts null, as the host's free does; clears the caller's pointer so a block is given back
// only once.
template <typename T>
inline void hostRelease(ReaderContext& context, T*& pointer) {
    HostAllocator* block = &context.host->allocator;
    if (block->free) block->free(block, pointer);
    pointer = nullptr;
}

}  // namespace tarn

#endif
