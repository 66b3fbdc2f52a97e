// SPDX-License-Identifier: MIT
// What the tool asks of the operating system, in one place: files made, linked and renamed
// relative to a folder held open, what is at a name, modes and owners, processes, terminals,
// interrupts, temporary files and folder listings. platform_posix.cpp answers it with the POSIX
// calls (openat, linkat, renameat, O_NOFOLLOW, sigaction), platform_windows.cpp with the C
// runtime's and Win32's; CMake compiles the one of the target, so that the rest of the tool is
// the same code everywhere and what differs between the systems is read side by side.
//
// Files are the C runtime's descriptors on both (POSIX's own, Windows' _open ones); failures
// leave errno as the calls set it unless said otherwise.
#ifndef TARN_TOOL_PLATFORM_H
#define TARN_TOOL_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::tool {

struct FileIdentity;

namespace platform {

// ---- The system itself ------------------------------------------------------------------------

// "native" or "win32", as tarn --version names the build.
const char* targetName();

// Standard input and output as bytes: Windows' C runtime would otherwise turn LF into CR LF
// on the way out, and drop CR before LF and stop at Ctrl+Z on the way in.
void standardStreamsAsBytes();
// Standard input alone as bytes (a list read from it).
void standardInputAsBytes();

// The words after the program's name, in UTF-8. Windows' C runtime gives argv in the ANSI
// code page, so there they come from the wide command line; argv where it cannot be had.
std::vector<std::string> commandLineWords(int argc, char** argv);

// Whether a backslash separates the parts of a path too (and "C:" names a drive).
bool backslashSeparates();

unsigned long processId();
// Whether a process of that id runs (or may: one we may not ask about counts as running).
bool processRuns(unsigned long id);
// This machine's name; empty when it cannot be had.
std::string machineName();

// ---- Terminals --------------------------------------------------------------------------------

bool standardOutputIsTerminal();
bool standardErrorIsTerminal();
// The width in columns of the terminal standard error goes to; 0 when it does not say.
size_t standardErrorColumns();
// Runs call with the process's standard error (descriptor 2, which the C runtime's stderr
// writes to) sent into a pipe of its own, and gives what was written there meanwhile: no more
// than a pipe holds (the reader's trace line is a few bytes). Descriptor 2 is the process's, so
// the caller keeps every other thread from writing to it meanwhile. Where standard error cannot
// be sent elsewhere, call runs with it as it is and nothing is given.
std::string capturingStandardError(const std::function<void()>& call);

// ---- Memory -----------------------------------------------------------------------------------

// For a batch: memory freed stays with the process for the next document rather than go back to
// the system after each one. Giving it back (and mapping it again) changes the address space,
// which with many threads stops every core the process runs on for a moment; a batch whose
// documents each allocate and free a few hundred KB would do that for every document.
void keepFreedMemoryForReuse();

// ---- Interrupts -------------------------------------------------------------------------------

// SIGINT and SIGTERM (Ctrl+C on Windows) go to handler while caught, all of them blocked while
// it runs, without SA_RESTART; one that was ignored stays ignored.
void catchInterrupts(void (*handler)(int));
// The handlers from before catchInterrupts back.
void releaseInterrupts();
// Called by the handler that returns: Windows resets a handler before calling it.
void keepCatching(int signalNumber, void (*handler)(int));
// Ends the process as the signal ends one, so that a shell sees what happened.
void endAsSignalEnds(int signalNumber);
// A short wait that is safe in a signal handler.
void waitAMoment();
// Removes the file at a native path; safe in a signal handler.
void removeNow(const std::filesystem::path::value_type* path);

// While one lives, threads started on this thread do not take SIGINT and SIGTERM: the calling
// thread does, so that a read of a list it is waiting in is broken off and it sees the stop
// (Windows has no signal masks of threads: nothing is blocked there).
class InterruptsOnThisThreadOnly {
public:
    InterruptsOnThisThreadOnly();
    // Lets this thread take them again (threads started until then keep them blocked).
    void threadsStarted();
    ~InterruptsOnThisThreadOnly();
    InterruptsOnThisThreadOnly(const InterruptsOnThisThreadOnly&) = delete;
    InterruptsOnThisThreadOnly& operator=(const InterruptsOnThisThreadOnly&) = delete;

private:
    struct Previous;
    std::unique_ptr<Previous> previous_;
};

// ---- Files by descriptor ----------------------------------------------------------------------

// Every byte, in pieces the system takes; false when a write fails (errno set, EIO when the
// system wrote nothing and gave no reason).
bool writeAll(int fd, std::string_view bytes);
// Some bytes from the current position: their number, 0 at the end, negative on failure (with
// EINTR when a signal broke into the wait, for the caller to decide whether to go on).
long readSome(int fd, char* into, size_t size);
bool closeFile(int fd);
// Back to the file's start.
bool rewind(int fd);
// Where the next write goes, as an offset from the file's start; -1 when the file cannot seek
// (a pipe, a terminal) or every write goes to its end (opened for appending).
int64_t currentOffset(int fd);
// The next write at offset; false when the file cannot seek there.
bool seekTo(int fd, uint64_t offset);
// The first bytes of a file just opened; false when it is shorter or cannot be read.
bool readStart(int fd, unsigned char* into, size_t size);
// Empties a regular file just opened for writing (isRegular as targetOpened said).
bool empty(int fd, bool isRegular);

// A file opened for reading by its path; -1 and errno when it cannot be.
int openForReading(const std::filesystem::path& path);

// ---- What is at a path ------------------------------------------------------------------------

// The identity of the file at path; of a symbolic link itself unless followLinks. Its size in
// *size when asked for.
bool fileIdentity(const std::filesystem::path& path, bool followLinks, FileIdentity* identity, uint64_t* size);

// Whether the folder's entries can be looked at (search permission); a folder that can be
// listed but not searched gives names whose files cannot be.
bool folderSearchable(const std::filesystem::path& directory);

// ---- Folders held while outputs are written into them ---------------------------------------

// What is at a name in a folder, a link not followed.
struct Existing {
    bool there = false;
    bool regular = false;
    uint64_t device = 0, file = 0;  // its identity
    unsigned mode = 0;
    long long owner = -1, group = -1;
};

// A folder held so that every file is made relative to it. POSIX: an open descriptor of it,
// each folder below opened from the one above without following a link. Windows, which has no
// such calls: the folders from the output directory down, looked at again before each write,
// and one that has become a reparse point refused.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;

