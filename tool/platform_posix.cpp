// SPDX-License-Identifier: MIT
// The tool's system calls on Linux and the other POSIX systems (see platform.h).
#include "tool/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include <dirent.h>
#if defined(__GLIBC__)
#  include <malloc.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "tool/output_files.h"

namespace tarn::tool::platform {

namespace fs = std::filesystem;

namespace {

std::string systemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

// ---- The system itself ------------------------------------------------------------------------

const char* targetName() { return "native"; }

void standardStreamsAsBytes() {}

void standardInputAsBytes() {}

std::vector<std::string> commandLineWords(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool backslashSeparates() { return false; }

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

bool processRuns(unsigned long id) {
    if (id == 0 || id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::string machineName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return host;
}

// ---- Terminals --------------------------------------------------------------------------------

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

size_t standardErrorColumns() {
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 0;
}

// Descriptor 2 is pointed at the pipe for the call and back at a copy of itself after it. The
// pipe and the copy are made once and kept: a call costs two dup2 and a read or two. The pipe's
// reading end does not block, so that an empty pipe ends the read.
std::string capturingStandardError(const std::function<void()>& call) {
    static int saved = -1;
    static int pipeEnds[2] = {-1, -1};
    if (saved < 0) {
        if (pipe(pipeEnds) != 0) pipeEnds[0] = pipeEnds[1] = -1;
        else if (fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) != 0 || fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC) != 0 ||
                 fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC) != 0 || (saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) < 0) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            pipeEnds[0] = pipeEnds[1] = -1;
        }
    }
    if (saved < 0) {
        call();
        return {};
    }
    std::fflush(stderr);
    if (dup2(pipeEnds[1], STDERR_FILENO) < 0) {
        call();
        return {};
    }
    call();
    std::fflush(stderr);
    while (dup2(saved, STDERR_FILENO) < 0 && errno == EINTR) {
    }
    std::string written;
    char piece[512];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], piece, sizeof piece);
        if (got > 0) written.append(piece, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR) continue;
        else break;
    }
    return written;
}

// ---- Interrupts -------------------------------------------------------------------------------

namespace {

struct sigaction previousActions[2];
const int handledSignals[2] = {SIGINT, SIGTERM};
bool handling[2] = {false, false};

}  // namespace

void catchInterrupts(void (*handler)(int)) {
    for (size_t i = 0; i < 2; ++i) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        for (int other : handledSignals) sigaddset(&action.sa_mask, other);
        if (sigaction(handledSignals[i], nullptr, &previousActions[i]) != 0 ||
            previousActions[i].sa_handler == SIG_IGN)
            continue;
        handling[i] = sigaction(handledSignals[i], &action, nullptr) == 0;
    }
}

void releaseInterrupts() {
    for (size_t i = 0; i < 2; ++i) {
        if (!handling[i]) continue;
        sigaction(handledSignals[i], &previousActions[i], nullptr);
        handling[i] = false;
    }
}

void keepCatching(int, void (*)(int)) {}

void endAsSignalEnds(int signalNumber) {
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    std::raise(signalNumber);
}

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // glibc gives a thread's heap back above the trim threshold and maps blocks above the mmap
    // threshold of their own; both thresholds otherwise move with what is freed. Fixed at the
    // largest the mmap threshold may be (32 MiB), with the trim threshold twice that, as glibc's
    // own adjustment would leave them: only a block of more than 32 MiB is mapped, and freed
    // memory goes back once more than 64 MiB of it is free at a heap's end.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void waitAMoment() {
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
}

void removeNow(const fs::path::value_type* path) { unlink(path); }

struct InterruptsOnThisThreadOnly::Previous {
    sigset_t mask;
    bool blocked = false;
};

InterruptsOnThisThreadOnly::InterruptsOnThisThreadOnly() : previous_(std::make_unique<Previous>()) {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    previous_->blocked = pthread_sigmask(SIG_BLOCK, &interrupts, &previous_->mask) == 0;
}

void InterruptsOnThisThreadOnly::threadsStarted() {
    if (previous_->blocked) pthread_sigmask(SIG_SETMASK, &previous_->mask, nullptr);
    previous_->blocked = false;
}

InterruptsOnThisThreadOnly::~InterruptsOnThisThreadOnly() { threadsStarted(); }

