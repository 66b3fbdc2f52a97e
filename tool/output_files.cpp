#include "tool/output_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <streambuf>
#include <system_error>
#include <vector>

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
#  include <signal.h>
#  include <sys/stat.h>
#  include <time.h>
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

// Whether a process of that id runs (or may: one we may not ask about counts as running).
bool processRuns(unsigned long id) {
#if defined(_WIN32)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    if (id == 0 || id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#endif
}

// Eight hex digits that tell this machine from others writing into the same shared directory
// (a hash of its host name), so that a run removes only leftovers of processes it can ask about.
const std::string& machineTag() {
    static const std::string tag = [] {
        char host[256] = {};
#if defined(_WIN32)
        DWORD size = sizeof host;
        if (!GetComputerNameA(host, &size)) host[0] = 0;
#else
        if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
#endif
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char* c = host; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
        return std::string(text);
    }();
    return tag;
}

// The part of an output's name a temporary name keeps: enough to tell whose it is, short
// enough that the dots, the machine's tag, the process id and the counter (20 digits at most
// each) and the suffix still fit in 255 bytes. Cut before a UTF-8 sequence, not inside one.
constexpr size_t kNameKept = 255 - 1 - 1 - 8 - 1 - 20 - 1 - 20 - kTemporarySuffix.size();

std::string keptPartOf(const std::string& name) {
    if (name.size() <= kNameKept) return name;
    size_t cut = kNameKept;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

bool allDigits(const std::string& text, const char* digits) {
    return !text.empty() && text.size() <= 20 && text.find_first_not_of(digits) == std::string::npos;
}

// The process id in a temporary name this machine's writers give, ".NAME.MACHINE-PID-N.tarn-partial"
// (or ".NAME.PID-N.tarn-partial", as tarn named them before the machine was in the name); 0
// when it is none of those.
unsigned long writerOfTemporaryName(const std::string& fileName) {
    if (fileName.size() < 1 + kTemporarySuffix.size() || fileName[0] != '.' ||
        fileName.compare(fileName.size() - kTemporarySuffix.size(), kTemporarySuffix.size(), kTemporarySuffix) != 0)
        return 0;
    const std::string stem = fileName.substr(0, fileName.size() - kTemporarySuffix.size());
    const size_t dot = stem.rfind('.');
    if (dot == 0 || dot == std::string::npos) return 0;
    std::string tail = stem.substr(dot + 1);
    const size_t firstDash = tail.find('-');
    if (firstDash == std::string::npos) return 0;
    if (tail.find('-', firstDash + 1) != std::string::npos) {
        // Another machine's: left to a run there, which can tell whether its writer still runs.
        if (tail.substr(0, firstDash) != machineTag()) return 0;
        tail = tail.substr(firstDash + 1);
    }
    const size_t dash = tail.find('-');
    if (dash == std::string::npos || !allDigits(tail.substr(0, dash), "0123456789") ||
        !allDigits(tail.substr(dash + 1), "0123456789"))
        return 0;
    try {
        return std::stoul(tail.substr(0, dash));
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- The temporary files being written, for a signal handler to remove ----------------------
//
// A handler may only touch lock-free atomics and call what is safe in one, so the paths sit in
// slots of fixed size. A slot is free, being filled (its path not yet whole), named (a file may
// be at its path: the handler removes it) or busy (its writer is creating, linking or renaming
// the file this moment: the handler waits a little for the call to end, then removes what is
// there). A writer checks after taking a slot that no signal came, so that no file is made
// after the handler has looked.

enum SlotState : int { kFree, kFilling, kNamed, kBusy };

constexpr size_t kSlots = 256;
constexpr size_t kSlotPath = 4096;

struct Slot {
    std::atomic<int> state{kFree};
    fs::path::value_type path[kSlotPath];
};

Slot slots[kSlots];
std::atomic<bool> interrupted{false};
std::atomic<bool> firstAsksToStop{false};
std::atomic<int> stopAskedBy{0};
std::atomic<bool> unnamedFiles{true};

void removeNow(const fs::path::value_type* path) {
#if defined(_WIN32)
    _wunlink(path);
#else
    unlink(path);
#endif
}

void waitAMoment() {
#if defined(_WIN32)
    Sleep(1);
#else
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
#endif
}

// What the handler does: every file a writer has at a name is removed.
void removeRegisteredFiles() {
    interrupted.store(true);
    for (Slot& slot : slots) {
        // A writer on another thread ends its call soon; one on this thread, interrupted in
        // it, never does: then what is there is removed after a short wait.
        for (int wait = 0; wait < 100 && slot.state.load() == kBusy; ++wait) waitAMoment();
        const int state = slot.state.load();
        if (state == kNamed || state == kBusy) removeNow(slot.path);
    }
}

// A slot holding a temporary path, busy when taken; none (and nothing to remove on a signal)
// when every slot is taken or the path is too long for one.
class TemporaryRegistration {
public:
    // False when a signal has come: the file must not be made.
    bool take(const fs::path& path) {
        const fs::path::string_type& native = path.native();
        if (native.size() < kSlotPath) {
            for (size_t i = 0; i < kSlots && !slot_; ++i) {
                int expected = kFree;
                if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
                slot_ = &slots[i];
                std::copy(native.begin(), native.end(), slot_->path);
                slot_->path[native.size()] = 0;
                slot_->state.store(kBusy);
            }
        }
        return !interrupted.load();
    }
    void named() { set(kNamed); }
    void busy() { set(kBusy); }
    ~TemporaryRegistration() { set(kFree); }

private:
    void set(int state) {
        if (slot_) slot_->state.store(state);
    }
    Slot* slot_ = nullptr;
};

#if !defined(_WIN32)
struct sigaction previousActions[2];
const int handledSignals[2] = {SIGINT, SIGTERM};
bool handling[2] = {false, false};
#else
void (*previousHandlers[2])(int) = {nullptr, nullptr};
const int handledSignals[2] = {SIGINT, SIGTERM};
bool handling[2] = {false, false};
#endif

extern "C" void onInterrupt(int signalNumber) {
    int none = 0;
    if (firstAsksToStop.load() && stopAskedBy.compare_exchange_strong(none, signalNumber)) {
#if defined(_WIN32)
        std::signal(signalNumber, onInterrupt);  // Windows resets the handler before calling it
#endif
        return;
    }
    removeRegisteredFiles();
    // Ended as the signal ends a process, so that a shell sees what happened.
#if defined(_WIN32)
    std::signal(signalNumber, SIG_DFL);
#else
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
#endif
    std::raise(signalNumber);
}

// ---- Writing ------------------------------------------------------------------------------

// A name no other writer uses: this machine, this process's id and a counter shared by its
// threads. The file is created exclusively as well, so even a name someone placed there
// beforehand is not used.
std::string temporaryName(const std::string& name) {
    static std::atomic<unsigned long> counter{0};
    return "." + keptPartOf(name) + "." + machineTag() + "-" + std::to_string(processId()) + "-" +
           std::to_string(counter++) + std::string(kTemporarySuffix);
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

// A file without a name in directory, to be linked in when whole; -1 where there is none.
int createUnnamed(const fs::path& directory) {
#if defined(__linux__) && defined(O_TMPFILE)
    // Linked in through /proc/self/fd, which needs no privilege (AT_EMPTY_PATH does).
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted || !unnamedFiles.load()) return -1;
    // File systems without such files refuse it (EOPNOTSUPP, EISDIR on old kernels, ...):
    // then the named file is used.
    return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)directory;
    return -1;
#endif
}

bool linkUnnamed(int fd, const fs::path& path) {
#if defined(__linux__) && defined(O_TMPFILE)
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)fd;
    (void)path;
    errno = ENOSYS;
    return false;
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

// A stream's bytes into a file, in pieces; the first write that fails keeps its errno and
// fails the stream.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int fd) : fd_(fd), buffer_(kSize) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    bool flushAll() { return drain() && error_ == 0; }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return drain() ? 0 : -1; }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override {
        if (offset != 0 || way != std::ios_base::cur || !(which & std::ios_base::out)) return pos_type(off_type(-1));
        return pos_type(static_cast<off_type>(written_ + static_cast<uint64_t>(pptr() - pbase())));
    }

private:
    static constexpr size_t kSize = 1 << 16;

    bool drain() {
        if (error_) return false;
        const std::string_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
        if (!writeAll(fd_, pending)) {
            error_ = errno ? errno : EIO;
            return false;
        }
        written_ += pending.size();
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return true;
    }

    int fd_;
    std::vector<char> buffer_;
    uint64_t written_ = 0;
    int error_ = 0;
};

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
#if defined(_WIN32)
        fs::create_directory(current, ec);
