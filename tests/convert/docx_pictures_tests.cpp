// SPDX-License-Identifier: MIT
// Which objects the office writers (DOCX and ODT alike) take for pictures, by their first bytes,
// and the size each is shown at: the image formats every word processor shows, told from
// anything else, with the sizes their headers give, truncated headers included.
#include <gtest/gtest.h>

#include "convert/office_objects.h"
#include "tests/convert/office_package_reading.h"

namespace tarn::testing {
namespace {

// Takes int so that character literals and numbers can stand in one list. Values must lie in 0 to
// 255, since the cast keeps only the low byte.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// Cuts a copy to its first bytes. The count must not exceed the length, or resize would add zeros
// instead of cutting.
std::vector<uint8_t> firstBytes(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// A BMP's file header and the start of its info header, of the given header size.
std::vector<uint8_t> bmp(uint32_t headerSize, int32_t width, int32_t height) {
    // Numbers are written lowest byte first, after a file header of 14 bytes that is zero beyond
    // its signature. The 12-byte header holds its sizes in 16 bits, the later ones in 32. A
    // negative height goes through the unsigned cast, so -200 is stored as 38 FF FF FF.
    std::vector<uint8_t> bytes = {'B', 'M'};
    bytes.resize(14, 0);
    const auto word = [&](uint32_t value, int size) {
        for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    };
    word(headerSize, 4);
    if (headerSize == 12) {
        word(static_cast<uint32_t>(width), 2);
        word(static_cast<uint32_t>(height), 2);
    } else {
        word(static_cast<uint32_t>(width), 4);
        word(static_cast<uint32_t>(height), 4);
    }
    return bytes;
}

TEST(DocxPicturesTest, ImagesAreToldByTheirSignaturesAndSizedByTheirHeaders) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* extension;  // null: not a picture
        uint32_t width, height;
    } cases[] = {
        {"PNG", pngOfSize(640, 480), "png", 640, 480},
        {"PNG cut before its size", firstBytes(pngOfSize(1, 1), 18), "png", 0, 0},
        // JFIF, an APP0 segment of 16 bytes, then a baseline frame of 200 by 100.
        {"JPEG", bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xC0, 0, 17,
                          8, 0, 100, 0, 200}),
         "jpeg", 200, 100},
        {"JPEG whose tables come first", bytesOf({0xFF, 0xD8, 0xFF, 0xC4, 0, 2, 0xFF, 0xC2, 0, 17, 8, 1, 0, 2, 0}), "jpeg", 512, 256},
        {"JPEG without a frame", bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 1}), "jpeg", 0, 0},
        {"GIF87a", bytesOf({'G', 'I', 'F', '8', '7', 'a', 0x20, 0x01, 0x10, 0x00}), "gif", 288, 16},
        {"GIF89a", bytesOf({'G', 'I', 'F', '8', '9', 'a', 5, 0, 7, 0}), "gif", 5, 7},
        {"BMP", bmp(40, 300, 200), "bmp", 300, 200},
        {"BMP stored top-down", bmp(40, 300, -200), "bmp", 300, 200},
        {"BMP of the old header", bmp(12, 30, 20), "bmp", 30, 20},
        {"BMP with the least height", bmp(40, 3, INT32_MIN), "bmp", 3, 0},
        {"text", bytesOf({'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p'}), nullptr, 0, 0},
        {"a GIF signature of no version", bytesOf({'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0}), nullptr, 0, 0},
        {"BM and too little after it", bytesOf({'B', 'M', 0, 0}), nullptr, 0, 0},
        {"nothing", {}, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<convert::ImageFormat> image = convert::sniffImage(c.bytes);
        ASSERT_EQ(image.has_value(), c.extension != nullptr);
        if (!image) continue;
        EXPECT_STREQ(image->extension, c.extension);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

TEST(DocxPicturesTest, APictureIsShownAtNinetySixPixelsToTheInchWithinTheText) {
    const struct {
        const char* name;
        uint32_t width, height, textWidth;
        uint64_t shownWidth, shownHeight;
    } cases[] = {
        {"an inch square", 96, 96, 9360, 1440, 1440},
        {"wider than the text: its proportions kept", 1248, 100, 9360, 9360, 750},
        {"a size the header does not say", 0, 50, 9360, 2880, 2880},
        {"taller than any page", 10, 100000, 9360, 2, 28800},
        {"no text width given", 2000, 10, 0, 30000, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const convert::PictureSize size = convert::pictureSize({"png", "image/png", c.width, c.height}, c.textWidth);
        EXPECT_EQ(size.width, c.shownWidth);
        EXPECT_EQ(size.height, c.shownHeight);
    }
}

}  // namespace
}  // namespace tarn::testing
