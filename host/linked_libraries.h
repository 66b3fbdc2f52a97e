// SPDX-License-Identifier: MIT
// The libraries of a build that links them into the program instead of loading them by file: the
// WebAssembly module of the web page, where there is no dynamic loading (TARN_LINKED_LIBRARIES).
// LoadedLibrary opens them there by the same file names and resolves the same entry names, so
// that the loader's users, and the numbers they ask for, do not change.
#ifndef TARN_HOST_LINKED_LIBRARIES_H
#define TARN_HOST_LINKED_LIBRARIES_H

#include <string>

namespace tarn::host {

struct LinkedLibrary;

// The library linked in under a file name ("libbrindlio.so.0" for "/any/folder/libbrindlio.so.0":
// the folder a path names is not looked at), or null.
const LinkedLibrary* linkedLibraryFor(const std::string& path);
// One of its exported functions by name, or null.
void* linkedEntry(const LinkedLibrary* library, const char* name);

}  // namespace tarn::host

#endif
