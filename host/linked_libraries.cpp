// SPDX-License-Identifier: MIT
#include "host/linked_libraries.h"

#include <cstring>
#include <filesystem>

#include "host/library_loader.h"
#include "tarnwks/entry_points.h"
#include "tarnwks/brindlio_api.h"

namespace tarn::host {

// Stands in for the platform's loader with constant tables that pair each library's base name with
// its functions' names and addresses. linkedLibraryFor picks a library's row by file name, and
// LoadedLibrary keeps the row's address as its module handle. linkedEntry takes that row back and
// searches its entries; a number has already become a name through the ordinal map.
struct LinkedEntryPoint {
    const char* name;
    void* address;
};

struct LinkedLibrary {
    const char* baseName;  // as sharedLibraryFileName takes it
    const LinkedEntryPoint* entries;
    // Bounds the search in linkedEntry, as the entry arrays have no end marker.
    size_t count;
};

namespace {

// Every name the host resolves, by number through the ordinal maps or by name.
const LinkedEntryPoint kReaderEntries[] = {
    {"tarnGetReaderInterface", reinterpret_cast<void*>(&tarnGetReaderInterface)},
    {"tarnAllocateContext", reinterpret_cast<void*>(&tarnAllocateContext)},
    {"tarnCloseStream", reinterpret_cast<void*>(&tarnCloseStream)},
    {"tarnFillBuffer", reinterpret_cast<void*>(&tarnFillBuffer)},
    {"tarnFreeContext", reinterpret_cast<void*>(&tarnFreeContext)},
    {"tarnInitDoc", reinterpret_cast<void*>(&tarnInitDoc)},
    {"tarnOpenStream", reinterpret_cast<void*>(&tarnOpenStream)},
    {"tarnLastFailure", reinterpret_cast<void*>(&tarnLastFailure)},
};

// Only the first has a number in storageLibraryOrdinals (26); the others resolve by name alone. A
// function without a row here resolves to null even when it is linked in.
const LinkedEntryPoint kStorageEntries[] = {
    {"brindlioFillStorageIo", reinterpret_cast<void*>(&brindlioFillStorageIo)},
    {"brindlioOpenDocumentWithStatus", reinterpret_cast<void*>(&brindlioOpenDocumentWithStatus)},
    {"brindlioLastStatus", reinterpret_cast<void*>(&brindlioLastStatus)},
    {"brindlioStatusText", reinterpret_cast<void*>(&brindlioStatusText)},
    {"brindlioEnumerateStreams", reinterpret_cast<void*>(&brindlioEnumerateStreams)},
    {"brindlioSelectStreamByEntry", reinterpret_cast<void*>(&brindlioSelectStreamByEntry)},
    {"brindlioOpenDocumentFromFile", reinterpret_cast<void*>(&brindlioOpenDocumentFromFile)},
    {"brindlioOpenDocumentFromMemory", reinterpret_cast<void*>(&brindlioOpenDocumentFromMemory)},
};

const LinkedLibrary kLinkedLibraries[] = {
    {"tarnwks", kReaderEntries, std::size(kReaderEntries)},
    {"brindlio", kStorageEntries, std::size(kStorageEntries)},
};

}  // namespace

const LinkedLibrary* linkedLibraryFor(const std::string& path) {
    const std::string fileName = std::filesystem::path(path).filename().string();
    // Both sides get prefix, suffix and version from sharedLibraryFileName, so "libbrindlio.so.0"
    // matches but a bare "brindlio" does not. The row returned is static: callers never free it.
    for (const LinkedLibrary& library : kLinkedLibraries)
        if (sharedLibraryFileName(library.baseName) == fileName) return &library;
    return nullptr;
}

void* linkedEntry(const LinkedLibrary* library, const char* name) {
    if (!library || !name) return nullptr;
    for (size_t i = 0; i < library->count; ++i)
        if (std::strcmp(library->entries[i].name, name) == 0) return library->entries[i].address;
    return nullptr;
}

}  // namespace tarn::host
