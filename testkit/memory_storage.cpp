// SPDX-License-Identifier: MIT
#include "testkit/memory_storage.h"

#include <algorithm>
#include <cstring>

namespace tarn::testing {

namespace {

// Serves the streams of a MemoryDocument through a table of storage callbacks, with call logging
// and failures on demand. installMemoryStorage() makes the table's fill function available to the
// host; a handle from an open call must then be attached to a stream by selectStream() or
// openNamedStream() before seek() and read() work. Position and attachment belong to the handle,
// while the log, counters and failure settings are shared through the document. Handles only
// borrow the document and its streams, so both must outlive them.
struct MemoryHandle {
    explicit MemoryHandle(MemoryDocument* owner) : document(owner) {}
    MemoryDocument* document;
    const std::vector<uint8_t>* stream = nullptr;
    std::string streamName;
    uint32_t position = 0;
};

MemoryHandle* handleOf(StorageHandle handle) { return static_cast<MemoryHandle*>(handle); }

// The source pointer is the document itself, with const cast away because calls are recorded in
// it. A refused open is logged but adds nothing to liveHandles.
StorageHandle TARN_STDCALL openDocument(const void* source, HostAllocator*) {
    auto* document = static_cast<MemoryDocument*>(const_cast<void*>(source));
    if (!document) return nullptr;
    document->calls.push_back("open");
    if (document->failOpen) return nullptr;
    ++document->liveHandles;
    return new MemoryHandle(document);
}

// The new handle starts unattached at position 0, whatever the first one has selected, and needs
// its own close.
StorageHandle TARN_STDCALL openSecondHandle(StorageHandle handle) {
    MemoryHandle* first = handleOf(handle);
    first->document->calls.push_back("second");
    ++first->document->liveHandles;
    return new MemoryHandle(first->document);
}

// A null name is looked up as the empty one. When nothing matches, the handle keeps its earlier
// stream and position.
bool attach(MemoryHandle* handle, const char* name) {
    auto it = handle->document->streams.find(name ? name : "");
    if (it == handle->document->streams.end()) return false;
    handle->stream = &it->second;
    handle->streamName = it->first;
    handle->position = 0;
    return true;
}

uint32_t TARN_STDCALL selectStream(StorageHandle handle, const char* name) {
    MemoryHandle* h = handleOf(handle);
    h->document->calls.push_back(std::string("select ") + (name ? name : ""));
    return attach(h, name) ? 1 : 0;
}

uint32_t TARN_STDCALL unused(StorageHandle) { return 0; }

uint32_t TARN_STDCALL seek(StorageHandle handle, uint32_t offset, uint32_t origin) {
    MemoryHandle* h = handleOf(handle);
    MemoryDocument& d = *h->document;
    // The count comes first in the condition so that seeks without a stream are numbered too; the
    // first seek is number 1.
    if (++d.seeks == d.failSeekNumber || !h->stream) return kStorageIoFailure;
    const int64_t size = static_cast<int64_t>(h->stream->size());
    int64_t target;
    switch (origin) {
        case kSeekFromStart: target = offset; break;
        // Offsets from the current position or the end are signed: 0xFFFFFFFC means 4 back, so
        // from the end of a 100-byte stream it gives 96. The 64-bit sum cannot wrap before the
        // range check.
        case kSeekFromCurrent: target = h->position + static_cast<int64_t>(static_cast<int32_t>(offset)); break;
        case kSeekFromEnd: target = size + static_cast<int64_t>(static_cast<int32_t>(offset)); break;
        default: return kStorageIoFailure;
    }
    if (target < 0 || target > size) return kStorageIoFailure;
    // The shift is applied after the check, so the position can land past the end; read() then
    // finds 0 bytes available.
    h->position = static_cast<uint32_t>(target) + d.seekOffBy;
    return h->position;
}

uint32_t TARN_STDCALL tell(StorageHandle handle) { return handleOf(handle)->position; }

uint32_t TARN_STDCALL read(StorageHandle handle, void* buffer, uint32_t count) {
    MemoryHandle* h = handleOf(handle);
    MemoryDocument& d = *h->document;
    ++d.reads;
    if (d.reads == d.failReadNumber || !h->stream) return kStorageIoFailure;
    const uint64_t size = h->stream->size();
    uint64_t available = h->position >= size ? 0 : size - h->position;
    uint64_t n = std::min<uint64_t>(count, available);
    // The chosen read delivers one byte less, 9 for 10, and the position advances by 9, so the
    // next read picks up the byte held back.
    if (d.reads == d.shortReadNumber && n > 0) --n;
    if (n) std::memcpy(buffer, h->stream->data() + h->position, n);
    h->position += static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

void TARN_STDCALL closeDocument(StorageHandle handle) {
    MemoryHandle* h = handleOf(handle);
    h->document->calls.push_back("close");
    --h->document->liveHandles;
    delete h;
}

uint32_t TARN_STDCALL closeSecondHandle(StorageHandle handle) {
    MemoryHandle* h = handleOf(handle);
    h->document->calls.push_back("close second");
    --h->document->liveHandles;
    delete h;
    return 1;
}

uint32_t TARN_STDCALL releaseStream(StorageHandle handle, const char* name) {
    MemoryHandle* h = handleOf(handle);
    h->document->calls.push_back(std::string("release ") + (name ? name : ""));
    // Only the attached stream's name detaches the handle; after that seek() and read() fail until
    // another attach. The result is 1 in either case.
    if (h->stream && h->streamName == (name ? name : "")) h->stream = nullptr;
    return 1;
}

int32_t TARN_STDCALL openNamedStream(StorageHandle handle, const char* name, uint32_t mode) {
    MemoryHandle* h = handleOf(handle);
    h->document->calls.push_back(std::string("named ") + (name ? name : ""));
    if (mode != kStorageNamedStreamMode || !attach(h, name)) return 0;
    // Returns the size, capped to fit the signed result. An empty stream gives 0 like a failure,
    // yet the handle is attached to it.
    return static_cast<int32_t>(std::min<size_t>(h->stream->size(), INT32_MAX));
}

}  // namespace

// The entries are matched to the fields of StorageIo by position, so their order must follow its
// declaration.
uint32_t TARN_STDCALL fillMemoryStorageTable(StorageIo* table) {
    *table = StorageIo{&openDocument, &openSecondHandle, &selectStream, &unused, &unused, &seek, &tell, &read,
                       &closeDocument, &closeSecondHandle, &releaseStream, &unused, &unused, &unused,
                       &openNamedStream};
    return 1;
}

void installMemoryStorage(host::HostEnvironment& host) {
    host.provideLibrary("brindlio.dll", [](uint32_t number) -> void* {
        return number == kStorageEntryNumber ? reinterpret_cast<void*>(&fillMemoryStorageTable) : nullptr;
    });
}

}  // namespace tarn::testing
