// SPDX-License-Identifier: MIT
// Walking the UTF-8 a ContentDecoder hands the writers: well-formed, whole characters, never a
// surrogate. ASCII, most of any text, is looked at byte by byte; only the bytes of the other
// characters are put together into code points, where a writer must know which character it is
// (to drop or replace it, or to name it in an escape).
#ifndef TARN_CONVERT_UTF8_TEXT_H
#define TARN_CONVERT_UTF8_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarn::convert {

// How many bytes the character whose first byte this is takes: 1 to 4.
constexpr size_t utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The character that starts at utf8[at]; at moves past it.
inline char32_t nextCodePoint(std::string_view utf8, size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const size_t length = utf8SequenceLength(lead);
    if (length == 1) {
        ++at;
        return lead;
    }
    // Never so for a decoder's pieces; a cut one stands for U+FFFD rather than reading past.
    if (utf8.size() - at < length) {
        at = utf8.size();
        return 0xFFFD;
    }
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    at += length;
    return c;
}

// The first character of utf8, 0 when it is empty.
inline char32_t firstCodePoint(std::string_view utf8) {
    size_t at = 0;
    return utf8.empty() ? 0 : nextCodePoint(utf8, at);
}

// Where the character that ends at utf8[end] starts (end > 0).
inline size_t characterStartBefore(std::string_view utf8, size_t end) {
    size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The last character of utf8, 0 when it is empty.
inline char32_t lastCodePoint(std::string_view utf8) {
    if (utf8.empty()) return 0;
    size_t at = characterStartBefore(utf8, utf8.size());
    return nextCodePoint(utf8, at);
}

// Where the stretch of printable ASCII (U+0020 to U+007E) that starts at utf8[from] ends: the
// first byte from there that is a control, DEL or part of another character, or utf8.size().
// Eight bytes at a time: a word none of whose bytes is below 0x20 or has its high bit set once
// one is added holds only printable ASCII.
inline size_t printableAsciiEnd(std::string_view utf8, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
    size_t at = from;
    for (; at + 8 <= utf8.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, utf8.data() + at, sizeof word);
        // A borrow or a carry out of one byte only ever follows a byte that is a stop itself, so
        // neither hides a stop nor makes one of a word that has none.
        const bool belowSpace = ((word - kOnes * 0x20) & ~word & kHighBits) != 0;
        const bool deleteOrAbove = ((word | (word + kOnes)) & kHighBits) != 0;
        if (belowSpace || deleteOrAbove) break;
    }
    for (; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x20 || byte >= 0x7F) break;
    }
    return at;
}

}  // namespace tarn::convert

#endif
