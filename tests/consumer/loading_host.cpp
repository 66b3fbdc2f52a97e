// SPDX-License-Identifier: MIT
// The consumer host that links neither library (tarnwks::headers only) and loads both from
// their files at run time, as the platform's host does: on Windows by ordinal (the reader's
// tarnGetReaderInterface is ordinal 26 of tarnwks.dll, brindlioFillStorageIo ordinal 26 of
// brindlio.dll, the storage functions after it), elsewhere by the exports' names, ELF having no
// ordinals. The files are the installed ones (TARNWKS_READER_FILE and TARNWKS_STORAGE_FILE,
// which the build takes from the CMake package; beside the program on Windows).
//   loading_host DOCUMENT OUTPUT_STEM
#include <cstdio>
#include <memory>

#include "consumer_host.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#ifndef TARNWKS_READER_FILE
#  define TARNWKS_READER_FILE "tarnwks.dll"
#endif
#ifndef TARNWKS_STORAGE_FILE
#  define TARNWKS_STORAGE_FILE "brindlio.dll"
#endif

namespace {

// One loaded library, unloaded at the end of its scope.
class Library {
public:
    explicit Library(const char* file) : file_(file) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(file);
#else
        handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
#endif
        if (!handle_) std::fprintf(stderr, "loading_host: cannot load %s\n", file);
    }
    ~Library() {
        if (!handle_) return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // The entry with this export ordinal (Windows) or this name (elsewhere); null, with a line on
    // standard error, when the library lacks it.
    template <typename Function>
    Function entry(unsigned ordinal, const char* name) const {
        void* address = nullptr;
#if defined(_WIN32)
        (void)name;
        address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
#else
        (void)ordinal;
        address = dlsym(handle_, name);
#endif
        if (!address) std::fprintf(stderr, "loading_host: %s has no entry %u (%s)\n", file_, ordinal, name);
        return reinterpret_cast<Function>(address);
    }

private:
    const char* file_;
    void* handle_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: loading_host DOCUMENT OUTPUT_STEM\n");
        return 2;
    }
    const Library reader(TARNWKS_READER_FILE);
    const Library storage(TARNWKS_STORAGE_FILE);
    if (!reader.loaded() || !storage.loaded()) return 1;
    const ConsumerLibraries libraries = {
        reader.entry<TarnGetReaderInterfaceFn>(kTarnOrdinalGetReaderInterface, "tarnGetReaderInterface"),
        storage.entry<StorageFillTableFn>(kBrindlioOrdinalFillStorageIo, "brindlioFillStorageIo"),
        storage.entry<BrindlioOpenDocumentWithStatusFn>(kBrindlioOrdinalOpenDocumentWithStatus, "brindlioOpenDocumentWithStatus"),
        storage.entry<BrindlioEnumerateStreamsFn>(kBrindlioOrdinalEnumerateStreams, "brindlioEnumerateStreams"),
        storage.entry<BrindlioStatusTextFn>(kBrindlioOrdinalStatusText, "brindlioStatusText"),
        reader.entry<TarnVersionFn>(kTarnOrdinalVersion, "tarnVersion"),
        storage.entry<BrindlioVersionFn>(kBrindlioOrdinalVersion, "brindlioVersion"),
        reader.entry<TarnResultTextFn>(kTarnOrdinalResultText, "tarnResultText"),
        reader.entry<TarnLastFailureFn>(kTarnOrdinalLastFailure, "tarnLastFailure"),
        reader.entry<TarnFailureTextFn>(kTarnOrdinalFailureText, "tarnFailureText"),
    };
    if (!libraries.getReaderInterface || !libraries.fillStorageIo || !libraries.openDocumentWithStatus ||
        !libraries.enumerateStreams || !libraries.statusText || !libraries.readerVersion || !libraries.storageVersion ||
        !libraries.resultText || !libraries.lastFailure || !libraries.failureText)
        return 1;
    return consumerConvertDocument(&libraries, argv[1], argv[2]);
}
