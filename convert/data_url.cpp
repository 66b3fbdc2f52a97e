// SPDX-License-Identifier: MIT
#include "convert/data_url.h"

namespace tarn::convert {

// Writes the prefix, then base64: three bytes become four digits, and a last group of one or two
// bytes is padded with = to four.
void appendDataUrl(std::string& out, const char* mediaType, std::span<const uint8_t> bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out += "data:";
    out += mediaType;
    out += ";base64,";
    // Groups round up: 4 bytes give (4 + 2) / 3 = 2 groups, so 8 digits.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[group >> shift & 0x3F];
    }
    const size_t left = bytes.size() - i;
    if (left == 0) return;
    // A single byte 0x4D gives the group 0x4D0000, written as "TQ==".
    const uint32_t group = uint32_t{bytes[i]} << 16 | (left == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kDigits[group >> 18 & 0x3F];
    out += kDigits[group >> 12 & 0x3F];
    out += left == 2 ? kDigits[group >> 6 & 0x3F] : '=';
    out += '=';
}

}  // namespace tarn::convert