// ---- Files by descriptor ----------------------------------------------------------------------

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;  // nothing written and no reason given: call it an I/O error
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

long readSome(int fd, char* into, size_t size) { return static_cast<long>(read(fd, into, size)); }

bool closeFile(int fd) { return close(fd) == 0; }

bool rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

int64_t currentOffset(int fd) {
    // A descriptor opened for appending (the shell's >>) reports offsets and accepts seeks, but
    // every write still goes to the end: a writer that seeks back to fill in a header would
    // append it instead. Such a descriptor counts as one that cannot seek.
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_APPEND)) return -1;
    return static_cast<int64_t>(lseek(fd, 0, SEEK_CUR));
}

bool seekTo(int fd, uint64_t offset) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool readStart(int fd, unsigned char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, into + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool empty(int fd, bool isRegular) { return !isRegular || ftruncate(fd, 0) == 0; }

int openForReading(const fs::path& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// ---- What is at a path ------------------------------------------------------------------------

bool fileIdentity(const fs::path& path, bool followLinks, FileIdentity* identity, uint64_t* size) {
    struct stat status;
    if ((followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return false;
    identity->device = static_cast<uint64_t>(status.st_dev);
    identity->file = static_cast<uint64_t>(status.st_ino);
    if (size) *size = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
    return true;
}

bool folderSearchable(const fs::path& directory) { return faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) == 0; }

// ---- Folders held while outputs are written into them ---------------------------------------

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) close(fd_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept { *this = std::move(other); }

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this == &other) return *this;
    path_ = std::move(other.path_);
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
}

bool HeldFolder::hold(const fs::path& path, HeldFolder* folder, std::string* problem) {
    HeldFolder held;
    held.path_ = path;
    held.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held.fd_ < 0) {
        *problem = systemReason(errno);
        return false;
    }
    *folder = std::move(held);
    return true;
}

bool HeldFolder::again(HeldFolder* copy, std::string* problem) const {
    HeldFolder held;
    held.path_ = path_;
    held.fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (held.fd_ < 0) {
        *problem = "cannot write into " + pathToUtf8(path_) + ": " + systemReason(errno);
        return false;
    }
    *copy = std::move(held);
    return true;
}

bool HeldFolder::descend(const fs::path& part, std::string* problem) {
    const fs::path path = path_ / part;
    const std::string name = pathToUtf8(part);
    // The system's mkdir alone: what is there already is looked at once, by the open below.
    const int unmade = ::mkdirat(fd_, name.c_str(), 0777) == 0 ? 0 : errno;
    // Made now, by another thread a moment ago, or there before: in each case it must be a
    // directory of its own, not a link to one elsewhere.
    const int next = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
        // Not there because it could not be made (a full disk, a read-only one): that is the reason.
        const int error = errno == ENOENT && unmade != 0 && unmade != EEXIST ? unmade : errno;
        struct stat status;
        const bool link = fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
        *problem = pathToUtf8(path) + (link ? " is a symbolic link"
                                       : error == ENOTDIR ? " is not a directory"
                                                          : ": " + systemReason(error));
        errno = error;
        return false;
    }
    close(fd_);
    fd_ = next;
    path_ = path;
    return true;
}

bool HeldFolder::stillItself(std::string*) const { return true; }

bool HeldFolder::isHeld() const { return fd_ >= 0; }

int HeldFolder::createExclusively(const std::string& name) const {
    // O_EXCL with O_CREAT refuses a symbolic link at the name as well as a file.
    return openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int HeldFolder::createUnnamed(bool allowed) const {
#if defined(__linux__) && defined(O_TMPFILE)
    // Linked in through /proc/self/fd, which needs no privilege (AT_EMPTY_PATH does).
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted || !allowed) return -1;
    // File systems without such files refuse it (EOPNOTSUPP, EISDIR on old kernels, ...):
    // then the named file is used.
    return openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)allowed;
    return -1;
#endif
}

bool HeldFolder::linkUnnamed(int fd, const std::string& name) const {
#if defined(__linux__) && defined(O_TMPFILE)
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)fd;
    (void)name;
    errno = ENOSYS;
    return false;
#endif
}

void HeldFolder::remove(const std::string& name) const { unlinkat(fd_, name.c_str(), 0); }