#else
        // The system's mkdir alone: what is there already is looked at once, below (the
        // library's create_directory would stat it a second time).
        ::mkdir(current.c_str(), 0777);
#endif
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

std::string temporaryNameFor(const std::string& name) { return temporaryName(name); }

bool writeFileStreamed(const fs::path& directory, const std::string& name,
                       const std::function<bool(std::ostream&, std::string*)>& produce, std::string* problem,
                       const std::function<bool(std::string*)>& mayReplace) {
    // The temporary name is made only where one is used (it asks the system for the process id).
    fs::path temporary;
    const auto nameTemporary = [&] { temporary = directory / pathFromUtf8(temporaryName(name)); };
    const fs::path target = directory / pathFromUtf8(name);
    const auto cannotWrite = [&](const std::string& why) {
        *problem = "cannot write " + pathToUtf8(target) + ": " + why;
        return false;
    };
    TemporaryRegistration registration;
    int fd = createUnnamed(directory);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        nameTemporary();
        if (!registration.take(temporary)) return cannotWrite("interrupted");
        fd = createExclusively(temporary);
        if (fd < 0) return cannotWrite(systemReason(errno));
        registration.named();
    }
    // From here on the named file goes again unless it is renamed into place, whatever happens.
    struct Remover {
        const fs::path* path;
        ~Remover() {
            if (!path) return;
            std::error_code ignored;
            fs::remove(*path, ignored);
        }
    } remover{unnamed ? nullptr : &temporary};

    FileBuffer buffer(fd);
    bool produced = false;
    std::string produceProblem;
    try {
        std::ostream stream(&buffer);
        produced = produce(stream, &produceProblem) && stream.good();
    } catch (...) {
        closeFile(fd);
        throw;
    }
    const bool written = buffer.flushAll();
    if (!written || !produced) {
        closeFile(fd);
        if (!written) return cannotWrite(systemReason(buffer.error()));
        if (produceProblem.empty()) return cannotWrite("the content cannot be made");
        *problem = produceProblem;
        return false;
    }
    if (unnamed) {
        // Where nothing is at the name (the usual case), the file is linked in under it at once:
        // it appears whole, with one call. A link never replaces what is there; that is met as
        // EEXIST, and then the file goes in under a temporary name and is renamed over it.
        if (interrupted.load()) {
            closeFile(fd);
            return cannotWrite("interrupted");
        }
        if (linkUnnamed(fd, target)) {
            if (closeFile(fd)) return true;
            // The system could not say the bytes are kept: the file just made goes again.
            std::error_code ignored;
            fs::remove(target, ignored);
            return cannotWrite("the file cannot be closed");
        }
        if (errno != EEXIST) {
            const int linkError = errno;
            closeFile(fd);
            return cannotWrite(systemReason(linkError));
        }
        if (mayReplace && !mayReplace(problem)) {
            closeFile(fd);
            return false;
        }
        nameTemporary();
        const bool taken = registration.take(temporary);
        const bool linked = taken && linkUnnamed(fd, temporary);
        const int linkError = errno;
        const bool closed = closeFile(fd);
        if (!linked) return cannotWrite(taken ? systemReason(linkError) : "interrupted");
        remover.path = &temporary;
        if (!closed) return cannotWrite("the file cannot be closed");
    } else {
        if (!closeFile(fd)) return cannotWrite("the file cannot be closed");
        registration.busy();
        std::error_code ec;
        if (mayReplace && fs::exists(fs::symlink_status(target, ec)) && !mayReplace(problem)) return false;
    }
    std::string renameProblem;
    if (!replaceFile(temporary, target, &renameProblem)) return cannotWrite(renameProblem);
    remover.path = nullptr;
    return true;
}

