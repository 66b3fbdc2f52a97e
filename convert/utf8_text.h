// SPDX-License-Identifier: MIT
// Walking the UTF-8 a ContentDecoder hands the writers: well-formed, whole characters, never a
// surrogate. ASCII, most of any text, is looked at byte by byte or eight bytes at a time; only
// the bytes of the other characters are put together into code points, where a writer must know
// which character it is (to drop or replace it, or to name it in an escape).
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

// Scans that look at text eight bytes at a time, as one word: whether a word holds a byte of
// some kind, without a branch for each byte.
constexpr uint64_t kEachByte = 0x0101010101010101u;
constexpr uint64_t kHighBitOfEachByte = 0x8080808080808080u;

inline uint64_t wordAt(std::string_view utf8, size_t at) {
    uint64_t word;
    std::memcpy(&word, utf8.data() + at, sizeof word);
    return word;
}

// A borrow or a carry out of one byte only ever follows a byte that is found itself, so neither
// hides one nor makes one of a word that has none.
constexpr bool hasZeroByte(uint64_t word) { return ((word - kEachByte) & ~word & kHighBitOfEachByte) != 0; }
// A byte below limit (at most 0x80) that has its high bit clear.
constexpr bool hasByteBelow(uint64_t word, uint8_t limit) {
    return ((word - kEachByte * limit) & ~word & kHighBitOfEachByte) != 0;
}

// Where the first word from utf8[from] on that stops(word) says holds a byte to look at starts,
// or the start of the last bytes, fewer than eight, that make no word.
template <typename Stops>
size_t firstWordThatStops(std::string_view utf8, size_t from, Stops stops) {
    size_t at = from;
    while (at + 8 <= utf8.size() && !stops(wordAt(utf8, at))) at += 8;
    return at;
}

// Where the stretch of printable ASCII (U+0020 to U+007E) that starts at utf8[from] ends: the
// first byte from there that is a control, DEL or part of another character, or utf8.size().
inline size_t printableAsciiEnd(std::string_view utf8, size_t from) {
    // A byte with its high bit set once one is added is DEL or above.
    size_t at = firstWordThatStops(utf8, from, [](uint64_t word) {
        return hasByteBelow(word, 0x20) || ((word | (word + kEachByte)) & kHighBitOfEachByte) != 0;
    });
    for (; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x20 || byte >= 0x7F) break;
    }
    return at;
}

}  // namespace tarn::convert

#endif
