// SPDX-License-Identifier: MIT
#include "convert/office_objects.h"

#include <algorithm>
#include <cstdint>

#include "common/little_endian.h"

namespace tarn::convert {

using host::ObjectRead;

namespace {

bool startsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

uint32_t bigEndian16(std::span<const uint8_t> bytes, size_t at) {
    return at + 2 <= bytes.size() ? uint32_t{bytes[at]} << 8 | bytes[at + 1] : 0;
}

uint32_t bigEndian32(std::span<const uint8_t> bytes, size_t at) {
    return at + 4 <= bytes.size() ? bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2) : 0;
}

// Fields past the end read as 0: an image that says no size gets the writer's.
uint32_t littleEndian16(std::span<const uint8_t> bytes, size_t at) {
    return ByteView{bytes.data(), bytes.size()}.u16Or0(at);
}

uint32_t littleEndian32(std::span<const uint8_t> bytes, size_t at) {
    return ByteView{bytes.data(), bytes.size()}.u32Or0(at);
}

// JPEG's size is in its first start-of-frame segment (markers C0 to CF but C4, C8 and CC, which
// are tables); segments before it are skipped by their lengths.
void jpegSize(std::span<const uint8_t> bytes, ImageFormat& image) {
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        const uint32_t length = bigEndian16(bytes, at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            image.height = bigEndian16(bytes, at + 5);
            image.width = bigEndian16(bytes, at + 7);
            return;
        }
        if (length < 2) return;
        at += 2 + length;
    }
}

}  // namespace

std::optional<ImageFormat> sniffImage(std::span<const uint8_t> bytes) {
    if (startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        // The IHDR chunk comes first: width and height at 16 and 20.
        return ImageFormat{"png", "image/png", bigEndian32(bytes, 16), bigEndian32(bytes, 20)};
    }
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) {
        ImageFormat image{"jpeg", "image/jpeg"};
        jpegSize(bytes, image);
        return image;
    }
    if (startsWith(bytes, {'G', 'I', 'F', '8'}) && bytes.size() >= 6 && (bytes[4] == '7' || bytes[4] == '9') &&
        bytes[5] == 'a')
        return ImageFormat{"gif", "image/gif", littleEndian16(bytes, 6), littleEndian16(bytes, 8)};
    // A file header (14 bytes) and the info header's size word at least: "BM" alone begins
    // many a text.
    if (startsWith(bytes, {'B', 'M'}) && bytes.size() >= 18) {
        // BITMAPINFOHEADER and its successors give a signed width and height (negative height:
        // stored top-down) at 18 and 22; the old BITMAPCOREHEADER (size 12) two words there.
        ImageFormat image{"bmp", "image/bmp"};
        if (littleEndian32(bytes, 14) == 12) {
            image.width = littleEndian16(bytes, 18);
            image.height = littleEndian16(bytes, 20);
        } else {
            const int32_t width = static_cast<int32_t>(littleEndian32(bytes, 18));
            const int32_t height = static_cast<int32_t>(littleEndian32(bytes, 22));
            image.width = width > 0 ? static_cast<uint32_t>(width) : 0;
            image.height = height == INT32_MIN ? 0 : static_cast<uint32_t>(height < 0 ? -height : height);
        }
        return image;
    }
    return std::nullopt;
}

const std::vector<ImageFormat>& pictureFormats() {
    static const std::vector<ImageFormat> formats = {
        {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"bmp", "image/bmp"}};
    return formats;
}

PictureSize pictureSize(const ImageFormat& image, uint32_t textWidth) {
    constexpr uint64_t kTwipsPerPixel = 15;  // 1440 twips to the inch, 96 pixels
    constexpr uint64_t kFallback = 2 * 1440;
    if (image.width == 0 || image.height == 0) return {kFallback, kFallback};
    uint64_t width = image.width * kTwipsPerPixel;
    uint64_t height = image.height * kTwipsPerPixel;
    if (textWidth != 0 && width > textWidth) {
        height = std::max<uint64_t>(1, height * textWidth / width);
        width = textWidth;
    }
    // A picture taller than any page is cut down to 20 inches, its width kept in proportion.
    constexpr uint64_t kTallest = 20 * 1440;
    if (height > kTallest) {
        width = std::max<uint64_t>(1, width * kTallest / height);
        height = kTallest;
    }
    return {width, height};
}

std::optional<ImageFormat> objectImage(const OfficeObjects& objects, size_t index) {
    if (!objects.read || index >= objects.read->size()) return std::nullopt;
    const ObjectRead& object = (*objects.read)[index];
    if (!object.whole()) return std::nullopt;
    return sniffImage(object.bytes);
}

void noteLeftOut(const OfficeObjects& objects, const std::string& objectName) {
    if (objects.leftOut) objects.leftOut->push_back(objectName);
}

LeftOutObjects::LeftOutObjects(const OfficeObjects& objects)
    : caller_(objects.leftOut), asked_(objects.leftOut != nullptr), main_(objects) {
    if (asked_) main_.leftOut = &mainNames_;
}

void LeftOutObjects::gather() {
    if (!asked_) return;
    for (std::vector<std::string>* names : {&header_, &mainNames_, &footer_}) {
        caller_->insert(caller_->end(), names->begin(), names->end());
        names->clear();
    }
}

}  // namespace tarn::convert
