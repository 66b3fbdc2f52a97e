// SPDX-License-Identifier: MIT
// The storage library brindlio as the host side uses it: loaded at run time like the platform
// loads it (by file, entry 26 by number, the rest by name), with the StorageIo table filled and
// the listing and diagnostic functions resolved. `tarn cfb` and the host stand-in share it.
#ifndef TARN_HOST_STORAGE_LIBRARY_H
#define TARN_HOST_STORAGE_LIBRARY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/library_loader.h"
#include "tarnwks/storage_io.h"
#include "tarnwks/brindlio_api.h"

namespace tarn::host {

// Closes a document handle with the library's own close.
struct StorageDocumentCloser {
    StorageCloseDocumentFn close = nullptr;
    void operator()(void* document) const {
        if (document && close) close(document);
    }
};
using StorageDocument = std::unique_ptr<void, StorageDocumentCloser>;

// One stream as the library lists it.
struct StorageStreamEntry {
    uint32_t entryId = 0;
    std::vector<std::u16string> components;  // the path from the root, one name a storage level
    uint64_t size = 0;
};

// A stream name for a person, on one line: a code unit below U+0020 as \xNN (the property
// streams' "\x05SummaryInformation"), a backslash as \\, an unpaired surrogate as \uNNNN.
std::string escapedStreamName(const std::u16string& name);

class StorageLibrary {
public:
    // brindlio where findLibraryBesideExecutable finds it (beside the running executable, in
    // the installation's libdir or in the build tree's lib/). Null and the reason in *error when it cannot be loaded or lacks an export.
    static std::unique_ptr<StorageLibrary> load(std::string* error);
    static std::unique_ptr<StorageLibrary> loadFrom(const std::string& path, std::string* error);
    // The library beside the executable, loaded by the first caller and kept for the process
    // (a batch asks from many threads); null when it cannot be loaded.
    static const StorageLibrary* shared();

    const StorageIo& io() const { return io_; }
    const std::string& path() const { return library_->path(); }
    // The loaded file, and its entry kStorageEntryNumber (which filled io()), as resolved once.
    const LoadedLibrary& module() const { return *library_; }
    StorageFillTableFn fillEntry() const { return fill_; }

    // A document handle, or null and the library's description of what is wrong in *error (and
    // its BrindlioStatus in *status, when asked for).
    StorageDocument openDocument(const std::string& file, HostAllocator* allocator, std::string* error,
                                 uint32_t* status = nullptr) const;
    // The same on a file the host has open (a descriptor, or a HANDLE on Windows): the library
    // reads it and never closes it. The raw handle, for the reader's slot 0; null and the
    // BrindlioStatus in *status (when asked for) when it cannot be opened.
    StorageHandle openFromFile(intptr_t file, HostAllocator* allocator, uint32_t* status) const;
    // The same on a document the host holds in memory, `size` bytes at `bytes`, read in place.
    StorageHandle openFromMemory(const void* bytes, uint32_t size, HostAllocator* allocator, uint32_t* status) const;
    // What the last failed operation on a handle met, as a BrindlioStatus and in words.
    uint32_t lastStatus(StorageHandle handle) const { return lastStatus_(handle); }
    std::string lastFailure(StorageHandle handle) const;
    std::string statusText(uint32_t status) const { return statusText_(status); }
    // Every stream of the document in the library's order; false (and the reason in *error)
    // when the listing fails.
    bool listStreams(StorageHandle handle, std::vector<StorageStreamEntry>* streams, std::string* error) const;
    // Makes a listed stream the one that seek, tell and read on the handle address.
    bool selectStreamByEntry(StorageHandle handle, uint32_t entryId) const;

private:
    explicit StorageLibrary(std::unique_ptr<LoadedLibrary> library) : library_(std::move(library)) {}

    std::unique_ptr<LoadedLibrary> library_;
    StorageIo io_{};
    StorageFillTableFn fill_ = nullptr;
    BrindlioOpenDocumentWithStatusFn openWithStatus_ = nullptr;
    BrindlioOpenDocumentFromFileFn openFromFile_ = nullptr;
    BrindlioOpenDocumentFromMemoryFn openFromMemory_ = nullptr;
    BrindlioLastStatusFn lastStatus_ = nullptr;
    BrindlioStatusTextFn statusText_ = nullptr;
    BrindlioEnumerateStreamsFn enumerateStreams_ = nullptr;
    BrindlioSelectStreamByEntryFn selectByEntry_ = nullptr;
};

}  // namespace tarn::host

#endif
