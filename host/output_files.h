// Files the converters write: each written whole or not at all, inside a directory the user
// named, never through a symbolic link that a document's tree or anyone else placed there.
#ifndef TARN_HOST_OUTPUT_FILES_H
#define TARN_HOST_OUTPUT_FILES_H

#include <filesystem>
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

// Writes bytes to directory/name under a temporary name of its own in the same directory and
// then renames it over name, so the file is never seen half written; a file or link that was
// there is replaced, not written through. On failure nothing new is left behind.
bool writeFileWhole(const std::filesystem::path& directory, const std::string& name, std::string_view bytes,
                    std::string* problem);

// The suffix every temporary name ends with, so that leftovers of a killed run can be found.
inline constexpr std::string_view kTemporarySuffix = ".tarn-partial";

}  // namespace tarn::host

#endif
