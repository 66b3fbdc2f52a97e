// Files the converters write: each written whole or not at all, inside a directory the user
// named, never through a symbolic link that a document's tree or anyone else placed there.
#ifndef TARN_HOST_OUTPUT_FILES_H
#define TARN_HOST_OUTPUT_FILES_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarn::host {

// A path from a command line or a list (UTF-8) as a path of this system, and back.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string pathToUtf8(const std::filesystem::path& path);

// Makes the directory the user named (and its parents) unless it is there already. False and
// a reason in *problem when it cannot be made or something other than a directory is there.
bool makeOutputDirectory(const std::filesystem::path& directory, std::string* problem);

// Makes each directory of `relative` below root that is missing. A part that is there already
// must be a real directory: a symbolic link or a file there is refused, so nothing is ever
// written outside root. Safe to call from many threads at once for overlapping paths.
bool makeDirectoriesBelow(const std::filesystem::path& root, const std::filesystem::path& relative,
                          std::string* problem);

// Writes the bytes produce puts into the stream to directory/name: into a file without a name
// where the system and file system give one (Linux's O_TMPFILE, so that not even a killed
// process leaves anything), else under a temporary name of its own in the same directory, and
// then renames it over name, so the file is never seen half written; a file or link that was
// there is replaced, not written through. When produce returns false (with *problem set), or
// the file cannot be written, nothing new is left behind and the file that was there is
// untouched. The stream's tellp() is the number of bytes put so far.
//
// mayReplace, when given, is asked once the file is written, and only when something is at
// directory/name already: false (with *problem set) keeps what is there and fails the write.
// Nothing at the name is the usual case, and then it costs no look at all.
bool writeFileStreamed(const std::filesystem::path& directory, const std::string& name,
                       const std::function<bool(std::ostream&, std::string*)>& produce, std::string* problem,
                       const std::function<bool(std::string*)>& mayReplace = {});

// The same for bytes already made.
bool writeFileWhole(const std::filesystem::path& directory, const std::string& name, std::string_view bytes,
                    std::string* problem);

// The suffix every temporary name ends with, so that leftovers of a killed run can be found.
// A temporary name is ".NAME.MACHINE-PID-N.tarn-partial" (MACHINE eight hex digits of the host
// name's hash, PID the writing process, N a counter), NAME cut short enough that the whole stays
// within every file system's 255 bytes.
inline constexpr std::string_view kTemporarySuffix = ".tarn-partial";
std::string temporaryNameFor(const std::string& name);

// Removes from directory (not below it) the temporary files of the naming above, written on
// this machine, whose process no longer runs: what a killed run left. Returns how many were
// removed.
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

}  // namespace tarn::host

#endif
