// SPDX-License-Identifier: MIT
// The members of a zip package the office writers made, read back with minizip's unzip side for
// the DOCX and ODT writer tests: names in archive order, contents, and whether each is stored.
#ifndef TARN_TESTS_CONVERT_OFFICE_PACKAGE_READING_H
#define TARN_TESTS_CONVERT_OFFICE_PACKAGE_READING_H

#include <minizip/unzip.h>

#include <string>
#include <vector>

#include "tests/support/converter_test_support.h"

namespace tarn::testing {

struct PackageMember {
    std::string name;
    std::string bytes;
    bool stored = false;
};

// Empty when minizip cannot read the package.
inline std::vector<PackageMember> packageMembers(const std::string& package) {
    TemporaryDirectory directory;
    writeWholeFile(directory / "package.zip", package);
    std::vector<PackageMember> members;
    unzFile zip = unzOpen64((directory / "package.zip").c_str());
    if (!zip) return members;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        PackageMember member{name, std::string(info.uncompressed_size, '\0'), info.compression_method == 0};
        const int read = unzReadCurrentFile(zip, member.bytes.data(), static_cast<unsigned>(member.bytes.size()));
        const bool whole = read == static_cast<int>(member.bytes.size()) && unzCloseCurrentFile(zip) == UNZ_OK;
        if (!whole) break;
        members.push_back(std::move(member));
    }
    unzClose(zip);
    return members;
}

inline const PackageMember* findMember(const std::vector<PackageMember>& members, const std::string& name) {
    for (const PackageMember& member : members)
        if (member.name == name) return &member;
    return nullptr;
}

inline std::vector<std::string> memberNames(const std::vector<PackageMember>& members) {
    std::vector<std::string> names;
    for (const PackageMember& member : members) names.push_back(member.name);
    return names;
}

// A PNG's first bytes as far as its IHDR chunk says its size (the sniffer reads no further).
inline std::vector<uint8_t> pngOfSize(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(value >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

}  // namespace tarn::testing

#endif
