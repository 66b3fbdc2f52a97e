// SPDX-License-Identifier: MIT
#include "convert/image_signature.h"

#include <algorithm>
#include <string_view>

#include "common/little_endian.h"

namespace tarn::convert {

namespace {

bool startsWith(std::span<const uint8_t> bytes, std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char s, uint8_t b) { return static_cast<uint8_t>(s) == b; });
}

// "BM" alone starts many files, so a bitmap also has to carry a header of one of the sizes the
// format's versions use, and pixel data that starts inside the file after that header.
bool isBitmap(std::span<const uint8_t> bytes) {
    if (!startsWith(bytes, "BM")) return false;
    const ByteView view{bytes.data(), bytes.size()};
    uint32_t pixelsAt = 0, headerSize = 0;
    if (!view.u32(10, &pixelsAt) || !view.u32(14, &headerSize)) return false;
    static constexpr uint32_t kHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    const bool knownHeader = std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize) != std::end(kHeaderSizes);
    return knownHeader && pixelsAt >= 14 + headerSize && pixelsAt <= bytes.size();
}

}  // namespace

const char* imageMediaType(std::span<const uint8_t> bytes) {
    using namespace std::string_view_literals;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (startsWith(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv)) return "image/gif";
    if (isBitmap(bytes)) return "image/bmp";
    return nullptr;
}

const char* objectFileExtension(std::span<const uint8_t> bytes) {
    const char* type = imageMediaType(bytes);
    if (!type) return ".bin";
    const std::string_view subtype = std::string_view(type).substr(6);
    return subtype == "png" ? ".png" : subtype == "jpeg" ? ".jpg" : subtype == "gif" ? ".gif" : ".bmp";
}

}  // namespace tarn::convert
