// SPDX-License-Identifier: MIT
// The tool's system calls on Windows (see platform.h): the C runtime's descriptors and Win32.
// Windows has no calls relative to an open folder, so a held folder is its path, and each
// folder from the output directory down is looked at again before a write into it.
#include "tool/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "tool/output_files.h"

namespace tarn::tool::platform {

namespace fs = std::filesystem;

// ---- The system itself ------------------------------------------------------------------------

const char* targetName() { return "win32"; }

void standardStreamsAsBytes() {
    // Standard output carries stream bytes (cfb cat) and listings that must be the same bytes on
    // every platform; the C runtime's text mode would turn each LF into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    // A document read from standard input ('-') is bytes too: text mode would drop each CR
    // before an LF and stop at the first Ctrl+Z.
    _setmode(_fileno(stdin), _O_BINARY);
}

void standardInputAsBytes() { _setmode(0, _O_BINARY); }

std::vector<std::string> commandLineWords(int argc, char** argv) {
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> words;
        for (int i = 1; i < count; ++i) {
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string word(bytes > 1 ? bytes - 1 : 0, '\0');
            if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), bytes, nullptr, nullptr);
            words.push_back(std::move(word));
        }
        LocalFree(wide);
        return words;
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool backslashSeparates() { return true; }

unsigned long processId() { return static_cast<unsigned long>(_getpid()); }

bool processRuns(unsigned long id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::string machineName() {
    char host[256] = {};
    DWORD size = sizeof host;
    if (!GetComputerNameA(host, &size)) host[0] = 0;
    return host;
}

// ---- Terminals --------------------------------------------------------------------------------

bool standardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// The C runtime's descriptor 2 pointed at a pipe for the call and back after it. A pipe's read
// cannot be made not to block here, so a NUL byte (which no line the reader writes holds) is
// written after the call and the pipe read up to it.
std::string capturingStandardError(const std::function<void()>& call) {
    static int saved = -1;
    static int pipeEnds[2] = {-1, -1};
    if (saved < 0 && _pipe(pipeEnds, 4096, _O_BINARY | _O_NOINHERIT) == 0 && (saved = _dup(2)) < 0) {
        _close(pipeEnds[0]);
        _close(pipeEnds[1]);
    }
    if (saved < 0 || (std::fflush(stderr), _dup2(pipeEnds[1], 2)) != 0) {
        call();
        return {};
    }
    call();
    std::fflush(stderr);
    _dup2(saved, 2);
    std::string written;
    if (_write(pipeEnds[1], "", 1) != 1) return written;
    char c = 0;
    while (_read(pipeEnds[0], &c, 1) == 1 && c != '\0') written += c;
    return written;
}

size_t standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) && info.srWindow.Right > info.srWindow.Left)
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 0;
}

// ---- Interrupts -------------------------------------------------------------------------------

namespace {

void (*previousHandlers[2])(int) = {nullptr, nullptr};
const int handledSignals[2] = {SIGINT, SIGTERM};
bool handling[2] = {false, false};

}  // namespace

void catchInterrupts(void (*handler)(int)) {
    for (size_t i = 0; i < 2; ++i) {
        previousHandlers[i] = std::signal(handledSignals[i], handler);
        handling[i] = previousHandlers[i] != SIG_ERR;
        if (previousHandlers[i] == SIG_IGN) {
            std::signal(handledSignals[i], SIG_IGN);
            handling[i] = false;
        }
    }
}

void releaseInterrupts() {
    for (size_t i = 0; i < 2; ++i) {
        if (!handling[i]) continue;
        std::signal(handledSignals[i], previousHandlers[i]);
        handling[i] = false;
    }
}

void keepCatching(int signalNumber, void (*handler)(int)) { std::signal(signalNumber, handler); }

