// SPDX-License-Identifier: MIT
#include "tool/output_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <streambuf>
#include <system_error>
#include <vector>

#include "tool/platform.h"

namespace tarn::tool {

using host::Failure;
using host::FailureReason;
using host::otherFailure;

namespace fs = std::filesystem;

namespace {

std::string reason(const std::error_code& ec) { return ec.message(); }

std::string systemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

using platform::processId;
using platform::processRuns;

// Eight hex digits that tell this machine from others writing into the same shared directory
// (a hash of its host name), so that a run removes only leftovers of processes it can ask about.
const std::string& machineTag() {
    static const std::string tag = [] {
        const std::string host = platform::machineName();
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char* c = host.c_str(); *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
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

// What the handler does: every file a writer has at a name is removed.
void removeRegisteredFiles() {
    interrupted.store(true);
    for (Slot& slot : slots) {
        // A writer on another thread ends its call soon; one on this thread, interrupted in
        // it, never does: then what is there is removed after a short wait.
        for (int wait = 0; wait < 100 && slot.state.load() == kBusy; ++wait) platform::waitAMoment();
        const int state = slot.state.load();
        if (state == kNamed || state == kBusy) platform::removeNow(slot.path);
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

extern "C" void onInterrupt(int signalNumber) {
    int none = 0;
    if (firstAsksToStop.load() && stopAskedBy.compare_exchange_strong(none, signalNumber)) {
        platform::keepCatching(signalNumber, onInterrupt);
        return;
    }
    removeRegisteredFiles();
    platform::endAsSignalEnds(signalNumber);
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

using platform::closeFile;

// The 64 KiB a file's bytes gather in before they are written. A batch writes thousands of
// small files on each of its threads: a file's buffer is kept for the next file rather than
// allocate and clear 64 KiB for every one (which, freed again, is also what makes the C library
// give memory back to the system and take it again, a change of the address space that stops
// every other thread of the process for a moment). The spares are the process's, under a lock
// taken once per file: there are never more of them than files open at once, one per thread. (A
// thread_local spare would be simpler, but with MinGW's threads a thread_local's storage can be
// freed before its destructor runs at the thread's exit.)
class PieceBuffer {
public:
    static constexpr size_t kSize = 1 << 16;
    PieceBuffer() {
        Spares& spares = sparesOfProcess();
        {
            const std::lock_guard<std::mutex> lock(spares.lock);
            if (!spares.buffers.empty()) {
                bytes_ = std::move(spares.buffers.back());
                spares.buffers.pop_back();
            }
        }
        if (!bytes_) bytes_.reset(new char[kSize]);
    }
    ~PieceBuffer() {
        Spares& spares = sparesOfProcess();
        const std::lock_guard<std::mutex> lock(spares.lock);
        try {
            spares.buffers.push_back(std::move(bytes_));
        } catch (const std::bad_alloc&) {
            // No room to keep it: it is freed with this buffer.
        }
    }
    PieceBuffer(const PieceBuffer&) = delete;
    PieceBuffer& operator=(const PieceBuffer&) = delete;
    char* data() const { return bytes_.get(); }

private:
    struct Spares {
        std::mutex lock;
        std::vector<std::unique_ptr<char[]>> buffers;
    };
    static Spares& sparesOfProcess() {
        static Spares spares;
        return spares;
    }
    std::unique_ptr<char[]> bytes_;
};

// A stream's bytes into a file, in pieces; the first write that fails keeps its errno and
// fails the stream. Positions count from where the file was when the buffer began; a file that
// can seek (a regular one, not a pipe) can be sought in, so that a zip writer goes back to fill in
// a member's header.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + kSize); }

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
        const uint64_t here = written_ + static_cast<uint64_t>(pptr() - pbase());
        if (!(which & std::ios_base::out)) return pos_type(off_type(-1));
        if (offset == 0 && way == std::ios_base::cur) return pos_type(static_cast<off_type>(here));
        if (way == std::ios_base::cur) return seekpos(pos_type(static_cast<off_type>(here) + offset), which);
        if (way == std::ios_base::beg) return seekpos(pos_type(offset), which);
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        const off_type to = off_type(position);
        if (!(which & std::ios_base::out) || to < 0 || !drain()) return pos_type(off_type(-1));
        // Whether the file can seek is asked at the first seek, not when the buffer is made: most
        // outputs never seek, and a batch spends no system call per document on asking. Until
        // then every byte went out in order, so the file's offset is where the buffer began plus
        // what it wrote.
        if (origin_ == kNotAskedYet) {
            const int64_t now = platform::currentOffset(fd_);
            origin_ = now < 0 ? -1 : now - static_cast<int64_t>(written_);
        }
        if (origin_ < 0) return pos_type(off_type(-1));
        if (!platform::seekTo(fd_, static_cast<uint64_t>(origin_) + static_cast<uint64_t>(to))) return pos_type(off_type(-1));
        written_ = static_cast<uint64_t>(to);
        return position;
    }

private:
    static constexpr size_t kSize = PieceBuffer::kSize;

    bool drain() {
        if (error_) return false;
        const std::string_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
        if (!platform::writeAll(fd_, pending)) {
            error_ = errno ? errno : EIO;
            return false;
        }
        written_ += pending.size();
        setp(buffer_.data(), buffer_.data() + kSize);
        return true;
    }

    int fd_;
    static constexpr int64_t kNotAskedYet = -2;
    int64_t origin_ = kNotAskedYet;  // the file's offset at the buffer's start; -1 when it cannot seek
    PieceBuffer buffer_;
    uint64_t written_ = 0;
    int error_ = 0;
};

// What is at the name in the folder, a link not followed: whether anything is, whether it is a
// regular file, and its identity, mode and owner.
struct Existing {
    bool there = false;
    bool regular = false;
    FileIdentity identity;
    platform::Existing own;
};

Existing existingAt(const OutputFolder& folder, const std::string& name) {
    Existing existing;
    existing.own = platform::existingAt(folder.held(), name);
    existing.there = existing.own.there;
    existing.regular = existing.own.regular;
    existing.identity = {existing.own.device, existing.own.file};
    return existing;
}

// A new file takes the place of a regular one: it gets the old one's owner where the system lets
// it (a user may give a file only to a group of their own; the owner stays then) and its mode,
// so that a file of mode 600 is not opened to everyone by being written again.
void keepModeAndOwner(int fd, const Existing& existing) { platform::keepModeAndOwner(fd, existing.own); }

const unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Whether the open file begins as every compound file does.
bool beginsAsACompoundFile(int fd) {
    unsigned char start[8] = {};
    if (!platform::readStart(fd, start, sizeof start)) return false;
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
    const int fd = folder.held().openToLook(name);
    if (fd < 0) return false;
    const bool compound = beginsAsACompoundFile(fd);
    closeFile(fd);
    return compound;
}

}  // namespace

bool fileBeginsAsACompoundFile(const fs::path& path) {
    const int fd = platform::openForReading(path);
    if (fd < 0) return false;
    const bool compound = beginsAsACompoundFile(fd);
    closeFile(fd);
    return compound;
}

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

namespace {
thread_local int outputError = 0;
}  // namespace

int lastOutputError() { return outputError; }

bool OutputFolder::open(const fs::path& directory, OutputFolder* folder, std::string* problem) {
    OutputFolder opened;
    if (!platform::HeldFolder::hold(directory.empty() ? fs::path(".") : directory, &opened.held_, problem)) return false;
    *folder = std::move(opened);
    return true;
}

bool OutputFolder::below(const fs::path& relative, OutputFolder* folder, std::string* problem) const {
    OutputFolder current;
    outputError = 0;
    if (!held_.again(&current.held_, problem)) return false;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.has_root_name() || part.has_root_directory()) {
            *problem = "'" + pathToUtf8(relative) + "' leaves the output directory";
            return false;
        }
        if (!current.held_.descend(part, problem)) {
            outputError = errno;
            return false;
        }
    }
    *folder = std::move(current);
    return true;
}

bool OutputFolder::stillItself(std::string* problem) const { return held_.stillItself(problem); }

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
    const bool inPlace = target.kind == OutputTarget::Kind::kOther;
    const int fd = platform::openTarget(target.path, inPlace);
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
    if (!platform::targetOpened(fd, target.path, &isRegular, &there)) {
        *problem = systemReason(errno);
        return nullptr;
    }
    const std::string refusal = refusalOf(there, isRegular, untouchable, [&] { return beginsAsACompoundFile(fd); });
    if (!refusal.empty()) {
        *problem = refusal;
        return nullptr;
    }
    const bool emptied = platform::empty(fd, isRegular);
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
    return platform::createScratchFile(directory);
}

// The scratch file's bytes, from its start, into the stream.
bool copyScratchInto(int scratch, std::ostream& out) {
    if (!platform::rewind(scratch)) return false;
    std::vector<char> piece(1 << 16);
    for (;;) {
        const long got = platform::readSome(scratch, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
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
    outputError = 0;
    const auto systemRefused = [&](int error) {
        outputError = error;
        return cannotWrite(systemReason(error));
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
    int fd = folder.held().createUnnamed(unnamedFiles.load());
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        nameTemporary();
        if (!registration.take(folder.path() / pathFromUtf8(temporary))) return cannotWrite("interrupted");
        fd = folder.held().createExclusively(temporary);
        if (fd < 0) return systemRefused(errno);
        registration.named();
    }
    // From here on the named file goes again unless it is renamed into place, whatever happens.
    struct Remover {
        const OutputFolder& folder;
        const std::string* name;
        ~Remover() {
            if (name) folder.held().remove(*name);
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
        if (!written) return systemRefused(buffer.error());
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
        if (folder.held().linkUnnamed(fd, name)) {
            if (closeFile(fd)) return true;
            // The system could not say the bytes are kept: the file just made goes again.
            folder.held().remove(name);
            return cannotWrite("the file cannot be closed");
        }
        if (errno != EEXIST) {
            const int linkError = errno;
            closeFile(fd);
            return systemRefused(linkError);
        }
        const Existing existing = existingAt(folder, name);
        if (!mayReplace(existing)) {
            closeFile(fd);
            return false;
        }
        keepModeAndOwner(fd, existing);
        nameTemporary();
        const bool taken = registration.take(folder.path() / pathFromUtf8(temporary));
        const bool linked = taken && folder.held().linkUnnamed(fd, temporary);
        const int linkError = errno;
        const bool closed = closeFile(fd);
        if (!linked) return taken ? systemRefused(linkError) : cannotWrite("interrupted");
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
    if (!folder.held().replace(temporary, name, &renameProblem)) return cannotWrite(renameProblem);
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
        folder.held().remove(fileName);
        ++removed;
    };
    folder.held().list(consider);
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
    platform::catchInterrupts(onInterrupt);
}

int PartialFilesRemovedOnInterrupt::stopSignal() { return stopAskedBy.load(); }

PartialFilesRemovedOnInterrupt::~PartialFilesRemovedOnInterrupt() {
    firstAsksToStop.store(false);
    platform::releaseInterrupts();
}

void useUnnamedTemporaryFiles(bool use) { unnamedFiles.store(use); }

bool fileIdentity(const fs::path& path, bool followLinks, FileIdentity* identity, uint64_t* size) {
    return platform::fileIdentity(path, followLinks, identity, size);
}

}  // namespace tarn::tool
