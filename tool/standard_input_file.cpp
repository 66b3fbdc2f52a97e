#include "tool/standard_input_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tool/output_files.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace tarn::host {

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

#if !defined(_WIN32)
bool writeAll(int descriptor, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(descriptor, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// The path through which this process reaches an open descriptor, when the system has one.
std::string descriptorPath(int descriptor) {
#  if defined(__linux__)
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
#  else
    (void)descriptor;
#  endif
    return {};
}
#endif

}  // namespace

StandardInputFile::~StandardInputFile() { remove(); }

void StandardInputFile::remove() {
#if defined(_WIN32)
    if (!nameToRemove_.empty()) DeleteFileW(pathFromUtf8(nameToRemove_).c_str());
#else
    if (!nameToRemove_.empty()) ::unlink(nameToRemove_.c_str());
    if (descriptor_ >= 0) ::close(descriptor_);
#endif
    descriptor_ = -1;
    nameToRemove_.clear();
    path_.clear();
}

#if defined(_WIN32)

bool StandardInputFile::copyStandardInput(std::string* problem) {
    remove();
    problem->clear();
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path directory = temporaryDirectory();
    HANDLE file = INVALID_HANDLE_VALUE;
    std::filesystem::path name;
    // A name of this process's own; one that is taken already is never written through.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        name = directory / ("tarn-stdin-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(counter++) + ".tmp");
        file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *problem = "cannot make a temporary file for standard input in " + pathToUtf8(directory);
        return false;
    }
    nameToRemove_ = pathToUtf8(name);
    bool written = true;
    const bool copied = copyInput(
        [&](const char* bytes, size_t size) {
            DWORD wrote = 0;
            written = WriteFile(file, bytes, static_cast<DWORD>(size), &wrote, nullptr) && wrote == size;
            return written;
        },
        problem);
    written = CloseHandle(file) && written;
    if (!copied || !written) {
        if (copied || problem->empty())
            *problem = "cannot write standard input to a temporary file in " + pathToUtf8(directory);
        remove();
        return false;
    }
    path_ = nameToRemove_;
    return true;
}

#else

bool StandardInputFile::copyStandardInput(std::string* problem) {
    remove();
    problem->clear();
    const std::filesystem::path directory = temporaryDirectory();
    int descriptor = -1;
#  if defined(O_TMPFILE)
    descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#  endif
    if (descriptor < 0) {
        std::string name = (directory / "tarn-stdin-XXXXXX").string();
        descriptor = ::mkstemp(name.data());
        if (descriptor >= 0) {
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            nameToRemove_ = name;
        }
    }
    if (descriptor < 0) {
        *problem = "cannot make a temporary file for standard input in " + directory.string() + ": " +
                   std::strerror(errno);
        return false;
    }
    descriptor_ = descriptor;
    path_ = descriptorPath(descriptor);
    if (path_.empty()) {
        if (nameToRemove_.empty()) {
            *problem = "cannot reach the temporary file for standard input";
            remove();
            return false;
        }
        path_ = nameToRemove_;
    } else if (!nameToRemove_.empty()) {
        // Reached through the descriptor: the name can go now, and nothing is left to remove.
        ::unlink(nameToRemove_.c_str());
        nameToRemove_.clear();
    }
    const bool copied = copyInput([&](const char* bytes, size_t size) { return writeAll(descriptor, bytes, size); },
                                  problem);
    if (!copied) {
        if (problem->empty()) *problem = "cannot write standard input to a temporary file in " + directory.string();
        remove();
        return false;
    }
    return true;
}

#endif

bool DocumentOperand::prepare(std::string* problem) {
    return !isStandardInput() || copy_.copyStandardInput(problem);
}

}  // namespace tarn::host
