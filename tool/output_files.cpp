#include "tool/output_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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
#  include <dirent.h>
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

// Opens a new file in the folder for writing; -1 and errno when it cannot be made or something
// is there.
int createExclusively(const OutputFolder& folder, const std::string& name) {
#if defined(_WIN32)
    return _wopen((folder.path() / pathFromUtf8(name)).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
#else
    // O_EXCL with O_CREAT refuses a symbolic link at the name as well as a file.
    return openat(folder.descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// A file without a name in the folder, to be linked in when whole; -1 where there is none.
int createUnnamed(const OutputFolder& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    // Linked in through /proc/self/fd, which needs no privilege (AT_EMPTY_PATH does).
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted || !unnamedFiles.load()) return -1;
    // File systems without such files refuse it (EOPNOTSUPP, EISDIR on old kernels, ...):
    // then the named file is used.
    return openat(folder.descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    return -1;
#endif
}

bool linkUnnamed(int fd, const OutputFolder& folder, const std::string& name) {
#if defined(__linux__) && defined(O_TMPFILE)
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder.descriptor(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)fd;
    (void)folder;
    (void)name;
    errno = ENOSYS;
    return false;
#endif
}

void removeIn(const OutputFolder& folder, const std::string& name) {
#if defined(_WIN32)
    _wunlink((folder.path() / pathFromUtf8(name)).c_str());
#else
    unlinkat(folder.descriptor(), name.c_str(), 0);
#endif
}

// Renames over whatever is at `to` in the folder, a link included (the link is replaced, not
// followed).
bool replaceFile(const OutputFolder& folder, const std::string& from, const std::string& to, std::string* problem) {
#if defined(_WIN32)
    if (!folder.stillItself(problem)) return false;
    if (MoveFileExW((folder.path() / pathFromUtf8(from)).c_str(), (folder.path() / pathFromUtf8(to)).c_str(),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    *problem = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
    return false;
#else
    if (renameat(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str()) == 0) return true;
    *problem = systemReason(errno);
    return false;
#endif
}

// What is at the name in the folder, a link not followed: whether anything is, whether it is a
// regular file, and its identity, mode and owner.
struct Existing {
    bool there = false;
    bool regular = false;
    FileIdentity identity;
    unsigned mode = 0;
    long long owner = -1, group = -1;
};

Existing existingAt(const OutputFolder& folder, const std::string& name) {
    Existing existing;
#if defined(_WIN32)
    const fs::path path = folder.path() / pathFromUtf8(name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return existing;
    existing.there = true;
    existing.regular = fs::is_regular_file(status);
    fileIdentity(path, false, &existing.identity);
#else
    struct stat status;
    if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return existing;
    existing.there = true;
    existing.regular = S_ISREG(status.st_mode);
    existing.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    existing.mode = static_cast<unsigned>(status.st_mode & 07777);
    existing.owner = static_cast<long long>(status.st_uid);
    existing.group = static_cast<long long>(status.st_gid);
#endif
    return existing;
}

// A new file takes the place of a regular one: it gets the old one's owner where the system lets
// it (a user may give a file only to a group of their own; the owner stays then) and its mode,
// so that a file of mode 600 is not opened to everyone by being written again.
void keepModeAndOwner(int fd, const Existing& existing) {
#if defined(_WIN32)
    (void)fd;
    (void)existing;
#else
    if (!existing.regular) return;
    if (fchown(fd, static_cast<uid_t>(existing.owner), static_cast<gid_t>(existing.group)) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(existing.group));
    (void)!fchmod(fd, static_cast<mode_t>(existing.mode));
#endif
}

const unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Whether the open file begins as every compound file does.
bool beginsAsACompoundFile(int fd) {
    unsigned char start[8] = {};
    size_t got = 0;
    while (got < sizeof start) {
#if defined(_WIN32)
        const int n = _read(fd, start + got, static_cast<unsigned>(sizeof start - got));
#else
        const ssize_t n = pread(fd, start + got, sizeof start - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return std::memcmp(start, kCompoundSignature, sizeof start) == 0;
}

// The rule of whyNotReplaced for what is there: its identity, and a way to look at its start.
std::string refusalOf(const FileIdentity& there, bool regular, const Untouchable& untouchable,
                      const std::function<bool()>& isCompound) {
    if (untouchable.document && *untouchable.document == there) return "is the document itself";
    if (untouchable.inputs && untouchable.inputs->contains(there)) return "is an input of this run";
    // An output of an earlier run (text, HTML, RTF, Markdown, a zip package) never begins so.
    if (regular && isCompound()) return "is a compound file (a document?): not replaced";
    return {};
}

// A regular file's start, opened by name in the folder without following a link (and without
// waiting on a FIFO that took its place meanwhile).
bool compoundFileAt(const OutputFolder& folder, const std::string& name) {
#if defined(_WIN32)
    const int fd = _wopen((folder.path() / pathFromUtf8(name)).c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) return false;
    const bool compound = beginsAsACompoundFile(fd);
    closeFile(fd);
    return compound;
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

// ---- Folders --------------------------------------------------------------------------------

OutputFolder::~OutputFolder() {
#if !defined(_WIN32)
    if (fd_ >= 0) close(fd_);
#endif
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept { *this = std::move(other); }

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    if (this == &other) return *this;
    path_ = std::move(other.path_);
#if defined(_WIN32)
    open_ = other.open_;
    made_ = std::move(other.made_);
    other.open_ = false;
#else
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
#endif
    return *this;
}

bool OutputFolder::isOpen() const {
#if defined(_WIN32)
    return open_;
#else
    return fd_ >= 0;
#endif
}

bool OutputFolder::open(const fs::path& directory, OutputFolder* folder, std::string* problem) {
    OutputFolder opened;
    opened.path_ = directory.empty() ? fs::path(".") : directory;
#if defined(_WIN32)
    std::error_code ec;
    if (!fs::is_directory(opened.path_, ec)) {
        *problem = ec ? ec.message() : "not a directory";
        return false;
    }
    opened.open_ = true;
#else
    opened.fd_ = ::open(opened.path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd_ < 0) {
        *problem = systemReason(errno);
        return false;
    }
#endif
    *folder = std::move(opened);
    return true;
}

bool OutputFolder::below(const fs::path& relative, OutputFolder* folder, std::string* problem) const {
    OutputFolder current;
    current.path_ = path_;
#if defined(_WIN32)
    current.open_ = open_;
    current.made_ = made_;
#else
    current.fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (current.fd_ < 0) {
        *problem = "cannot write into " + pathToUtf8(path_) + ": " + systemReason(errno);
        return false;
    }
#endif
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.has_root_name() || part.has_root_directory()) {
            *problem = "'" + pathToUtf8(relative) + "' leaves the output directory";
            return false;
        }
        const fs::path path = current.path_ / part;
#if defined(_WIN32)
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
        current.made_.push_back(path);
#else
        const std::string name = pathToUtf8(part);
        // The system's mkdir alone: what is there already is looked at once, by the open below.
        ::mkdirat(current.fd_, name.c_str(), 0777);
        // Made now, by another thread a moment ago, or there before: in each case it must be a
        // directory of its own, not a link to one elsewhere.
        const int next = openat(current.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat status;
            const bool link = fstatat(current.fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
            *problem = pathToUtf8(path) + (link ? " is a symbolic link"
                                           : error == ENOTDIR ? " is not a directory"
                                                              : ": " + systemReason(error));
            return false;
        }
        close(current.fd_);
        current.fd_ = next;
#endif
        current.path_ = path;
    }
    *folder = std::move(current);
    return true;
}

bool OutputFolder::stillItself(std::string* problem) const {
#if defined(_WIN32)
    for (const fs::path& part : made_) {
        const DWORD attributes = GetFileAttributesW(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            *problem = pathToUtf8(part) +
                       (attributes == INVALID_FILE_ATTRIBUTES ? " is gone" : " has become a link (a reparse point): not written into");
            return false;
        }
    }
#else
    (void)problem;
#endif
    return true;
}

bool makeDirectoriesBelow(const fs::path& root, const fs::path& relative, std::string* problem) {
    OutputFolder folder, made;
    return OutputFolder::open(root, &folder, problem) && folder.below(relative, &made, problem);
}

std::string temporaryNameFor(const std::string& name) { return temporaryName(name); }

// ---- What an output is never written over ---------------------------------------------------

void ProtectedFiles::add(const fs::path& path) {
    FileIdentity identity;
    if (fileIdentity(path, true, &identity)) add(identity);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)) && fileIdentity(path, false, &identity)) add(identity);
}

void ProtectedFiles::add(const FileIdentity& identity) {
    const std::lock_guard<std::mutex> lock(mutex_);
    files_.insert(identity);
}

bool ProtectedFiles::contains(const FileIdentity& identity) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(identity) != 0;
}

std::string whyNotReplaced(const fs::path& path, const Untouchable& untouchable) {
    FileIdentity there;
    if (!fileIdentity(path, false, &there)) return {};
    std::error_code ec;
    const bool regular = fs::is_regular_file(fs::symlink_status(path, ec));
    return refusalOf(there, regular, untouchable, [&] {
        OutputFolder folder;
        std::string ignored;
        return OutputFolder::open(path.parent_path(), &folder, &ignored) &&
               compoundFileAt(folder, pathToUtf8(path.filename()));
    });
}

bool resolveOutputTarget(const fs::path& output, OutputTarget* target, std::string* problem) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(output, ec);
    target->path = output;
    target->kind = OutputTarget::Kind::kNew;
    if (ec || !fs::exists(own)) return true;
    fs::file_status status = own;
    if (fs::is_symlink(own)) {
        status = fs::status(output, ec);
        if (ec || !fs::exists(status)) {
            // cp's rule: a link to nothing could name any place at all.
            *problem = "a symbolic link to nothing: not written through";
            return false;
        }
    }
    if (fs::is_directory(status)) {
        *problem = "is a directory";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        target->kind = OutputTarget::Kind::kOther;
        return true;
    }
    target->kind = OutputTarget::Kind::kRegular;
    if (fs::is_symlink(own)) {
        // Written beside the file the link names, and renamed over it: the link stays a link.
        target->path = fs::canonical(output, ec);
        if (ec) {
            *problem = "cannot follow the symbolic link: " + ec.message();
            return false;
        }
    }
    return true;
}

FileInPlace::FileInPlace(int fd) : fd_(fd), buffer_(std::make_unique<FileBuffer>(fd)), stream_(buffer_.get()) {}

FileInPlace::~FileInPlace() {
    if (fd_ >= 0) closeFile(fd_);
}

bool FileInPlace::close(std::string* problem) {
    auto& buffer = static_cast<FileBuffer&>(*buffer_);
    const bool written = buffer.flushAll();
    const bool closed = closeFile(fd_);
    fd_ = -1;
    if (!written) *problem = systemReason(buffer.error());
    else if (!closed) *problem = "the file cannot be closed";
    return written && closed;
}

std::unique_ptr<FileInPlace> openInPlace(const OutputTarget& target, const Untouchable& untouchable,
                                         std::string* problem) {
#if defined(_WIN32)
    const int other = _O_WRONLY | _O_BINARY;
    const int regular = _O_RDWR | _O_CREAT | _O_BINARY;
    const auto openIt = [&](int flags) { return _wopen(target.path.c_str(), flags, _S_IREAD | _S_IWRITE); };
#else
    // A FIFO or a terminal is opened for writing only, as a shell does (a FIFO waits for its
    // reader then); a regular file for reading too, to look at its start before it is emptied.
    const int other = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    const int regular = O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const auto openIt = [&](int flags) { return ::open(target.path.c_str(), flags, 0666); };
#endif
    const bool inPlace = target.kind == OutputTarget::Kind::kOther;
    const int fd = openIt(inPlace ? other : regular);
    if (fd < 0) {
        *problem = systemReason(errno);
        return nullptr;
    }
    std::unique_ptr<FileInPlace> file(new FileInPlace(fd));
    if (inPlace) return file;
    // What was opened is looked at itself, so that nothing swapped in after the look at the
    // path is emptied.
    FileIdentity there;
    bool isRegular = true;
#if defined(_WIN32)
    fileIdentity(target.path, true, &there);
#else
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *problem = systemReason(errno);
        return nullptr;
    }
    isRegular = S_ISREG(status.st_mode);
    there = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#endif
    const std::string refusal = refusalOf(there, isRegular, untouchable, [&] { return beginsAsACompoundFile(fd); });
    if (!refusal.empty()) {
        *problem = refusal;
        return nullptr;
    }
#if defined(_WIN32)
    const bool emptied = _chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0;
#else
    const bool emptied = !isRegular || ftruncate(fd, 0) == 0;
#endif
    if (!emptied) {
        *problem = systemReason(errno);
        return nullptr;
    }
    return file;
}

namespace {

// A file without a name in the system's temporary folder, read and written; -1 when none can
// be made.
int createScratchFile() {
    std::error_code ec;
    fs::path directory = fs::temp_directory_path(ec);
    if (ec || directory.empty()) directory = ".";
#if defined(_WIN32)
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
#else
    int fd = -1;
#  if defined(O_TMPFILE)
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#  endif
    if (fd >= 0) return fd;
    std::string name = (directory / "tarn-output-XXXXXX").string();
    fd = mkstemp(name.data());
    if (fd >= 0) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        unlink(name.c_str());
    }
    return fd;
#endif
}

// The scratch file's bytes, from its start, into the stream.
bool copyScratchInto(int scratch, std::ostream& out) {
#if defined(_WIN32)
    if (_lseeki64(scratch, 0, SEEK_SET) != 0) return false;
#else
    if (lseek(scratch, 0, SEEK_SET) != 0) return false;
#endif
    std::vector<char> piece(1 << 16);
    for (;;) {
#if defined(_WIN32)
        const int got = _read(scratch, piece.data(), static_cast<unsigned>(piece.size()));
#else
        const ssize_t got = read(scratch, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
#endif
        if (got < 0) return false;
        if (got == 0) return true;
        if (!out.write(piece.data(), static_cast<std::streamsize>(got))) return true;  // the file's to report
    }
}

// A producer that fails without a word (its failure as it was given to it): the write then says
// that the content cannot be made.
bool saysNothing(const Failure& failure) { return failure.reason == FailureReason::kOther && failure.detail.empty(); }

}  // namespace

bool writeIntoTarget(const OutputTarget& target, bool wholeFirst,
                     const std::function<bool(std::ostream&, Failure*)>& produce, Failure* failure) {
    const auto cannotWrite = [&](const std::string& why) {
        *failure = otherFailure("cannot write " + pathToUtf8(target.path) + ": " + why);
        return false;
    };
    int scratch = -1;
    if (wholeFirst) {
        scratch = createScratchFile();
        if (scratch < 0) return cannotWrite("no temporary file for it: " + systemReason(errno));
    }
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) closeFile(fd);
        }
    } scratchCloser{scratch};
    std::string ignored;
    std::unique_ptr<FileInPlace> file;
    if (!wholeFirst) {
        // Opened before the document is read, as a shell opens a redirection: a full device says
        // so at the first write.
        file = openInPlace(target, Untouchable{}, &ignored);
        if (!file) return cannotWrite(ignored);
    }
    FileBuffer scratchBuffer(scratch);
    std::ostream scratchStream(&scratchBuffer);
    std::ostream& stream = wholeFirst ? scratchStream : file->stream();
    Failure produceFailure;
    const bool produced = produce(stream, &produceFailure) && stream.good();
    std::string closeProblem;
    if (wholeFirst) {
        if (!scratchBuffer.flushAll()) return cannotWrite("a temporary file: " + systemReason(scratchBuffer.error()));
        if (produced) {
            file = openInPlace(target, Untouchable{}, &ignored);
            if (!file) return cannotWrite(ignored);
            if (!copyScratchInto(scratch, file->stream())) {
                file->close(&closeProblem);
                return cannotWrite("a temporary file cannot be read");
            }
        }
    }
    // A write the target refused is what the user must hear of (a full device), before what the
    // producer said of it.
    if (file && !file->close(&closeProblem)) return cannotWrite(closeProblem);
    if (!produced) {
        if (saysNothing(produceFailure)) return cannotWrite("the content cannot be made");
        *failure = std::move(produceFailure);
        return false;
    }
    return true;
}

