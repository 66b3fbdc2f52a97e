// SPDX-License-Identifier: MIT
// Which embedded objects a browser can show as pictures: the bytes' own signature says, never a
// name or a type the document gives. PNG, JPEG, GIF and BMP, the formats every browser decodes.
#ifndef TARN_CONVERT_IMAGE_SIGNATURE_H
#define TARN_CONVERT_IMAGE_SIGNATURE_H

#include <cstdint>
#include <span>

namespace tarn::convert {

// The media type of an image ("image/png", "image/jpeg", "image/gif", "image/bmp"), or nullptr
// for bytes that do not start as one of them.
const char* imageMediaType(std::span<const uint8_t> bytes);

// The file name extension of such an image (".png", ".jpg", ".gif", ".bmp"), or ".bin": a
// browser shows a picture from a file only when its name says what it is.
const char* objectFileExtension(std::span<const uint8_t> bytes);

}  // namespace tarn::convert

#endif
