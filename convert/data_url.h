// SPDX-License-Identifier: MIT
// Bytes as a data: URL ("data:image/png;base64,..."), so that a page carries them itself.
#ifndef TARN_CONVERT_DATA_URL_H
#define TARN_CONVERT_DATA_URL_H

#include <cstdint>
#include <span>
#include <string>

namespace tarn::convert {

// Appends the URL: nothing in it needs escaping in an HTML attribute.
void appendDataUrl(std::string& out, const char* mediaType, std::span<const uint8_t> bytes);

}  // namespace tarn::convert

#endif
