#include "host/output_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#  include <sys/stat.h>
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace tarn::host {

namespace fs = std::filesystem;

namespace {

std::string reason(const std::error_code& ec) { return ec.message(); }

std::string systemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

unsigned long processId() {
#if defined(_WIN32)
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A name no other writer uses: this process's id and a counter shared by its threads. The file
// is created exclusively as well, so even a name someone placed there beforehand is not used.
std::string temporaryName(const std::string& name) {
    static std::atomic<unsigned long> counter{0};
    return "." + name + "." + std::to_string(processId()) + "-" + std::to_string(counter++) +
           std::string(kTemporarySuffix);
}

// Opens a new file for writing; -1 and errno when it cannot be made or something is there.
int createExclusively(const fs::path& path) {
#if defined(_WIN32)
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_EXCL with O_CREAT refuses a symbolic link at the path as well as a file.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
#if defined(_WIN32)
        const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
        const int written = _write(fd, bytes.data(), chunk);
#else
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
#endif
        if (written == 0) errno = EIO;  // nothing written and no reason given: call it an I/O error
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool closeFile(int fd) {
#if defined(_WIN32)
    return _close(fd) == 0;
#else
    return close(fd) == 0;
#endif
}

// Renames over whatever is at `to`, a link included (the link is replaced, not followed).
bool replaceFile(const fs::path& from, const fs::path& to, std::string* problem) {
#if defined(_WIN32)
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *problem = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    *problem = systemReason(errno);
    return false;
#endif
}

}  // namespace

fs::path pathFromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string pathToUtf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

bool makeOutputDirectory(const fs::path& directory, std::string* problem) {
    std::error_code ec;
    if (fs::is_directory(directory, ec)) return true;
    if (fs::exists(directory, ec)) {
        *problem = "exists and is not a directory";
        return false;
    }
    fs::create_directories(directory, ec);
    std::error_code statusError;
    if (ec && !fs::is_directory(directory, statusError)) {
        *problem = "cannot make the directory: " + reason(ec);
        return false;
    }
    return true;
}

bool makeDirectoriesBelow(const fs::path& root, const fs::path& relative, std::string* problem) {
    fs::path current = root;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.has_root_name() || part.has_root_directory()) {
            *problem = "'" + pathToUtf8(relative) + "' leaves the output directory";
            return false;
        }
        current /= part;
        std::error_code ec;
        fs::create_directory(current, ec);
        // Made now, by another thread a moment ago, or there before: in each case it must be a
        // directory of its own, not a link to one elsewhere.
        const fs::file_status status = fs::symlink_status(current, ec);
        if (ec || status.type() != fs::file_type::directory) {
            *problem = pathToUtf8(current) + (fs::is_symlink(status) ? " is a symbolic link" : " is not a directory");
            return false;
        }
    }
    return true;
}

bool writeFileWhole(const fs::path& directory, const std::string& name, std::string_view bytes,
                    std::string* problem) {
    const fs::path temporary = directory / pathFromUtf8(temporaryName(name));
    const fs::path target = directory / pathFromUtf8(name);
    const int fd = createExclusively(temporary);
    if (fd < 0) {
        *problem = "cannot write " + pathToUtf8(target) + ": " + systemReason(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    const bool closed = closeFile(fd);
    std::string renameProblem;
    if (written && closed && replaceFile(temporary, target, &renameProblem)) return true;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *problem = "cannot write " + pathToUtf8(target) + ": " +
               (!written ? systemReason(writeError) : !closed ? "the file cannot be closed" : renameProblem);
    return false;
}

}  // namespace tarn::host
