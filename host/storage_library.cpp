// SPDX-License-Identifier: MIT
#include "host/storage_library.h"

#include <cstdio>
#include <new>

#include "host/text_decoding.h"

namespace tarn::host {

namespace {

// Resolves one export by name into a function pointer of its type.
template <class Function>
bool resolve(const LoadedLibrary& library, const char* name, Function* function, std::string* error) {
    *function = reinterpret_cast<Function>(library.entryByName(name));
    // The caller chains these lookups with &&, so the message names the first export that is
    // missing and no later lookup overwrites it.
    if (!*function && error) *error = library.path() + " has no export " + name;
    return *function != nullptr;
}

// The listing callback: copies each stream into the vector. Nothing may unwind through the
// library, so a failure to copy stops the listing and is remembered instead.
struct StreamCollector {
    std::vector<StorageStreamEntry>* streams;
    // Lets listStreams tell a copy that ran out of memory from a failure the library itself met.
    bool outOfMemory = false;
};

// A return of 1 asks for the next stream and 0 ends the listing. The entry is built completely
// before it is appended, so a failed copy leaves no half-filled entry in the vector.
uint32_t TARN_STDCALL collectStream(void* context, const BrindlioStreamInfo* stream) {
    auto* collector = static_cast<StreamCollector*>(context);
    try {
        StorageStreamEntry entry;
        entry.entryId = stream->entryId;
        entry.size = stream->size;
        for (uint32_t i = 0; i < stream->componentCount; ++i) {
            const uint16_t* units = stream->components[i];
            // The length comes from componentLengths, not from a terminator, so a zero unit inside
            // a name is kept.
            entry.components.emplace_back(units, units + stream->componentLengths[i]);
        }
        collector->streams->push_back(std::move(entry));
        return 1;
    } catch (const std::bad_alloc&) {
        collector->outOfMemory = true;
        return 0;
    }
}

// The longest use is a two-character prefix with four digits, which with its terminator takes 7 of
// the 16 bytes. Value 5 with prefix \x and two digits gives \x05.
void appendHexEscape(std::string& out, const char* prefix, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*x", prefix, digits, value);
    out += text;
}

}  // namespace

std::string escapedStreamName(const std::u16string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        if (unit < 0x20) {
            appendHexEscape(out, "\\x", unit, 2);
        } else if (unit == u'\\') {
            // Doubled so that a name holding a literal backslash cannot be mistaken for one of the
            // escapes.
            out += "\\\\";
        } else if (isHighSurrogate(unit) && i + 1 < name.size() && isLowSurrogate(name[i + 1])) {
            // D83D followed by DE00 becomes the single character U+1F600; the extra increment
            // skips the low half, which would otherwise be escaped as unpaired.
            appendUtf8(out, combineSurrogates(unit, name[i + 1]));
            ++i;
        } else if (isSurrogate(unit)) {
            // Must come before the plain case: appendUtf8 would turn an unpaired surrogate into
            // U+FFFD, and its value would be lost.
            appendHexEscape(out, "\\u", unit, 4);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::unique_ptr<StorageLibrary> StorageLibrary::load(std::string* error) {
    return loadFrom(findLibraryBesideExecutable("brindlio"), error);
}

std::unique_ptr<StorageLibrary> StorageLibrary::loadFrom(const std::string& path, std::string* error) {
    std::unique_ptr<LoadedLibrary> loaded = LoadedLibrary::open(path, storageLibraryOrdinals(), error);
    if (!loaded) return nullptr;
    // The constructor is private, so std::make_unique cannot reach it. From here the new object
    // owns the loaded file, and each early return releases both.
    std::unique_ptr<StorageLibrary> library(new StorageLibrary(std::move(loaded)));
    const LoadedLibrary& module = *library->library_;
    auto fill = reinterpret_cast<StorageFillTableFn>(module.entryByNumber(kStorageEntryNumber));
    // The table has to be filled before the object is handed out, because openDocument takes its
    // closer from io_.
    if (!fill || !fill(&library->io_)) {
        if (error) *error = path + ": entry " + std::to_string(kStorageEntryNumber) + " does not fill the storage table";
        return nullptr;
    }
    library->fill_ = fill;
    const bool complete = resolve(module, "brindlioOpenDocumentWithStatus", &library->openWithStatus_, error) &&
                          resolve(module, "brindlioOpenDocumentFromFile", &library->openFromFile_, error) &&
                          resolve(module, "brindlioOpenDocumentFromMemory", &library->openFromMemory_, error) &&
                          resolve(module, "brindlioLastStatus", &library->lastStatus_, error) &&
                          resolve(module, "brindlioStatusText", &library->statusText_, error) &&
                          resolve(module, "brindlioEnumerateStreams", &library->enumerateStreams_, error) &&
                          resolve(module, "brindlioSelectStreamByEntry", &library->selectByEntry_, error);
    // The move is needed because the conditional would otherwise copy a unique_ptr, which does not
    // compile.
    return complete ? std::move(library) : nullptr;
}

const StorageLibrary* StorageLibrary::shared() {
    // A function-local static is initialised once even when several threads arrive together. A
    // failed load is kept as well: later callers get the same null without another attempt, and
    // the reason is dropped.
    static const std::unique_ptr<StorageLibrary> library = [] {
        std::string error;
        return load(&error);
    }();
    return library.get();
}

StorageHandle StorageLibrary::openFromFile(intptr_t file, HostAllocator* allocator, uint32_t* status) const {
    // A local receives the status, so the library has somewhere to write even when the caller
    // passes null.
    uint32_t found = kBrindlioOk;
    StorageHandle document = openFromFile_(file, allocator, &found);
    if (status) *status = found;
    return document;
}

StorageHandle StorageLibrary::openFromMemory(const void* bytes, uint32_t size, HostAllocator* allocator,
                                             uint32_t* status) const {
    uint32_t found = kBrindlioOk;
    StorageHandle document = openFromMemory_(bytes, size, allocator, &found);
    if (status) *status = found;
    return document;
}

StorageDocument StorageLibrary::openDocument(const std::string& file, HostAllocator* allocator, std::string* error,
                                             uint32_t* status) const {
    uint32_t found = kBrindlioOk;
    // The closer carries the library's own close function; when the open gives null, unique_ptr
    // never calls it.
    StorageDocument document(openWithStatus_(file.c_str(), allocator, &found), StorageDocumentCloser{io_.closeDocument});
    // The text is made from the status of this very call, since without a handle there is nothing
    // to ask lastStatus_ about.
    if (!document && error) *error = statusText_(found);
    if (status) *status = found;
    return document;
}

std::string StorageLibrary::lastFailure(StorageHandle handle) const { return statusText_(lastStatus_(handle)); }

bool StorageLibrary::listStreams(StorageHandle handle, std::vector<StorageStreamEntry>* streams,
                                 std::string* error) const {
    // Earlier contents are dropped first. After a failure the vector may still hold the streams
    // copied before the listing stopped.
    streams->clear();
    StreamCollector collector{streams};
    const bool listed = enumerateStreams_(handle, &collectStream, &collector) != 0;
    // The flag is checked as well as the result, so a listing cut short by the callback counts as
    // failed whatever the library returns for it.
    if (listed && !collector.outOfMemory) return true;
    if (error) *error = collector.outOfMemory ? "out of memory" : lastFailure(handle);
    return false;
}

bool StorageLibrary::selectStreamByEntry(StorageHandle handle, uint32_t entryId) const {
    return selectByEntry_(handle, entryId) != 0;
}

}  // namespace tarn::host
