// SPDX-License-Identifier: MIT
#include "tool/object_links.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tool/output_files.h"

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
    // Starts past the drive, already copied, so its colon is not turned into %3A.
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

// For the page "out/page.html" and directory "out/objs" the result is "objs". Each failed step
// falls back to the directory as given.
std::string objectsDirectoryFromPage(const std::string& directory, const std::string& pagePath) {
    if (pagePath.empty() || pagePath == "-") return directory;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute before parent_path, which would be empty for a bare "page.html".
    const fs::path pageFolder = fs::absolute(pathFromUtf8(pagePath), ec).parent_path();
    if (ec) return directory;
    // Both absolute first: a folder not made yet would otherwise stay relative as given.
    const fs::path absolute = fs::absolute(pathFromUtf8(directory), ec);
    if (ec) return directory;
    const fs::path relative = fs::relative(absolute, pageFolder, ec);
    if (ec || relative.empty()) return directory;
    return pathToUtf8(relative);
}

}  // namespace tarn::tool