// ---- Writing whole or not at all ------------------------------------------------------------

bool writeFileStreamed(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(std::ostream&, Failure*)>& produce, Failure* failure,
                       const Untouchable* untouchable) {
    // The temporary name is made only where one is used (it asks the system for the process id).
    std::string temporary;
    const auto nameTemporary = [&] { temporary = temporaryName(name); };
    const fs::path target = folder.path() / pathFromUtf8(name);
    const auto cannotWrite = [&](const std::string& why) {
        *failure = otherFailure("cannot write " + pathToUtf8(target) + ": " + why);
        return false;
    };
    // What is there, when something is: kept from being written over when the rule protects it,
    // else its mode and owner go to the new file.
    const auto mayReplace = [&](const Existing& existing) {
        if (!untouchable) return true;
        const std::string refusal =
            refusalOf(existing.identity, existing.regular, *untouchable, [&] { return compoundFileAt(folder, name); });
        if (refusal.empty()) return true;
        *failure = otherFailure("its output " + pathToUtf8(target) + " " + refusal);
        return false;
    };
    if (std::string moved; !folder.stillItself(&moved)) {
        *failure = otherFailure(std::move(moved));
        return false;
    }
    TemporaryRegistration registration;
    int fd = createUnnamed(folder);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        nameTemporary();
        if (!registration.take(folder.path() / pathFromUtf8(temporary))) return cannotWrite("interrupted");
        fd = createExclusively(folder, temporary);
        if (fd < 0) return cannotWrite(systemReason(errno));
        registration.named();
    }
    // From here on the named file goes again unless it is renamed into place, whatever happens.
    struct Remover {
        const OutputFolder& folder;
        const std::string* name;
        ~Remover() {
            if (name) removeIn(folder, *name);
        }
    } remover{folder, unnamed ? nullptr : &temporary};

    FileBuffer buffer(fd);
    bool produced = false;
    Failure produceFailure;
    try {
        std::ostream stream(&buffer);
        produced = produce(stream, &produceFailure) && stream.good();
    } catch (...) {
        closeFile(fd);
        throw;
    }
    const bool written = buffer.flushAll();
    if (!written || !produced) {
        closeFile(fd);
        if (!written) return cannotWrite(systemReason(buffer.error()));
        if (saysNothing(produceFailure)) return cannotWrite("the content cannot be made");
        *failure = std::move(produceFailure);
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
        if (linkUnnamed(fd, folder, name)) {
            if (closeFile(fd)) return true;
            // The system could not say the bytes are kept: the file just made goes again.
            removeIn(folder, name);
            return cannotWrite("the file cannot be closed");
        }
        if (errno != EEXIST) {
            const int linkError = errno;
            closeFile(fd);
            return cannotWrite(systemReason(linkError));
        }
        const Existing existing = existingAt(folder, name);
        if (!mayReplace(existing)) {
            closeFile(fd);
            return false;
        }
        keepModeAndOwner(fd, existing);
        nameTemporary();
        const bool taken = registration.take(folder.path() / pathFromUtf8(temporary));
        const bool linked = taken && linkUnnamed(fd, folder, temporary);
        const int linkError = errno;
        const bool closed = closeFile(fd);
        if (!linked) return cannotWrite(taken ? systemReason(linkError) : "interrupted");
        remover.name = &temporary;
        if (!closed) return cannotWrite("the file cannot be closed");
    } else {
        const Existing existing = existingAt(folder, name);
        if (existing.there) keepModeAndOwner(fd, existing);
        if (!closeFile(fd)) return cannotWrite("the file cannot be closed");
        registration.busy();
        if (existing.there && !mayReplace(existing)) return false;
    }
    std::string renameProblem;
    if (!replaceFile(folder, temporary, name, &renameProblem)) return cannotWrite(renameProblem);
    remover.name = nullptr;
    return true;
}