bool writeFileWhole(const fs::path& directory, const std::string& name, std::string_view bytes,
                    std::string* problem) {
    return writeFileStreamed(
        directory, name,
        [&](std::ostream& out, std::string*) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return true;
        },
        problem);
}

size_t removeStalePartialFiles(const fs::path& directory) {
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        unsigned long writer = 0;
        try {
            writer = writerOfTemporaryName(pathToUtf8(it->path().filename()));
        } catch (const std::exception&) {
            continue;  // a name this system cannot give as UTF-8 is none of ours
        }
        std::error_code statusError;
        if (writer == 0 || writer == processId() || !it->is_regular_file(statusError) || it->is_symlink(statusError) ||
            processRuns(writer))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

PartialFilesRemovedOnInterrupt::PartialFilesRemovedOnInterrupt(FirstInterrupt first) {
    interrupted.store(false);
    stopAskedBy.store(0);
    firstAsksToStop.store(first == FirstInterrupt::kAsksToStop);
    for (size_t i = 0; i < 2; ++i) {
#if defined(_WIN32)
        previousHandlers[i] = std::signal(handledSignals[i], onInterrupt);
        handling[i] = previousHandlers[i] != SIG_ERR;
        if (previousHandlers[i] == SIG_IGN) {
            std::signal(handledSignals[i], SIG_IGN);
            handling[i] = false;
        }
#else
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        for (int other : handledSignals) sigaddset(&action.sa_mask, other);
        if (sigaction(handledSignals[i], nullptr, &previousActions[i]) != 0 ||
            previousActions[i].sa_handler == SIG_IGN)
            continue;
        handling[i] = sigaction(handledSignals[i], &action, nullptr) == 0;
#endif
    }
}

int PartialFilesRemovedOnInterrupt::stopSignal() { return stopAskedBy.load(); }

PartialFilesRemovedOnInterrupt::~PartialFilesRemovedOnInterrupt() {
    firstAsksToStop.store(false);
    for (size_t i = 0; i < 2; ++i) {
        if (!handling[i]) continue;
#if defined(_WIN32)
        std::signal(handledSignals[i], previousHandlers[i]);
#else
        sigaction(handledSignals[i], &previousActions[i], nullptr);
#endif
        handling[i] = false;
    }
}

void useUnnamedTemporaryFiles(bool use) { unnamedFiles.store(use); }

bool fileIdentity(const fs::path& path, bool followLinks, FileIdentity* identity, uint64_t* size) {
#if defined(_WIN32)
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
#else
    struct stat status;
    if ((followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return false;
    identity->device = static_cast<uint64_t>(status.st_dev);
    identity->file = static_cast<uint64_t>(status.st_ino);
    if (size) *size = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
    return true;
#endif
}

}  // namespace tarn::host