bool HeldFolder::replace(const std::string& from, const std::string& to, std::string* problem) const {
    if (renameat(fd_, from.c_str(), fd_, to.c_str()) == 0) return true;
    *problem = systemReason(errno);
    return false;
}

int HeldFolder::openToLook(const std::string& name) const {
    return openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

void HeldFolder::list(const std::function<void(const std::string&)>& each) const {
    // The open folder's own listing, so that a link swapped in for it is not listed.
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0) close(fd);
        return;
    }
    while (const dirent* entry = readdir(listing)) each(entry->d_name);
    closedir(listing);
}

Existing existingAt(const HeldFolder& folder, const std::string& name) {
    Existing existing;
    struct stat status;
    if (fstatat(folder.fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return existing;
    existing.there = true;
    existing.regular = S_ISREG(status.st_mode);
    existing.device = static_cast<uint64_t>(status.st_dev);
    existing.file = static_cast<uint64_t>(status.st_ino);
    existing.mode = static_cast<unsigned>(status.st_mode & 07777);
    existing.owner = static_cast<long long>(status.st_uid);
    existing.group = static_cast<long long>(status.st_gid);
    return existing;
}

void keepModeAndOwner(int fd, const Existing& existing) {
    if (!existing.regular) return;
    if (fchown(fd, static_cast<uid_t>(existing.owner), static_cast<gid_t>(existing.group)) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(existing.group));
    (void)!fchmod(fd, static_cast<mode_t>(existing.mode));
}

int openTarget(const fs::path& path, bool inPlace) {
    // A FIFO or a terminal is opened for writing only, as a shell does (a FIFO waits for its
    // reader then); a regular file for reading too, to look at its start before it is emptied.
    const int other = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    const int regular = O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    return ::open(path.c_str(), inPlace ? other : regular, 0666);
}

bool targetOpened(int fd, const fs::path&, bool* isRegular, FileIdentity* identity) {
    // What was opened is looked at itself, so that nothing swapped in after the look at the
    // path is emptied.
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    *isRegular = S_ISREG(status.st_mode);
    *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

// ---- Temporary files --------------------------------------------------------------------------

int createScratchFile(const fs::path& directory) {
    int fd = -1;
#if defined(O_TMPFILE)
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd >= 0) return fd;
    std::string name = (directory / "tarn-output-XXXXXX").string();
    fd = mkstemp(name.data());
    if (fd >= 0) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        unlink(name.c_str());
    }
    return fd;
}

namespace {

// The path through which this process reaches an open descriptor, when the system has one.
std::string descriptorPath(int descriptor) {
#if defined(__linux__)
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
#else
    (void)descriptor;
#endif
    return {};
}

}  // namespace

std::string shownFolder(const fs::path& directory) { return directory.string(); }

bool startStandardInputCopy(const fs::path& directory, ReadableCopy* copy, std::string* problem) {
    int descriptor = -1;
#if defined(O_TMPFILE)
    descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (descriptor < 0) {
        std::string name = (directory / "tarn-stdin-XXXXXX").string();
        descriptor = ::mkstemp(name.data());
        if (descriptor >= 0) {
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            copy->nameToRemove = name;
        }
    }
    if (descriptor < 0) {
        *problem = "cannot make a temporary file for standard input in " + shownFolder(directory) + ": " +
                   std::strerror(errno);
        return false;
    }
    copy->descriptor = descriptor;
    copy->path = descriptorPath(descriptor);
    if (copy->path.empty()) {
        if (copy->nameToRemove.empty()) {
            *problem = "cannot reach the temporary file for standard input";
            removeReadableCopy(*copy);
            return false;
        }
        copy->path = copy->nameToRemove;
    } else if (!copy->nameToRemove.empty()) {
        // Reached through the descriptor: the name can go now, and nothing is left to remove.
        ::unlink(copy->nameToRemove.c_str());
        copy->nameToRemove.clear();
    }
    return true;
}

bool appendToReadableCopy(ReadableCopy& copy, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(copy.descriptor, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// The descriptor stays open: the path reaches the file through it.
bool finishReadableCopy(ReadableCopy&) { return true; }

void removeReadableCopy(ReadableCopy& copy) {
    if (!copy.nameToRemove.empty()) ::unlink(copy.nameToRemove.c_str());
    if (copy.descriptor >= 0) ::close(copy.descriptor);
    copy = ReadableCopy{};
}

}  // namespace tarn::tool::platform