    // The folder at path (its links followed). False and the system's reason in *problem.
    static bool hold(const std::filesystem::path& path, HeldFolder* folder, std::string* problem);
    // Another hold of the same folder. False and the whole message in *problem.
    bool again(HeldFolder* copy, std::string* problem) const;
    // Makes the folder `part` in this one unless it is there, and holds it instead of this one;
    // what is there must be a folder of its own, not a link. False and the whole message in
    // *problem.
    bool descend(const std::filesystem::path& part, std::string* problem);
    // Whether it may still be written into. False and the reason in *problem when not.
    bool stillItself(std::string* problem) const;
    bool isHeld() const;
    const std::filesystem::path& path() const { return path_; }

    // A new file in the folder for writing; -1 and errno when it cannot be made or something
    // (a symbolic link too) is at the name.
    int createExclusively(const std::string& name) const;
    // A file without a name in the folder, to be linked in when whole; -1 where the system or
    // the file system has none (or allowed is false).
    int createUnnamed(bool allowed) const;
    // Links the file without a name in under name; false and errno (EEXIST when something is
    // there) when it cannot be.
    bool linkUnnamed(int fd, const std::string& name) const;
    void remove(const std::string& name) const;
    // Renames over whatever is at `to`, a link included (the link is replaced, not followed).
    // False and the system's reason in *problem.
    bool replace(const std::string& from, const std::string& to, std::string* problem) const;
    // A file opened to be read by name, a link not followed (and a FIFO not waited on).
    int openToLook(const std::string& name) const;
    // Each name in the folder (not below it).
    void list(const std::function<void(const std::string&)>& each) const;

private:
    friend Existing existingAt(const HeldFolder& folder, const std::string& name);
    std::filesystem::path path_;
    int fd_ = -1;                              // POSIX: the open folder
    bool held_ = false;                        // Windows: whether it was found a folder
    std::vector<std::filesystem::path> made_;  // Windows: the folders below the output directory, down to this one
};

// What is at the name in the folder, a link not followed.
Existing existingAt(const HeldFolder& folder, const std::string& name);

// A new file that takes the place of a regular one gets its owner where the system lets it
// and its mode (nothing on Windows).
void keepModeAndOwner(int fd, const Existing& existing);

// The file of -o opened where it is: a FIFO or a terminal (inPlace) for writing only, as a
// shell opens a redirection; a regular file for reading too, made when missing, a link not
// followed. -1 and errno.
int openTarget(const std::filesystem::path& path, bool inPlace);
// What was opened as the target: whether it is a regular file and its identity. False and
// errno when it cannot be asked.
bool targetOpened(int fd, const std::filesystem::path& path, bool* isRegular, FileIdentity* identity);

// ---- Temporary files --------------------------------------------------------------------------

// A file without a name in the folder, read and written, removed when closed; -1 and errno when
// none can be made.
int createScratchFile(const std::filesystem::path& directory);

// A copy of a document for the reader, which opens it by path, in the temporary folder: on
// Linux without a name (reached through /proc/self/fd), elsewhere a file of its own removed
// with it.
struct ReadableCopy {
    std::string path;          // what the reader opens (UTF-8); empty until the copy is whole
    std::string nameToRemove;  // the file's own name while it has one to remove
    int descriptor = -1;       // POSIX: the open file, written and reached through path
    void* handle = nullptr;    // Windows: the file being written
};
// The temporary folder as messages name it: POSIX its bytes as they are, Windows in UTF-8.
std::string shownFolder(const std::filesystem::path& directory);
// Starts the copy of standard input in directory. False and the whole message in *problem.
bool startStandardInputCopy(const std::filesystem::path& directory, ReadableCopy* copy, std::string* problem);
bool appendToReadableCopy(ReadableCopy& copy, const char* bytes, size_t size);
// Ends the writing; the copy's path is to be read from then. False when the file could not be
// written whole.
bool finishReadableCopy(ReadableCopy& copy);
void removeReadableCopy(ReadableCopy& copy);

}  // namespace platform
}  // namespace tarn::tool

#endif
