// Ordinary characters: those the main text pump passes into the pending text unchanged, with
// nothing to write, rewrite or count. In single-byte text that is every byte from 0x20 up; in
// two-byte text every code unit but the controls below U+0020 and U+FFFC. Most of a document's
// text is ordinary, and walking it one character at a time through every check of the pump
// cost far more than reading it; these find a whole stretch at once.
#ifndef TARN_TEXT_ORDINARY_CHARACTERS_H
#define TARN_TEXT_ORDINARY_CHARACTERS_H

#include <stdint.h>
#include <string.h>

namespace tarn {

// The length of the run of ordinary bytes at the start of `count` bytes of single-byte text.
inline uint32_t ordinarySingleByteLength(const uint8_t* bytes, uint32_t count) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    uint32_t length = 0;
    // Eight bytes at a time while none is below 0x20: subtracting 0x20 from every byte borrows
    // into a byte's high bit only if that byte, or one below it in the word, is below 0x20, so
    // a zero result proves all eight ordinary. The bytes are copied into the word, never read
    // through a cast pointer.
    for (; count - length >= 8; length += 8) {
        uint64_t word;
        memcpy(&word, bytes + length, sizeof word);
        if (((word - kOnes * 0x20) & ~word & kHighBits) != 0) break;
    }
    while (length < count && bytes[length] >= 0x20) ++length;
    return length;
}

// The same for two-byte text, low byte first; `count` is even.
inline uint32_t ordinaryTwoByteLength(const uint8_t* bytes, uint32_t count) {
    uint32_t length = 0;
    for (; count - length >= 2; length += 2) {
        const uint8_t low = bytes[length], high = bytes[length + 1];
        if ((high == 0 && low < 0x20) || (low == 0xFC && high == 0xFF)) break;
    }
    return length;
}

}  // namespace tarn

#endif