bool writeFileStreamed(const fs::path& directory, const std::string& name,
                       const std::function<bool(std::ostream&, Failure*)>& produce, Failure* failure,
                       const Untouchable* untouchable) {
    OutputFolder folder;
    if (std::string why; !OutputFolder::open(directory, &folder, &why)) {
        *failure = otherFailure("cannot write " + pathToUtf8(directory / pathFromUtf8(name)) + ": " + why);
        return false;
    }
    return writeFileStreamed(folder, name, produce, failure, untouchable);
}

bool writeFileWhole(const OutputFolder& folder, const std::string& name, std::string_view bytes,
                    Failure* failure) {
    return writeFileStreamed(
        folder, name,
        [&](std::ostream& out, Failure*) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return true;
        },
        failure);
}

bool writeFileWhole(const fs::path& directory, const std::string& name, std::string_view bytes,
                    Failure* failure) {
    OutputFolder folder;
    if (std::string why; !OutputFolder::open(directory, &folder, &why)) {
        *failure = otherFailure("cannot write " + pathToUtf8(directory / pathFromUtf8(name)) + ": " + why);
        return false;
    }
    return writeFileWhole(folder, name, bytes, failure);
}

size_t removeStalePartialFiles(const OutputFolder& folder) {
    size_t removed = 0;
    const auto consider = [&](const std::string& fileName) {
        const unsigned long writer = writerOfTemporaryName(fileName);
        if (writer == 0 || writer == processId()) return;
        const Existing existing = existingAt(folder, fileName);
        if (!existing.regular || processRuns(writer)) return;
        removeIn(folder, fileName);
        ++removed;
    };
#if defined(_WIN32)
    std::error_code ec;
    std::string ignored;
    if (!folder.stillItself(&ignored)) return 0;
    for (fs::directory_iterator it(folder.path(), ec), end; !ec && it != end; it.increment(ec)) {
        try {
            consider(pathToUtf8(it->path().filename()));
        } catch (const std::exception&) {
            continue;  // a name this system cannot give as UTF-8 is none of ours
        }
    }
#else
    // The open folder's own listing, so that a link swapped in for it is not listed.
    const int fd = fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0) close(fd);
        return 0;
    }
    while (const dirent* entry = readdir(listing)) consider(entry->d_name);
    closedir(listing);
#endif
    return removed;
}

size_t removeStalePartialFiles(const fs::path& directory) {
    OutputFolder folder;
    std::string ignored;
    return OutputFolder::open(directory, &folder, &ignored) ? removeStalePartialFiles(folder) : 0;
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
