// SPDX-License-Identifier: MIT
// The library's exported functions: the fifteen StorageIo slots that entry 26 fills, the
// listing and diagnostic functions of brindlio_api.h, and the test-only open of read_seam.h.
// Each one checks its handle, does its work through the handle's cursor and the shared
// document, and turns the outcome into the result its callers test.
#include "tarnwks/brindlio_api.h"
#include "storage/read_seam.h"
#include "storage/storage_handle.h"

using namespace brindlio;

namespace {

enum : uint32_t { kFailed = 0, kSucceeded = 1 };

StorageHandle TARN_STDCALL openDocument(const void* source, HostAllocator* allocator) {
    return brindlioOpenDocumentWithStatus(static_cast<const char*>(source), allocator, nullptr);
}

// Any handle may open another; the new one is a second handle with no stream selected.
StorageHandle TARN_STDCALL openSecondHandle(StorageHandle document) {
    HandleState* origin = handleState(document);
    if (!origin) return nullptr;
    HandleState* second = createHandle(origin->document, true);
    if (!second) origin->note(kBrindlioOutOfMemory);
    return second;
}

BrindlioStatus selectByName(HandleState* handle, const char* name) {
    handle->cursor.deselect();
    uint32_t entry = kNoEntry;
    BrindlioStatus status = handle->document->directory().findStream(name, &entry);
    if (status == kBrindlioOk) status = handle->cursor.select(*handle->document, entry);
    return status;
}

uint32_t TARN_STDCALL selectStream(StorageHandle document, const char* name) {
    HandleState* handle = handleState(document);
    return handle && handle->note(selectByName(handle, name)) ? kSucceeded : kFailed;
}

uint32_t TARN_STDCALL seek(StorageHandle any, uint32_t offset, uint32_t origin) {
    HandleState* handle = handleState(any);
    uint32_t position = kStorageIoFailure;
    return handle && handle->note(handle->cursor.seek(offset, origin, &position)) ? position : kStorageIoFailure;
}

// With no stream selected there is no position: the failure value.
uint32_t TARN_STDCALL tell(StorageHandle any) {
    HandleState* handle = handleState(any);
    return handle && handle->cursor.hasStream() ? handle->cursor.position() : kStorageIoFailure;
}

uint32_t TARN_STDCALL read(StorageHandle any, void* buffer, uint32_t count) {
    HandleState* handle = handleState(any);
    uint32_t done = 0;
    return handle && handle->note(handle->cursor.read(*handle->document, buffer, count, &done)) ? done
                                                                                               : kStorageIoFailure;
}

// A second handle is closed by its own slot; one passed here is left open.
void TARN_STDCALL closeDocument(StorageHandle document) {
    HandleState* handle = handleState(document);
    if (handle && !handle->isSecond) destroyHandle(handle);
}

uint32_t TARN_STDCALL closeSecondHandle(StorageHandle second) {
    HandleState* handle = handleState(second);
    if (!handle || !handle->isSecond) return kFailed;
    destroyHandle(handle);
    return kSucceeded;
}

// Releasing succeeds for any name that reaches a stream. When it is the handle's selected
// stream, the handle lets go of it: nothing is selected afterwards and its sector index is
// given back. Other streams are not held by the handle, so releasing them changes nothing.
uint32_t TARN_STDCALL releaseStream(StorageHandle any, const char* name) {
    HandleState* handle = handleState(any);
    if (!handle) return kFailed;
    uint32_t entry = kNoEntry;
    if (!handle->note(handle->document->directory().findStream(name, &entry))) return kFailed;
    if (handle->cursor.entry() == entry) handle->cursor.deselect();
    return kSucceeded;
}

// Mode 2 is reading, the only mode a read-only library has; any other mode fails. The result
// is the stream's size; an empty stream is selected all the same and gives 0, which callers
// take for failure. A stream too long for a positive 32-bit size is refused.
int32_t TARN_STDCALL openNamedStream(StorageHandle second, const char* name, uint32_t mode) {
    const int32_t kRefused = -1;
    HandleState* handle = handleState(second);
    if (!handle) return kRefused;
    if (mode != kStorageNamedStreamMode) {
        handle->cursor.deselect();
        handle->note(kBrindlioBadArgument);
        return kRefused;
    }
    if (!handle->note(selectByName(handle, name))) return kRefused;
    if (handle->cursor.size() > INT32_MAX) {
        handle->cursor.deselect();
        handle->note(kBrindlioStreamTooLarge);
        return kRefused;
    }
    return static_cast<int32_t>(handle->cursor.size());
}

// The slots that the reader never calls: they refuse whatever they are given.
uint32_t TARN_STDCALL refuse(StorageHandle) { return kFailed; }

// The document handle on a document just opened (null: it failed with `outcome`), or null and the
// reason in *status.
StorageHandle documentHandle(Document* document, BrindlioStatus outcome, uint32_t* status) {
    HandleState* handle = nullptr;
    if (document) {
        handle = createHandle(document, false);
        if (!handle) outcome = kBrindlioOutOfMemory;
        document->release();  // the handle holds the document from here on
    }
    if (status) *status = outcome;
    return handle;
}

// A document handle on the file at `path` (or, when path is null, on the host's open `file`)
// that reads it with `reads`, or null and the reason.
StorageHandle openDocumentHandle(const char* path, intptr_t file, HostAllocator* allocator, PositionedRead reads,
                                 uint32_t* status) {
    const HostMemory memory(allocator);
    BrindlioStatus outcome = kBrindlioBadArgument;
    Document* document = nullptr;
    if ((path || file != -1) && memory.usable())
        document = path ? Document::open(path, memory, reads, &outcome)
                        : Document::openBorrowed(file, memory, reads, &outcome);
    return documentHandle(document, outcome, status);
}

}  // namespace

