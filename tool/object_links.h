// SPDX-License-Identifier: MIT
// Where a page finds the objects written beside it: tarn html --objects DIR and tarn convert
// --objects both link each object's file from the page.
#ifndef TARN_TOOL_OBJECT_LINKS_H
#define TARN_TOOL_OBJECT_LINKS_H

#include <string>

namespace tarn::tool {

// The address of a file in an objects directory, for an href: the directory as given (relative
// to the page, or as the user gave it), with every byte outside the characters a URL path may
// hold as they are percent-encoded.
std::string objectLink(const std::string& directory, const std::string& fileName);

// The objects directory as a page written to pagePath reaches it: its path relative to the
// page's folder (both taken as the system finds them, links followed, so "../x" and an absolute
// path both come out right), UTF-8. As given when the page has no file (standard output) or no
// relative path joins them (another drive).
std::string objectsDirectoryFromPage(const std::string& directory, const std::string& pagePath);

}  // namespace tarn::tool

#endif