void endAsSignalEnds(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The Windows heap keeps what is freed for reuse as it is.
void keepFreedMemoryForReuse() {}

void waitAMoment() { Sleep(1); }

void removeNow(const fs::path::value_type* path) { _wunlink(path); }

// Windows has no signal mask of a thread: nothing to block.
struct InterruptsOnThisThreadOnly::Previous {};

InterruptsOnThisThreadOnly::InterruptsOnThisThreadOnly() {}

void InterruptsOnThisThreadOnly::threadsStarted() {}

InterruptsOnThisThreadOnly::~InterruptsOnThisThreadOnly() {}

// ---- Files by descriptor ----------------------------------------------------------------------

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
        const int written = _write(fd, bytes.data(), chunk);
        if (written == 0) errno = EIO;  // nothing written and no reason given: call it an I/O error
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

long readSome(int fd, char* into, size_t size) { return _read(fd, into, static_cast<unsigned>(size)); }

bool closeFile(int fd) { return _close(fd) == 0; }

bool rewind(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0; }

int64_t currentOffset(int fd) {
    // The C library seeks in a pipe or a console without a word; the handle's type says.
    const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    if (type != FILE_TYPE_DISK) return -1;
    return _lseeki64(fd, 0, SEEK_CUR);
}

bool seekTo(int fd, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX) || currentOffset(fd) < 0) return false;
    return _lseeki64(fd, static_cast<int64_t>(offset), SEEK_SET) == static_cast<int64_t>(offset);
}

bool readStart(int fd, unsigned char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const int n = _read(fd, into + got, static_cast<unsigned>(size - got));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool empty(int fd, bool) { return _chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0; }

int openForReading(const fs::path& path) { return _wopen(path.c_str(), _O_RDONLY | _O_BINARY); }

// ---- What is at a path ------------------------------------------------------------------------

bool fileIdentity(const fs::path& path, bool followLinks, FileIdentity* identity, uint64_t* size) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return false;
    identity->device = information.dwVolumeSerialNumber;
    identity->file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    if (size) *size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return true;
}

bool folderSearchable(const fs::path&) { return true; }

// ---- Folders held while outputs are written into them ---------------------------------------

HeldFolder::~HeldFolder() = default;

HeldFolder::HeldFolder(HeldFolder&& other) noexcept { *this = std::move(other); }

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this == &other) return *this;
    path_ = std::move(other.path_);
    held_ = other.held_;
    made_ = std::move(other.made_);
    other.held_ = false;
    return *this;
}

bool HeldFolder::hold(const fs::path& path, HeldFolder* folder, std::string* problem) {
    HeldFolder held;
    held.path_ = path;
    std::error_code ec;
    if (!fs::is_directory(held.path_, ec)) {
        *problem = ec ? ec.message() : "not a directory";
        return false;
    }
    held.held_ = true;
    *folder = std::move(held);
    return true;
}

bool HeldFolder::again(HeldFolder* copy, std::string*) const {
    HeldFolder held;
    held.path_ = path_;
    held.held_ = held_;
    held.made_ = made_;
    *copy = std::move(held);
    return true;
}

bool HeldFolder::descend(const fs::path& part, std::string* problem) {
    const fs::path path = path_ / part;
    std::error_code ec;
    fs::create_directory(path, ec);
    // Made now, by another thread a moment ago, or there before: in each case it must be a
    // directory of its own, not a link (a reparse point) to one elsewhere.
    const fs::file_status status = fs::symlink_status(path, ec);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (ec || status.type() != fs::file_type::directory ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        *problem = pathToUtf8(path) + (status.type() == fs::file_type::directory || fs::is_symlink(status)
                                           ? " is a symbolic link"
                                           : " is not a directory");
        return false;
    }
    made_.push_back(path);
    path_ = path;
    return true;
}

bool HeldFolder::stillItself(std::string* problem) const {
    for (const fs::path& part : made_) {
        const DWORD attributes = GetFileAttributesW(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            *problem = pathToUtf8(part) +
                       (attributes == INVALID_FILE_ATTRIBUTES ? " is gone" : " has become a link (a reparse point): not written into");
            return false;
        }
    }
    return true;
}

bool HeldFolder::isHeld() const { return held_; }