TARN_EXTERN_C TARN_EXPORT uint32_t TARN_STDCALL brindlioFillStorageIo(StorageIo* table) {
    if (!table) return kFailed;
    *table = StorageIo{openDocument, openSecondHandle, selectStream, refuse,      refuse,
                       seek,         tell,             read,         closeDocument, closeSecondHandle,
                       releaseStream, refuse,          refuse,       refuse,      openNamedStream};
    return kSucceeded;
}

TARN_EXTERN_C TARN_EXPORT StorageHandle TARN_STDCALL brindlioOpenDocumentWithStatus(const char* path,
                                                                                   HostAllocator* allocator,
                                                                                   uint32_t* status) {
    return openDocumentHandle(path, -1, allocator, PositionedRead{}, status);
}

TARN_EXTERN_C TARN_EXPORT StorageHandle TARN_STDCALL brindlioOpenDocumentFromFile(intptr_t file, HostAllocator* allocator,
                                                                               uint32_t* status) {
    if (file == -1) {
        if (status) *status = kBrindlioBadArgument;
        return nullptr;
    }
    return openDocumentHandle(nullptr, file, allocator, PositionedRead{}, status);
}

TARN_EXTERN_C TARN_EXPORT StorageHandle TARN_STDCALL brindlioOpenDocumentFromMemory(const void* bytes, uint32_t size,
                                                                                 HostAllocator* allocator,
                                                                                 uint32_t* status) {
    const HostMemory memory(allocator);
    BrindlioStatus outcome = kBrindlioBadArgument;
    Document* document = memory.usable() ? Document::openInMemory(bytes, size, memory, &outcome) : nullptr;
    return documentHandle(document, outcome, status);
}

TARN_EXTERN_C TARN_EXPORT StorageHandle brindlioOpenDocumentWithPositionedRead(const char* path, HostAllocator* allocator,
                                                                               uint32_t* status,
                                                                               BrindlioPositionedReadFn read,
                                                                               void* context) {
    if (!read) {
        if (status) *status = kBrindlioBadArgument;
        return nullptr;
    }
    return openDocumentHandle(path, -1, allocator, PositionedRead{read, context}, status);
}

TARN_EXTERN_C TARN_EXPORT uint32_t TARN_STDCALL brindlioLastStatus(StorageHandle any) {
    HandleState* handle = handleState(any);
    return handle ? handle->lastStatus : static_cast<uint32_t>(kBrindlioBadArgument);
}

TARN_EXTERN_C TARN_EXPORT uint32_t TARN_STDCALL brindlioEnumerateStreams(StorageHandle any,
                                                                         BrindlioStreamVisitorFn visitor,
                                                                         void* context) {
    HandleState* handle = handleState(any);
    if (!handle) return kFailed;
    const Document& document = *handle->document;
    return handle->note(document.directory().visitStreams(document.memory(), visitor, context)) ? kSucceeded
                                                                                                : kFailed;
}

TARN_EXTERN_C TARN_EXPORT uint32_t TARN_STDCALL brindlioSelectStreamByEntry(StorageHandle any, uint32_t entryId) {
    HandleState* handle = handleState(any);
    return handle && handle->note(handle->cursor.select(*handle->document, entryId)) ? kSucceeded : kFailed;
}
