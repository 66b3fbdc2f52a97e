#include "host/library_loader.h"

#include "reader/entry_points.h"
#include "storage/brindlio_api.h"

#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <unistd.h>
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
    };
    return map;
}

std::unique_ptr<LoadedLibrary> LoadedLibrary::open(const std::string& path, OrdinalMap ordinals,
                                                   std::string* error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        if (error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(reinterpret_cast<void*>(module), path, std::move(ordinals)));
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) {
            const char* why = dlerror();
            *error = "cannot load " + path + (why ? std::string(": ") + why : std::string());
        }
        return nullptr;
    }
    return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(module, path, std::move(ordinals)));
#endif
}

LoadedLibrary::~LoadedLibrary() {
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(module_));
#else
    dlclose(module_);
#endif
}

void* LoadedLibrary::entryByName(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module_), name));
#else
    return dlsym(module_, name);
#endif
}

void* LoadedLibrary::entryByNumber(uint32_t number) const {
#if defined(_WIN32)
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
    return "lib" + baseName + ".so";
#endif
}

std::string executableDirectory() {
#if defined(_WIN32)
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

std::string findLibraryBesideExecutable(const std::string& baseName) {
    namespace fs = std::filesystem;
    const fs::path dir = executableDirectory();
    const std::string file = sharedLibraryFileName(baseName);
    for (const fs::path& candidate : {dir / file, dir / ".." / "lib" / file}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return (dir / file).string();
}

}  // namespace tarn::host