int HeldFolder::createExclusively(const std::string& name) const {
    return _wopen((path_ / pathFromUtf8(name)).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

int HeldFolder::createUnnamed(bool) const { return -1; }

bool HeldFolder::linkUnnamed(int, const std::string&) const {
    errno = ENOSYS;
    return false;
}

void HeldFolder::remove(const std::string& name) const { _wunlink((path_ / pathFromUtf8(name)).c_str()); }

bool HeldFolder::replace(const std::string& from, const std::string& to, std::string* problem) const {
    if (!stillItself(problem)) return false;
    if (MoveFileExW((path_ / pathFromUtf8(from)).c_str(), (path_ / pathFromUtf8(to)).c_str(),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    *problem = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
    return false;
}

int HeldFolder::openToLook(const std::string& name) const {
    return _wopen((path_ / pathFromUtf8(name)).c_str(), _O_RDONLY | _O_BINARY);
}

void HeldFolder::list(const std::function<void(const std::string&)>& each) const {
    std::error_code ec;
    std::string ignored;
    if (!stillItself(&ignored)) return;
    for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
        try {
            each(pathToUtf8(it->path().filename()));
        } catch (const std::exception&) {
            continue;  // a name this system cannot give as UTF-8 is none of ours
        }
    }
}

Existing existingAt(const HeldFolder& folder, const std::string& name) {
    Existing existing;
    const fs::path path = folder.path_ / pathFromUtf8(name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return existing;
    existing.there = true;
    existing.regular = fs::is_regular_file(status);
    FileIdentity identity;
    platform::fileIdentity(path, false, &identity, nullptr);
    existing.device = identity.device;
    existing.file = identity.file;
    return existing;
}

void keepModeAndOwner(int, const Existing&) {}

int openTarget(const fs::path& path, bool inPlace) {
    const int other = _O_WRONLY | _O_BINARY;
    const int regular = _O_RDWR | _O_CREAT | _O_BINARY;
    return _wopen(path.c_str(), inPlace ? other : regular, _S_IREAD | _S_IWRITE);
}

bool targetOpened(int, const fs::path& path, bool* isRegular, FileIdentity* identity) {
    *isRegular = true;
    platform::fileIdentity(path, true, identity, nullptr);
    return true;
}

// ---- Temporary files --------------------------------------------------------------------------

int createScratchFile(const fs::path& directory) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path name = directory / ("tarn-output-" + std::to_string(processId()) + "-" +
                                           std::to_string(counter++) + ".tmp");
        // Removed by the system when it is closed.
        const int fd = _wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string shownFolder(const fs::path& directory) { return pathToUtf8(directory); }

bool startStandardInputCopy(const fs::path& directory, ReadableCopy* copy, std::string* problem) {
    static std::atomic<unsigned> counter{0};
    HANDLE file = INVALID_HANDLE_VALUE;
    fs::path name;
    // A name of this process's own; one that is taken already is never written through.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        name = directory / ("tarn-stdin-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(counter++) + ".tmp");
        file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *problem = "cannot make a temporary file for standard input in " + shownFolder(directory);
        return false;
    }
    copy->nameToRemove = pathToUtf8(name);
    copy->handle = file;
    return true;
}

bool appendToReadableCopy(ReadableCopy& copy, const char* bytes, size_t size) {
    DWORD wrote = 0;
    return WriteFile(static_cast<HANDLE>(copy.handle), bytes, static_cast<DWORD>(size), &wrote, nullptr) &&
           wrote == size;
}

// Closed before the reader opens it (it was made for this process's writing alone).
bool finishReadableCopy(ReadableCopy& copy) {
    const bool closed = CloseHandle(static_cast<HANDLE>(copy.handle)) != 0;
    copy.handle = nullptr;
    if (closed) copy.path = copy.nameToRemove;
    return closed;
}

void removeReadableCopy(ReadableCopy& copy) {
    if (copy.handle) CloseHandle(static_cast<HANDLE>(copy.handle));
    if (!copy.nameToRemove.empty()) DeleteFileW(pathFromUtf8(copy.nameToRemove).c_str());
    copy = ReadableCopy{};
}

}  // namespace tarn::tool::platform
