// SPDX-License-Identifier: MIT
#include "tool/object_links.h"

#include <cstdio>

#include "tool/platform.h"

namespace tarn::tool {

std::string objectLink(const std::string& directory, const std::string& fileName) {
    std::string path = directory;
    bool drive = false;
    if (platform::backslashSeparates()) {
        for (char& c : path)
            if (c == '\\') c = '/';
        // "C:/..." would read as a URL scheme.
        drive = path.size() >= 2 && path[1] == ':';
    }
    if (!path.empty() && path.back() != '/') path += '/';
    path += fileName;
    std::string link = drive ? "file:///" + path.substr(0, 2) : "";
    for (size_t i = drive ? 2 : 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            link += static_cast<char>(c);
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        link += escape;
    }
    return link;
}

}  // namespace tarn::tool
