// SPDX-License-Identifier: MIT
// Loading our own shared libraries the way the platform's host does: by file, then entries by
// number. Windows resolves a number as an export ordinal; ELF has no ordinals, so there each
// library's numbered entries are looked up by the symbol names of its ordinal map below.
// A build without dynamic loading (the web page's) links the libraries in and opens them by
// the same file names, entries by the same names and numbers (host/linked_libraries.h).
#ifndef TARN_HOST_LIBRARY_LOADER_H
#define TARN_HOST_LIBRARY_LOADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarn::host {

// Which symbol stands for which export ordinal of a library (used where there are no ordinals).
using OrdinalMap = std::vector<std::pair<uint32_t, const char*>>;

// brindlio: entry 26 fills the storage table.
const OrdinalMap& storageLibraryOrdinals();
// tarnwks: the seven entry points at ordinals 26 to 32 and the last failure's reason at 35 (not
// the version at 33 or the texts at 34 and 36, which the host does not call).
const OrdinalMap& readerLibraryOrdinals();

// One reference to a library file. The platform's loader is asked for each file once per
// process: the first open of a path loads it, every later open of the same path takes another
// reference to that module, and the destructor gives the reference back. A module is never
// unloaded (see library_loader.cpp for why).
class LoadedLibrary {
public:
    // Null and a message in *error when the file cannot be loaded. Safe to call from any thread.
    static std::unique_ptr<LoadedLibrary> open(const std::string& path, OrdinalMap ordinals,
                                               std::string* error);
    // Another reference to the same module, with the same ordinals: a count, without the
    // registry's lock or the file's path looked up again (a batch takes one per document, on
    // many threads at once).
    std::unique_ptr<LoadedLibrary> another() const;
    ~LoadedLibrary();

    // How many times this process has asked the platform's loader for a file, and how many
    // references to the library at `path` are held now: what the tests check the sharing by.
    static uint64_t platformLoads();
    static uint64_t references(const std::string& path);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    void* entryByName(const char* name) const;
    void* entryByNumber(uint32_t number) const;
    const std::string& path() const { return path_; }

    struct Module;  // the registry's record of a module (library_loader.cpp)

private:
    LoadedLibrary(Module* registered, void* module, std::string path, OrdinalMap ordinals)
        : registered_(registered), module_(module), path_(std::move(path)), ordinals_(std::move(ordinals)) {}
    Module* registered_;  // lives as long as the process
    void* module_;
    std::string path_;
    OrdinalMap ordinals_;
};

// "brindlio" -> "libbrindlio.so.0" here (the soname), "brindlio.dll" on Windows.
std::string sharedLibraryFileName(const std::string& baseName);

// Our libraries are found next to the running executable, in the installation's libdir relative
// to its bindir (fixed when the tool is built: ../lib/x86_64-linux-gnu for a Debian install), or
// in ../lib beside it (the build tree). When the host is linked into a shared module rather than
// an executable (the Python module, python/), the same places are taken from that module's file:
// beside it (a wheel's package folder), or the libdir relative to the folder the module is
// installed in (Debian's dist-packages/tarn). Only these fixed places are searched: a name
// that the reader asks for never becomes a search path of its own. Each name is resolved once
// per process (the executable and its libraries do not move while it runs); later calls return
// the same path without asking the file system again.
std::string findLibraryBesideExecutable(const std::string& baseName);

// Read once per process.
std::string executableDirectory();

}  // namespace tarn::host

#endif
