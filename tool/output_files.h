// SPDX-License-Identifier: MIT
// Files the converters write: each written whole or not at all, inside a directory the user
// named, never through a symbolic link that a document's tree or anyone else placed there, and
// never over an input, a compound file or a device.
#ifndef TARN_TOOL_OUTPUT_FILES_H
#define TARN_TOOL_OUTPUT_FILES_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "host/failure_reasons.h"
#include "tool/platform.h"

namespace tarn::tool {

using host::Failure;

// A path from a command line or a list (UTF-8) as a path of this system, and back.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string pathToUtf8(const std::filesystem::path& path);

// The system's error (errno) of the last write of this thread, by writeFileStreamed or
// OutputFolder::below, that failed for one; 0 when none did (or the reason was not the system's).
int lastOutputError();

// Whether the file at path (a link followed) opens and begins with the compound-file signature,
// its first 8 bytes: false for what the reader refuses at once (no such file, a folder, an empty
// or short file, anything else).
bool fileBeginsAsACompoundFile(const std::filesystem::path& path);

// Makes the directory the user named (and its parents) unless it is there already. False and
// a reason in *problem when it cannot be made or something other than a directory is there.
bool makeOutputDirectory(const std::filesystem::path& directory, std::string* problem);

// What is at an output's place. ---------------------------------------------------------------

// What a file is, whatever its names: its device and inode (volume and file index on Windows).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file at path; of a symbolic link itself unless followLinks. False when
// nothing is there or it cannot be asked. Its size in *size too, when asked for (the same
// look at the file gives both).
bool fileIdentity(const std::filesystem::path& path, bool followLinks, FileIdentity* identity,
                  uint64_t* size = nullptr);

// The inputs of a run, by identity: what no output and no report is ever written over. Safe to
// use from many threads at once.
class ProtectedFiles {
public:
    // The file at path, and the symbolic link at path itself when it is one.
    void add(const std::filesystem::path& path);
    void add(const FileIdentity& identity);
    bool contains(const FileIdentity& identity) const;

private:
    mutable std::mutex mutex_;
    std::set<FileIdentity> files_;
};

// What an output is never written over, whatever it is asked to: the document being converted,
// the run's inputs, and any compound file (a document, perhaps one of the run still to be read,
// perhaps the only copy of one). The one rule for every output tarn writes.
struct Untouchable {
    const ProtectedFiles* inputs = nullptr;
    std::optional<FileIdentity> document;
};

// Why the file at path (itself, a symbolic link not followed) must not be written over: "is the
// document itself", "is an input of this run", "is a compound file (a document?): not
// replaced"; empty when it may be, or nothing is there.
std::string whyNotReplaced(const std::filesystem::path& path, const Untouchable& untouchable);

// Where -o OUTPUT or --report FILE goes, as a shell redirection and cp see it: a symbolic link
// is followed to the file it names (one to nothing is refused, as cp refuses it), a regular file
// (or none) is written at its place, anything else (a device, a FIFO, a socket) is written into.
struct OutputTarget {
    enum class Kind { kNew, kRegular, kOther } kind = Kind::kNew;
    std::filesystem::path path;  // the file itself: links resolved
};
bool resolveOutputTarget(const std::filesystem::path& output, OutputTarget* target, std::string* problem);

// A file written where it is, through its stream: a device or a FIFO that -o names, or a
// report that grows as a run goes.
class FileInPlace {
public:
    ~FileInPlace();
    FileInPlace(const FileInPlace&) = delete;
    FileInPlace& operator=(const FileInPlace&) = delete;
    std::ostream& stream() { return stream_; }
    // Hands on what is buffered and closes the file; false and the system's reason when a
    // write or the close failed.
    bool close(std::string* problem);

private:
    friend std::unique_ptr<FileInPlace> openInPlace(const OutputTarget&, const Untouchable&, std::string*);
    explicit FileInPlace(int fd);
    int fd_;
    std::unique_ptr<std::streambuf> buffer_;
    std::ostream stream_;
};

// Opens the target to be written in place: a device or a FIFO as it is (never replaced), a
// regular file emptied, or made, with its mode and owner kept. A regular file that the rule
// above protects is refused (null and the reason in *problem) before anything of it changes.
std::unique_ptr<FileInPlace> openInPlace(const OutputTarget& target, const Untouchable& untouchable,
                                         std::string* problem);

// Writes what produce puts into the stream into the target that is no regular file (a device,
// a FIFO), as a shell redirection does. With wholeFirst (a zip package, which must be whole to be
// of use), it is written into a file without a name in the temporary folder first and copied in
// once whole; else straight in. False with *failure set when produce fails (its own) or a write does.
bool writeIntoTarget(const OutputTarget& target, bool wholeFirst,
                     const std::function<bool(std::ostream&, Failure*)>& produce, Failure* failure);

// Folders outputs go into. ---------------------------------------------------------------------

// A folder held open while outputs are written into it: every file is made, linked and renamed
// relative to the open folder (openat, linkat, renameat), and folders below it are opened one
// part at a time without following a link (O_NOFOLLOW), so that a folder someone swaps for a
// symbolic link while a run goes on is never followed out of the output directory. On Windows,
// which has no such calls, each folder from the output directory down is looked at before every
// write into it, and one that has become a reparse point (a link or a junction) is refused;
// what stays open there is a swap made between that look and the write.
class OutputFolder {
public:
    OutputFolder() = default;

