// SPDX-License-Identifier: MIT
#include "host/library_loader.h"

#include "tarnwks/entry_points.h"
#include "tarnwks/brindlio_api.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#if defined(TARN_LINKED_LIBRARIES)
#  include "host/linked_libraries.h"
#elif defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <unistd.h>
#endif

// The installation's libdir relative to its bindir, from the build (host/CMakeLists.txt).
#if !defined(TARN_INSTALL_LIBDIR_FROM_BINDIR)
#  define TARN_INSTALL_LIBDIR_FROM_BINDIR "../lib"
#endif
// The same libdir relative to the folder the Python module is installed in (python/), from the
// build too: ../../../x86_64-linux-gnu from Debian's dist-packages/tarn.
#if !defined(TARN_INSTALL_LIBDIR_FROM_PYTHON_MODULE)
#  define TARN_INSTALL_LIBDIR_FROM_PYTHON_MODULE "../lib"
#endif
#if defined(__GLIBC__) && !defined(TARN_LINKED_LIBRARIES)
#  include <link.h>
#endif

namespace tarn::host {

const OrdinalMap& storageLibraryOrdinals() {
    static const OrdinalMap map = {{kBrindlioOrdinalFillStorageIo, "brindlioFillStorageIo"}};
    return map;
}

const OrdinalMap& readerLibraryOrdinals() {
    static const OrdinalMap map = {
        {kTarnOrdinalGetReaderInterface, "tarnGetReaderInterface"},
        {kTarnOrdinalAllocateContext, "tarnAllocateContext"},
        {kTarnOrdinalCloseStream, "tarnCloseStream"},
        {kTarnOrdinalFillBuffer, "tarnFillBuffer"},
        {kTarnOrdinalFreeContext, "tarnFreeContext"},
        {kTarnOrdinalInitDoc, "tarnInitDoc"},
        {kTarnOrdinalOpenStream, "tarnOpenStream"},
        {kTarnOrdinalLastFailure, "tarnLastFailure"},
    };
    return map;
}

struct LoadedLibrary::Module {
    explicit Module(void* module) : handle(module) {}
    void* handle;
    std::atomic<uint64_t> references{0};
};

namespace {

// The process's loaded libraries: path -> module and the references held to it.
//
// A document loads the storage library when it starts and releases it when it ends, and a batch
// converts thousands of documents, many at once. Loading a file maps it (several mmaps) and
// unloading unmaps it; every munmap in a process with many threads takes the address space's
// lock and makes every other core drop its TLB entries, so a batch that unloads per document
// serialises its threads on it. The registry therefore NEVER unloads (no dlclose, no
// FreeLibrary): a module, once loaded, stays mapped until the process exits, the way a library
// the platform's host keeps loaded does. Dropping the last reference only brings the count to
// zero; the next open of the path is a count again.
//
// The map and the count of loads are under the mutex; a module's references are counted apart
// from them, so that a reference taken from one already held (LoadedLibrary::another) and a
// reference given back take no lock: a record, once in the map, is never removed or moved.
struct ModuleRegistry {
    using Module = LoadedLibrary::Module;
    std::mutex mutex;
    std::map<std::string, Module> modules;
    uint64_t platformLoads = 0;
};

ModuleRegistry& registry() {
    static ModuleRegistry* instance = new ModuleRegistry;  // never destroyed: outlives every reference
    return *instance;
}

void* platformOpen(const std::string& path, std::string* error) {
#if defined(TARN_LINKED_LIBRARIES)
    // The "module" is the library's entry in the table of linked-in libraries.
    const void* module = linkedLibraryFor(path);
    if (!module && error) *error = "cannot load " + path + ": no such library is linked in";
    return const_cast<void*>(module);
#elif defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module && error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        const char* why = dlerror();
        *error = "cannot load " + path + (why ? std::string(": ") + why : std::string());
    }
    return module;
#endif
}

}  // namespace

