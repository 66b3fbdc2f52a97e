// SPDX-License-Identifier: MIT
// What the platform's host framework gives the reader: the HostServices table (library loading
// by name, entries by number, release; the allocator block) and the host callback (font
// registration, registration of the object stream callbacks). One environment serves one
// document at a time.
#ifndef TARN_HOST_HOST_ENVIRONMENT_H
#define TARN_HOST_HOST_ENVIRONMENT_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/library_loader.h"
#include "tarnwks/host_services.h"

namespace tarn::host {

struct RegisteredFont {
    uint32_t id;
    FontDescriptor descriptor;
};

class HostEnvironment {
public:
    HostEnvironment();
    ~HostEnvironment();
    HostEnvironment(const HostEnvironment&) = delete;
    HostEnvironment& operator=(const HostEnvironment&) = delete;

    HostServices* services() { return &table_.services; }
    CountingAllocator& allocator() { return allocator_; }
    HostCallbackFn callback() const { return &HostEnvironment::hostCallback; }
    TarnWord cookie() { return reinterpret_cast<TarnWord>(this); }

    // Library names the reader may ask for, each mapped to a fixed provider. A name without a
    // provider cannot be loaded: the reader's words never choose a file. An empty provider
    // takes the name away again.
    using EntryProvider = std::function<void*(uint32_t number)>;
    void provideLibrary(const std::string& name, EntryProvider provider);
    // What the reader's document source is, and so what the storage library's slot 0 opens.
    enum class DocumentSources {
        kPaths,          // a NUL-terminated UTF-8 path, opened by the library itself
        kSources,        // a DocumentSource (document_source.h), opened through its own open
        kTextOnlyViews,  // a TextOnlyView's source (text_only_view.h): the document without its formatting
    };
    // The real storage library, from its file beside the executable ("brindlio.dll" here), its
    // table made for the sources given.
    bool provideStorageLibraryFile(std::string* error, DocumentSources sources = DocumentSources::kPaths);
    // A host whose table has no library loading at all.
    void removeLibraryLoading() { table_.services.loadLibrary = nullptr; }

    // What the reader did with the services.
    uint64_t libraryLoads() const { return loads_; }
    uint64_t libraryReleases() const { return releases_; }
    uint64_t liveLibraryHandles() const { return handles_.size(); }
    uint64_t invalidLibraryReleases() const { return invalidReleases_; }
    const std::vector<RegisteredFont>& fonts() const { return fonts_; }
    bool objectIoRegistered() const { return objectIoRegistered_; }
    const ObjectIoRegistration& objectIo() const { return objectIo_; }
    uint64_t callbackCalls() const { return callbackCalls_; }
    // A callback found no memory for what it had to keep (the reader cannot be told otherwise).
    bool outOfMemory() const { return outOfMemory_; }

    // Forget the fonts and the registration before the next document.
    void resetDocumentState();

private:
    struct Table {
        HostServices services;  // first: the reader passes its address back to us
        HostEnvironment* owner;
    };
    struct LibraryHandle {
        std::string name;
    };

    static HostEnvironment* fromServices(HostServices* services);
    static uint32_t TARN_STDCALL loadLibrary(HostServices* services, const char* name, HostLibraryHandle* handle);
    static void* TARN_STDCALL getEntry(HostServices* services, HostLibraryHandle library, uint32_t number);
    static void TARN_STDCALL releaseLibrary(HostServices* services, HostLibraryHandle library);
    static uint32_t TARN_STDCALL hostCallback(TarnWord cookie, uint32_t request, void* data);

    Table table_;
    CountingAllocator allocator_;
    std::map<std::string, EntryProvider> providers_;
    std::map<LibraryHandle*, std::unique_ptr<LibraryHandle>> handles_;
    std::unique_ptr<LoadedLibrary> storageLibrary_;
    uint64_t loads_ = 0;
    uint64_t releases_ = 0;
    uint64_t invalidReleases_ = 0;
    std::vector<RegisteredFont> fonts_;
    bool objectIoRegistered_ = false;
    ObjectIoRegistration objectIo_{};
    uint64_t callbackCalls_ = 0;
    bool outOfMemory_ = false;
};

}  // namespace tarn::host

#endif