    // The folder the user named (the links in its path followed: the user named them; empty: the
    // current one). False and the system's reason in *problem when it is no folder or cannot be
    // opened.
    static bool open(const std::filesystem::path& directory, OutputFolder* folder, std::string* problem);
    // The folder `relative` below this one, each missing part made. A part that is there already
    // must be a real folder: a symbolic link or a file there is refused. Safe to call from many
    // threads at once for overlapping paths.
    bool below(const std::filesystem::path& relative, OutputFolder* folder, std::string* problem) const;
    // Whether the folder may still be written into (Windows: no part of it has become a reparse
    // point since it was opened). False and the reason in *problem when not.
    bool stillItself(std::string* problem) const;

    bool isOpen() const { return held_.isHeld(); }
    const std::filesystem::path& path() const { return held_.path(); }
    // The folder as the system holds it, for the calls that make files in it.
    const platform::HeldFolder& held() const { return held_; }

private:
    platform::HeldFolder held_;
};

// Makes each directory of `relative` below root that is missing (as OutputFolder::below).
bool makeDirectoriesBelow(const std::filesystem::path& root, const std::filesystem::path& relative,
                          std::string* problem);

// Writes the bytes produce puts into the stream to folder/name: into a file without a name
// where the system and file system give one (Linux's O_TMPFILE, so that not even a killed
// process leaves anything), else under a temporary name of its own in the same folder, and
// then renames it over name, so the file is never seen half written; a file or link that was
// there is replaced, not written through, and a regular file that was there gives the new one
// its mode and, where the system lets it, its owner. When produce returns false (with *failure
// set, which the write passes up), or the file cannot be written, nothing new is left behind and the file that was there
// is untouched. The stream's tellp() is the number of bytes put so far.
//
// The failures of the writing itself are none of failure_reasons.h's reasons ("cannot write
// PATH: ...": code "other"); the folder and file helpers here that only ever speak of the
// output say their problem as a sentence, which these put into one.
//
// untouchable, when given, is asked once the file is written, and only when something is at
// folder/name already: what it protects (see whyNotReplaced) is kept and the write fails with
// "its output PATH is ...". Nothing at the name is the usual case, and then it costs no look.
bool writeFileStreamed(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(std::ostream&, Failure*)>& produce, Failure* failure,
                       const Untouchable* untouchable = nullptr);
// The same into a folder by its path.
bool writeFileStreamed(const std::filesystem::path& directory, const std::string& name,
                       const std::function<bool(std::ostream&, Failure*)>& produce, Failure* failure,
                       const Untouchable* untouchable = nullptr);

// The same for bytes already made.
bool writeFileWhole(const OutputFolder& folder, const std::string& name, std::string_view bytes,
                    Failure* failure);
bool writeFileWhole(const std::filesystem::path& directory, const std::string& name, std::string_view bytes,
                    Failure* failure);

// The suffix every temporary name ends with, so that leftovers of a killed run can be found.
// A temporary name is ".NAME.MACHINE-PID-N.tarn-partial" (MACHINE eight hex digits of the host
// name's hash, PID the writing process, N a counter), NAME cut short enough that the whole stays
// within every file system's 255 bytes.
inline constexpr std::string_view kTemporarySuffix = ".tarn-partial";
std::string temporaryNameFor(const std::string& name);

// Removes from the folder (not below it) the temporary files of the naming above, written on
// this machine, whose process no longer runs: what a killed run left. Returns how many were
// removed.
size_t removeStalePartialFiles(const OutputFolder& folder);
size_t removeStalePartialFiles(const std::filesystem::path& directory);

// While one of these lives, SIGINT and SIGTERM (Ctrl+C on Windows) first remove the temporary
// files this process is writing, then end it as the signal would have. A signal that was
// ignored when it was made stays ignored.
//
// Made with kAsksToStop (a batch's way), the first of them only asks the process to stop, for
// it to finish what it is writing and end in order: stopSignal() tells which signal came. A
// second one ends it as above. The handler is installed without SA_RESTART, so that a read the
// signal breaks into (of a list on a pipe) returns EINTR rather than waiting on.
enum class FirstInterrupt { kEnds, kAsksToStop };

class PartialFilesRemovedOnInterrupt {
public:
    explicit PartialFilesRemovedOnInterrupt(FirstInterrupt first = FirstInterrupt::kEnds);
    // The signal that asked to stop since one of these was made; 0 while none did.
    static int stopSignal();
    ~PartialFilesRemovedOnInterrupt();
    PartialFilesRemovedOnInterrupt(const PartialFilesRemovedOnInterrupt&) = delete;
    PartialFilesRemovedOnInterrupt& operator=(const PartialFilesRemovedOnInterrupt&) = delete;
};

// Whether the writers use a file without a name where there is one (the default). Tests turn
// it off to exercise the named temporary files other systems get.
void useUnnamedTemporaryFiles(bool use);

}  // namespace tarn::tool

#endif