std::unique_ptr<LoadedLibrary> LoadedLibrary::open(const std::string& path, OrdinalMap ordinals,
                                                   std::string* error) {
    ModuleRegistry& modules = registry();
    std::lock_guard<std::mutex> lock(modules.mutex);
    auto found = modules.modules.find(path);
    if (found == modules.modules.end()) {
        ++modules.platformLoads;
        void* handle = platformOpen(path, error);
        // A file that does not load is not remembered: it may be there next time.
        if (!handle) return nullptr;
        found = modules.modules.try_emplace(path, handle).first;
    }
    Module* module = &found->second;
    std::unique_ptr<LoadedLibrary> library(new LoadedLibrary(module, module->handle, path, std::move(ordinals)));
    module->references.fetch_add(1, std::memory_order_relaxed);
    return library;
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::another() const {
    std::unique_ptr<LoadedLibrary> library(new LoadedLibrary(registered_, module_, path_, ordinals_));
    registered_->references.fetch_add(1, std::memory_order_relaxed);
    return library;
}

LoadedLibrary::~LoadedLibrary() {
    // The module stays loaded: see ModuleRegistry.
    registered_->references.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t LoadedLibrary::platformLoads() {
    ModuleRegistry& modules = registry();
    std::lock_guard<std::mutex> lock(modules.mutex);
    return modules.platformLoads;
}

uint64_t LoadedLibrary::references(const std::string& path) {
    ModuleRegistry& modules = registry();
    std::lock_guard<std::mutex> lock(modules.mutex);
    auto found = modules.modules.find(path);
    return found == modules.modules.end() ? 0 : found->second.references.load(std::memory_order_relaxed);
}

void* LoadedLibrary::entryByName(const char* name) const {
#if defined(TARN_LINKED_LIBRARIES)
    return linkedEntry(static_cast<const LinkedLibrary*>(module_), name);
#elif defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module_), name));
#else
    return dlsym(module_, name);
#endif
}

void* LoadedLibrary::entryByNumber(uint32_t number) const {
#if defined(_WIN32) && !defined(TARN_LINKED_LIBRARIES)
    // An ordinal is passed as the low word of the name pointer.
    return reinterpret_cast<void*>(
        GetProcAddress(reinterpret_cast<HMODULE>(module_), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(number & 0xFFFF))));
#else
    for (const auto& [ordinal, symbol] : ordinals_)
        if (ordinal == number) return entryByName(symbol);
    return nullptr;
#endif
}

std::string sharedLibraryFileName(const std::string& baseName) {
#if defined(_WIN32)
    return baseName + ".dll";
#elif defined(__APPLE__)
    return "lib" + baseName + ".dylib";
#else
    // The soname, which the runtime packages hold (the unversioned name is the development
    // link, in tarn-dev only): its number is the major version, as the header states it.
    return "lib" + baseName + ".so." + std::to_string(TARN_VERSION_MAJOR);
#endif
}

namespace {

std::string readExecutableDirectory() {
#if defined(TARN_LINKED_LIBRARIES)
    return ".";
#elif defined(_WIN32)
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return ".";
    return std::filesystem::path(std::string(buffer, length)).parent_path().string();
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return self.parent_path().string();
#endif
}

// The shared module this code is linked into when that is not the executable: the Python
// extension module (python/), which Python loads by its full path. Empty for the executable (the
// tool, whose program map has no name) and where the system cannot say.
std::string readHoldingModulePath() {
#if defined(__GLIBC__) && !defined(TARN_LINKED_LIBRARIES)
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&readHoldingModulePath), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 || !map || !map->l_name || map->l_name[0] != '/')
        return {};
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(map->l_name, ec);
    return ec ? std::string() : real.string();
#else
    return {};
#endif
}

std::string probeBesideExecutable(const std::string& baseName) {
#if defined(TARN_LINKED_LIBRARIES)
    // Linked in: there is no file to look for (nor, in the web page, a file system to look in).
    return sharedLibraryFileName(baseName);
#else
    namespace fs = std::filesystem;
    // The places are fixed relative to the binary that holds this host: the executable, or the
    // Python module that links it in (a module is no executable of its own: Python's is
    // /usr/bin/python3 or a virtual environment's link to it, which says nothing about where
    // the module's libraries are).
    const std::string module = readHoldingModulePath();
    const fs::path dir = module.empty() ? fs::path(executableDirectory()) : fs::path(module).parent_path();
    const char* installedLibdir = module.empty() ? TARN_INSTALL_LIBDIR_FROM_BINDIR : TARN_INSTALL_LIBDIR_FROM_PYTHON_MODULE;
    const std::string file = sharedLibraryFileName(baseName);
    // Three fixed places, in this order: beside the executable or module (Windows, where the
    // DLLs lie beside tarn.exe; a wheel, whose package folder carries them), the installation's
    // libdir as seen from its bindir or from the module's folder (../lib, or
    // ../lib/x86_64-linux-gnu on Debian: TARN_INSTALL_LIBDIR_FROM_BINDIR and
    // TARN_INSTALL_LIBDIR_FROM_PYTHON_MODULE, fixed when the host is built), and ../lib (the build
    // tree).
    for (const fs::path& candidate : {dir / file, dir / installedLibdir / file, dir / ".." / "lib" / file}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return (dir / file).string();
#endif
}

}  // namespace

std::string executableDirectory() {
    static const std::string directory = readExecutableDirectory();
    return directory;
}

std::string findLibraryBesideExecutable(const std::string& baseName) {
    static std::mutex mutex;
    static std::map<std::string, std::string>* resolved = new std::map<std::string, std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = resolved->find(baseName);
    if (found == resolved->end()) found = resolved->emplace(baseName, probeBesideExecutable(baseName)).first;
    return found->second;
}

}  // namespace tarn::host
