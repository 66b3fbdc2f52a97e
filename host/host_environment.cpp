// SPDX-License-Identifier: MIT
#include "host/host_environment.h"

#include <cctype>
#include <cstring>
#include <new>

#include "host/document_source.h"
#include "host/storage_library.h"
#include "host/text_only_view.h"
#include "tarnwks/storage_io.h"

namespace tarn::host {

HostEnvironment::HostEnvironment() {
    // Has to come before the assignments: it leaves null whatever service is not set below, and
    // would wipe those that are.
    std::memset(&table_, 0, sizeof(table_));
    table_.owner = this;
    table_.services.loadLibrary = &HostEnvironment::loadLibrary;
    table_.services.getEntry = &HostEnvironment::getEntry;
    table_.services.releaseLibrary = &HostEnvironment::releaseLibrary;
    allocator_.installInto(table_.services);
}

HostEnvironment::~HostEnvironment() = default;

// The cast holds only while services is the first member of Table, so that both share one address.
HostEnvironment* HostEnvironment::fromServices(HostServices* services) {
    return services ? reinterpret_cast<Table*>(services)->owner : nullptr;
}

void HostEnvironment::provideLibrary(const std::string& name, EntryProvider provider) {
    if (!provider) {
        providers_.erase(name);
        return;
    }
    providers_[name] = std::move(provider);
}

bool HostEnvironment::provideStorageLibraryFile(std::string* error, DocumentSources sources) {
    // The process's storage library (the one that opens the documents the host has opened) is
    // loaded and its entry resolved once; each document's host takes a reference to it, with
    // no lock and no look-up of an entry by name: a batch does this for every document, on many
    // threads at once. Where that library cannot be had, the file is loaded here, for the
    // reason it cannot be.
    const StorageLibrary* shared = StorageLibrary::shared();
    void* sharedFill = nullptr;
    if (!storageLibrary_ && shared) storageLibrary_ = shared->module().another();
    if (shared && storageLibrary_->path() == shared->path()) sharedFill = reinterpret_cast<void*>(shared->fillEntry());
    if (!storageLibrary_) {
        storageLibrary_ = LoadedLibrary::open(findLibraryBesideExecutable("brindlio"), storageLibraryOrdinals(), error);
        if (!storageLibrary_) return false;
    }
    LoadedLibrary* library = storageLibrary_.get();
    provideLibrary("brindlio.dll", [library, sources, sharedFill](uint32_t number) -> void* {
        void* entry = number == kStorageEntryNumber && sharedFill ? sharedFill : library->entryByNumber(number);
        if (sources == DocumentSources::kPaths || number != kStorageEntryNumber || !entry) return entry;
        const auto fill = reinterpret_cast<StorageFillTableFn>(entry);
        return reinterpret_cast<void*>(sources == DocumentSources::kSources ? storageFillForSources(fill)
                                                                            : storageFillForTextOnlyViews(fill));
    });
    return true;
}

// The counters, open handles and providers are kept, so library totals run on across documents.
void HostEnvironment::resetDocumentState() {
    fonts_.clear();
    outOfMemory_ = false;
    objectIoRegistered_ = false;
    objectIo_ = ObjectIoRegistration{};
}

uint32_t TARN_STDCALL HostEnvironment::loadLibrary(HostServices* services, const char* name, HostLibraryHandle* handle) {
    HostEnvironment* self = fromServices(services);
    if (!self || !name || !handle) return 0;
    // Counts attempts, including names that no provider answers.
    ++self->loads_;
    // Library names compare case-insensitively, as the platform's loader compares file names.
    for (const auto& [known, provider] : self->providers_) {
        // Equal lengths are checked first, so the loop below can index both names by the same i.
        if (known.size() != std::strlen(name)) continue;
        bool same = true;
        for (size_t i = 0; i < known.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(known[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (!same) continue;
        // Every load makes a handle of its own, even for a name already loaded, so each needs its
        // own release.
        auto owned = std::make_unique<LibraryHandle>(LibraryHandle{known});
        LibraryHandle* raw = owned.get();
        self->handles_[raw] = std::move(owned);
        *handle = raw;
        return 1;
    }
    return 0;
}

void* TARN_STDCALL HostEnvironment::getEntry(HostServices* services, HostLibraryHandle library, uint32_t number) {
    HostEnvironment* self = fromServices(services);
    if (!self) return nullptr;
    // The pointer is looked up, not followed, so a handle that was released or never issued gives
    // null.
    auto it = self->handles_.find(static_cast<LibraryHandle*>(library));
    if (it == self->handles_.end()) return nullptr;
    // Found by name at each call, so a provider replaced after the load takes effect for handles
    // already out.
    auto provider = self->providers_.find(it->second->name);
    return provider == self->providers_.end() ? nullptr : provider->second(number);
}

void TARN_STDCALL HostEnvironment::releaseLibrary(HostServices* services, HostLibraryHandle library) {
    HostEnvironment* self = fromServices(services);
    if (!self) return;
    ++self->releases_;
    // A second release of the same handle erases nothing and counts as invalid, while releases_
    // counts both.
    if (self->handles_.erase(static_cast<LibraryHandle*>(library)) == 0) ++self->invalidReleases_;
}

uint32_t TARN_STDCALL HostEnvironment::hostCallback(TarnWord cookie, uint32_t request, void* data) {
    HostEnvironment* self = reinterpret_cast<HostEnvironment*>(cookie);
    if (!self) return 0;
    ++self->callbackCalls_;
    switch (request) {
        case kHostRequestRegisterFont: {
            if (!data) return 0;
            RegisteredFont font{};
            std::memcpy(&font.descriptor, data, sizeof(FontDescriptor));
            // Ids are handed out 1, 2, 3, ... in the order of registration.
            font.id = static_cast<uint32_t>(self->fonts_.size() + 1);
            // Nothing may be thrown back through the reader, which is built without exceptions:
            // a font that finds no memory is noted, and the conversion reports it once the
            // reader has returned.
            try {
                self->fonts_.push_back(font);
            } catch (const std::bad_alloc&) {
                // Returning 0 cannot be confused with a font, as ids start at 1.
                self->outOfMemory_ = true;
                return 0;
            }
            return font.id;
        }
        case kHostRequestRegisterObjectIo:
            if (!data) return 0;
            // The block lives only during the call: keep a copy.
            std::memcpy(&self->objectIo_, data, sizeof(ObjectIoRegistration));
            // A later registration overwrites the earlier copy.
            self->objectIoRegistered_ = true;
            return 1;
        default:
            return 0;
    }
}

}  // namespace tarn::host
