// SPDX-License-Identifier: MIT
#include "tool/standard_input_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tool/output_files.h"
#include "tool/platform.h"

namespace tarn::tool {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

std::filesystem::path temporaryDirectory() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error || directory.empty()) directory = std::filesystem::path(".");
    return directory;
}

// Whether the first bytes can begin a compound file: its eight-byte signature, or as much of it
// as there is.
bool beginsAsACompoundFile(const char* bytes, size_t size) {
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return std::memcmp(bytes, kSignature, std::min(size, sizeof kSignature)) == 0;
}

// Reads standard input to its end, handing each piece to put; false when a read fails or put
// does. Input whose first piece does not begin as a compound file is not read on: that piece
// alone is handed on, for the reader to say what it is, so that endless input (/dev/zero) or
// a large file of something else is never copied whole.
template <typename Put>
bool copyInput(Put put, std::string* problem) {
    std::vector<char> buffer(kCopyChunk);
    for (bool first = true;; first = false) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), stdin);
        if (got > 0 && !put(buffer.data(), got)) return false;
        if (first && !beginsAsACompoundFile(buffer.data(), got)) return true;
        if (got < buffer.size()) {
            if (std::ferror(stdin)) {
                *problem = "cannot read standard input";
                return false;
            }
            return true;
        }
    }
}

}  // namespace

StandardInputFile::~StandardInputFile() { remove(); }

void StandardInputFile::remove() { platform::removeReadableCopy(copy_); }

bool StandardInputFile::copyStandardInput(std::string* problem) {
    remove();
    problem->clear();
    const std::filesystem::path directory = temporaryDirectory();
    if (!platform::startStandardInputCopy(directory, &copy_, problem)) return false;
    const bool copied = copyInput(
        [&](const char* bytes, size_t size) { return platform::appendToReadableCopy(copy_, bytes, size); }, problem);
    const bool finished = platform::finishReadableCopy(copy_);
    if (!copied || !finished) {
        if (copied || problem->empty())
            *problem = "cannot write standard input to a temporary file in " + platform::shownFolder(directory);
        remove();
        return false;
    }
    return true;
}

bool DocumentOperand::prepare(std::string* problem) {
    // An ordinary path passes without a look at the file; whether it opens shows later.
    return !isStandardInput() || copy_.copyStandardInput(problem);
}

}  // namespace tarn::tool
