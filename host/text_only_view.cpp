// SPDX-License-Identifier: MIT
#include "host/text_only_view.h"

#include <atomic>
#include <new>

namespace tarn::host {

namespace {

// The document header's size fields of the two formatting tables (16-bit each), and the first
// word, which says whether the stream has such a header at all: only the FE04 and FE06 variants
// have formatting tables. The chunk variant's header keeps other things at those offsets (its
// text tags), so it is shown as it is.
constexpr uint32_t kMagicSize = 2;
constexpr uint16_t kMagicFE04 = 0xFE04, kMagicFE06 = 0xFE06;
constexpr uint32_t kCharTableSizeField = 50, kParaTableSizeField = 56, kSizeFieldBytes = 2;

// What the reader holds in place of a library handle. Every handle on the view's table is one:
// the document handle (slot 0) and each second handle (slot 1), so that each slot can tell its
// library handle. Allocated from the host's allocator the document was opened with, and given
// back when the handle is closed.
struct ViewHandle {
    StorageHandle library;
    HostAllocator* allocator;
    uint32_t tables;          // what the document handle's stream shows emptied; 0 on a second handle
    bool document;            // the document handle (slot 0), not a second one
    bool formattedStream;     // the selected stream begins with an FE04 or FE06 header
};

std::atomic<StorageFillTableFn> sourcesFillFunction{nullptr};

// The library's own table, slot 0 opening sources, as the first fill of the process found it
// (one library file, loaded once and never unloaded). The view's slots are called only on a
// table that fillForViews filled, so this copy is made before any of them asks for it.
const StorageIo& libraryTable(const StorageIo* filled = nullptr) {
    static const StorageIo table = [filled] {
        StorageIo copy{};
        if (filled) copy = *filled;
        return copy;
    }();
    return table;
}

ViewHandle* viewOf(StorageHandle handle) { return static_cast<ViewHandle*>(handle); }
StorageHandle libraryHandleOf(StorageHandle handle) { return handle ? viewOf(handle)->library : nullptr; }

ViewHandle* newViewHandle(HostAllocator* allocator, StorageHandle library, uint32_t tables, bool document) {
    if (!allocator || !allocator->alloc) return nullptr;
    void* block = allocator->alloc(allocator, static_cast<uint32_t>(sizeof(ViewHandle)));
    if (!block) return nullptr;
    return new (block) ViewHandle{library, allocator, tables, document, false};
}

void releaseViewHandle(ViewHandle* view) {
    HostAllocator* allocator = view->allocator;
    view->~ViewHandle();
    allocator->free(allocator, view);
}

// Whether the stream just selected on the handle begins with an FE04 or FE06 header, read at
// its start; the position is put back where the select left it. A stream too short to tell is
// shown as it is: the reader fails on it either way.
bool beginsWithFormattedHeader(const StorageIo& io, StorageHandle library) {
    const uint32_t position = io.tell(library);
    uint8_t magic[kMagicSize] = {};
    const bool read = position != kStorageIoFailure && io.seek(library, 0, kSeekFromStart) == 0 &&
                      io.read(library, magic, kMagicSize) == kMagicSize;
    if (position != kStorageIoFailure) io.seek(library, position, kSeekFromStart);
    const uint16_t word = static_cast<uint16_t>(magic[0] | magic[1] << 8);
    return read && (word == kMagicFE04 || word == kMagicFE06);
}

// Zeroes the part of a size field that the count bytes read at stream position `at` hold.
void emptyField(uint8_t* bytes, uint32_t at, uint32_t count, uint32_t field) {
    const uint64_t start = at, end = uint64_t{at} + count;
    for (uint32_t byte = field; byte < field + kSizeFieldBytes; ++byte)
        if (byte >= start && byte < end) bytes[byte - at] = 0;
}

StorageHandle TARN_STDCALL openSecondHandle(StorageHandle document) {
    if (!document) return nullptr;
    ViewHandle* view = viewOf(document);
    const StorageIo& io = libraryTable();
    StorageHandle second = io.openSecondHandle(view->library);
    if (!second) return nullptr;
    ViewHandle* wrapped = newViewHandle(view->allocator, second, 0, false);
    if (!wrapped) io.closeSecondHandle(second);
    return wrapped;
}

uint32_t TARN_STDCALL selectStream(StorageHandle handle, const char* name) {
    if (!handle) return 0;
    ViewHandle* view = viewOf(handle);
    const StorageIo& io = libraryTable();
    const uint32_t selected = io.selectStream(view->library, name);
    view->formattedStream = selected && view->tables != 0 && beginsWithFormattedHeader(io, view->library);
    return selected;
}

uint32_t TARN_STDCALL seek(StorageHandle handle, uint32_t offset, uint32_t origin) {
    return handle ? libraryTable().seek(libraryHandleOf(handle), offset, origin) : kStorageIoFailure;
}

uint32_t TARN_STDCALL tell(StorageHandle handle) {
    return handle ? libraryTable().tell(libraryHandleOf(handle)) : kStorageIoFailure;
}

uint32_t TARN_STDCALL read(StorageHandle handle, void* buffer, uint32_t count) {
    if (!handle) return kStorageIoFailure;
    ViewHandle* view = viewOf(handle);
    const StorageIo& io = libraryTable();
    if (!view->formattedStream) return io.read(view->library, buffer, count);
    // The header lies at the stream's start; every read that reaches a size field is shown with
    // it zeroed, whatever the read's position and length.
    const uint32_t at = io.tell(view->library);
    const uint32_t got = io.read(view->library, buffer, count);
    if (got == kStorageIoFailure || at == kStorageIoFailure || !buffer) return got;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (view->tables & kCharacterTable) emptyField(bytes, at, got, kCharTableSizeField);
    if (view->tables & kParagraphTable) emptyField(bytes, at, got, kParaTableSizeField);
    return got;
}

void TARN_STDCALL closeDocument(StorageHandle document) {
    // As the library's slot 8, a second handle is left alone: slot 9 closes it.
    if (!document || !viewOf(document)->document) return;
    ViewHandle* view = viewOf(document);
    libraryTable().closeDocument(view->library);
    releaseViewHandle(view);
}

uint32_t TARN_STDCALL closeSecondHandle(StorageHandle second) {
    if (!second || viewOf(second)->document) return 0;
    ViewHandle* view = viewOf(second);
    const uint32_t closed = libraryTable().closeSecondHandle(view->library);
    if (closed) releaseViewHandle(view);
    return closed;
}

uint32_t TARN_STDCALL releaseStream(StorageHandle handle, const char* name) {
    return handle ? libraryTable().releaseStream(libraryHandleOf(handle), name) : 0;
}

int32_t TARN_STDCALL openNamedStream(StorageHandle second, const char* name, uint32_t mode) {
    return second ? libraryTable().openNamedStream(libraryHandleOf(second), name, mode) : -1;
}

uint32_t TARN_STDCALL fillForViews(StorageIo* table) {
    const StorageFillTableFn fill = sourcesFillFunction.load(std::memory_order_acquire);
    if (!fill || !table) return 0;
    const uint32_t result = fill(table);
    libraryTable(table);
    // Slot 0 stays the sources' open, which opens the TextOnlyView; slots 3, 4, 11, 12 and 13
    // stay the library's, which fail whatever the handle.
    table->openSecondHandle = &openSecondHandle;
    table->selectStream = &selectStream;
    table->seek = &seek;
    table->tell = &tell;
    table->read = &read;
    table->closeDocument = &closeDocument;
    table->closeSecondHandle = &closeSecondHandle;
    table->releaseStream = &releaseStream;
    table->openNamedStream = &openNamedStream;
    return result;
}

}  // namespace

TextOnlyView::TextOnlyView(const DocumentSource* document, uint32_t tables) : document_(document), tables_(tables) {
    source_.open = &TextOnlyView::open;
    source_.owner = this;
}

StorageHandle TextOnlyView::open(const DocumentSource* source, HostAllocator* allocator) {
    const auto* view = static_cast<const TextOnlyView*>(source->owner);
    const DocumentSource* document = view->document_;
    StorageHandle library = document && document->open ? document->open(document, allocator) : nullptr;
    if (!library) return nullptr;
    ViewHandle* wrapped = newViewHandle(allocator, library, view->tables_, true);
    if (!wrapped) libraryTable().closeDocument(library);
    return wrapped;
}

StorageFillTableFn storageFillForTextOnlyViews(StorageFillTableFn libraryFill) {
    const StorageFillTableFn sourcesFill = storageFillForSources(libraryFill);
    if (!sourcesFill) return nullptr;
    sourcesFillFunction.store(sourcesFill, std::memory_order_release);
    return &fillForViews;
}

}  // namespace tarn::host
