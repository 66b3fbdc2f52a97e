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

}  // namespace tarn::tool

#endif
