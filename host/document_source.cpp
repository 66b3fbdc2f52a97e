// SPDX-License-Identifier: MIT
#include "host/document_source.h"

#include <atomic>

namespace tarn::host {

namespace {

// The storage library's own entry 26. A plain function is all the reader can be given, so the
// library's fill is kept where that function finds it; it is set to the same value by every
// document of the process (one library file, loaded once and never unloaded).
std::atomic<StorageFillTableFn> libraryFillFunction{nullptr};

StorageHandle TARN_STDCALL openSource(const void* source, HostAllocator* allocator) {
    const auto* document = static_cast<const DocumentSource*>(source);
    return document && document->open ? document->open(document, allocator) : nullptr;
}

uint32_t TARN_STDCALL fillForSources(StorageIo* table) {
    const StorageFillTableFn fill = libraryFillFunction.load(std::memory_order_acquire);
    if (!fill || !table) return 0;
    const uint32_t result = fill(table);
    table->openDocument = &openSource;
    return result;
}

}  // namespace

StorageFillTableFn storageFillForSources(StorageFillTableFn libraryFill) {
    if (!libraryFill) return nullptr;
    // Written once: a store by every document would pass the value's cache line between the
    // cores of a batch.
    if (libraryFillFunction.load(std::memory_order_acquire) != libraryFill)
        libraryFillFunction.store(libraryFill, std::memory_order_release);
    return &fillForSources;
}

}  // namespace tarn::host
