// SPDX-License-Identifier: MIT
#include "fuzz/scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_checks.h"

namespace tarn::fuzz {

namespace {

// Puts each input's bytes in one file per process and hands back its path. The directory is picked
// once, on the first call; each later call truncates and rewrites the same file.
std::string scratchDirectory() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

struct Scratch {
    std::string path = scratchDirectory() + "/tarn-fuzz-" + std::to_string(getpid()) + ".cfb";
    ~Scratch() { std::remove(path.c_str()); }
};

}  // namespace

const std::string& writeScratchFile(std::span<const uint8_t> bytes) {
    static Scratch scratch;
    std::FILE* file = std::fopen(scratch.path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot write the scratch file " + scratch.path);
    // An empty span may have a null data pointer, so fwrite is skipped and the file stays empty.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that its flush errors count too.
    FUZZ_CHECK(std::fclose(file) == 0 && written, "cannot write the scratch file " + scratch.path);
    return scratch.path;
}

}  // namespace tarn::fuzz
