// SPDX-License-Identifier: MIT
// Ordinary characters: those the main text pump passes into the pending text unchanged, with
// nothing to write, rewrite or count. In single-byte text that is every byte from 0x20 up; in
// two-byte text every code unit but the controls below U+0020 and U+FFFC. Most of a document's
// text is ordinary, and walking it one character at a time through every check of the pump
// cost far more than reading it; these find a whole stretch at once.
#ifndef TARN_READER_TEXT_ORDINARY_CHARACTERS_H
#define TARN_READER_TEXT_ORDINARY_CHARACTERS_H

#include <stdint.h>
#include <string.h>

#include <bit>

#include "common/little_endian.h"

namespace tarn {

static_assert(kLittleEndianMachine, "the word scan below takes byte 0 as the lowest");

// The length of the run of ordinary bytes at the start of `count` bytes of single-byte text.
// `readable` (at least count) is how many bytes from `bytes` on may be read: the stretch is
// looked at eight bytes at a time as long as eight can be read, even past count, and the
// answer is cut back to count.
inline uint32_t ordinarySingleByteLength(const uint8_t* bytes, uint32_t count, uint32_t readable) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    uint32_t length = 0;
    // Subtracting 0x20 from every byte of a word borrows into a byte's high bit where that byte
    // is below 0x20, and can borrow into a byte above 0x1F only from a byte below it that is
    // below 0x20 itself: the lowest flagged byte is exactly the first control. Bytes from 0x80
    // up are never flagged. The word is copied from the bytes, never read through a cast
    // pointer; "lowest" is the first byte because the machine is little-endian.
    while (length < count && readable - length >= 8) {
        uint64_t word;
        memcpy(&word, bytes + length, sizeof word);
        const uint64_t controls = (word - kOnes * 0x20) & ~word & kHighBits;
        if (controls != 0) {
            length += static_cast<uint32_t>(std::countr_zero(controls)) / 8;
            return length < count ? length : count;
        }
        length += 8;
    }
    if (length >= count) return count;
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
