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

static_assert(kLittleEndianMachine, "the word scans below take byte 0 as the lowest");

// Words of text are looked at eight bytes at a time, copied from the bytes (never read through
// a cast pointer): single-byte text in groups of sixteen words first, two-byte text four words
// at once where 32 bytes can be read. "Lowest" below is the first byte because the machine is
// little-endian.
constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kByteHighBits = 0x8080808080808080ull;
constexpr uint64_t kUnitOnes = 0x0001000100010001ull;
constexpr uint64_t kUnitHighBits = 0x8000800080008000ull;

inline uint64_t loadWord(const uint8_t* bytes) {
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of every byte of the word below 0x20 is set in the answer, and the lowest set
// bit is exactly that of the first such byte. Subtracting 0x20 from every byte borrows into a
// byte's high bit where that byte is below 0x20, and can borrow into a byte above 0x1F only
// from a byte below it that is below 0x20 itself: bits above the first flagged byte may be
// wrong, the first is not. Bytes from 0x80 up are never flagged (the ~word).
inline uint64_t singleByteControls(uint64_t word) { return (word - kByteOnes * 0x20) & ~word & kByteHighBits; }

// The same test before its mask: the high bit of a byte of the answer is set where the byte is
// below 0x20, and perhaps above the first such byte, but never in a word that has none. With no
// byte below 0x20 no byte borrows from the next, and a byte's own subtraction sets its high bit
// only from 0xA0 up, where the ~word clears it again. So the answers of many words can be or-ed
// and masked once: a group holds a control exactly when a high bit of that is set.
static_assert(0x9F - 0x20 < 0x80 && 0xA0 - 0x20 == 0x80, "without a borrow the high bit is set only from 0xA0 up");
inline uint64_t singleByteControlsUnmasked(uint64_t word) { return (word - kByteOnes * 0x20) & ~word; }

// The index of the first byte below 0x20 in the kOrdinaryGroup bytes from `group` on, or
// kOrdinaryGroup when there is none; the whole group is copied to `copy` on the way. The sixteen words' tests are or-ed in a function of its
// own that is never inlined (ordinary_characters.cpp): there the compiler does two words of the
// group at a time in the machine's wider registers, which it does not in a loop of groups; the
// first control is found within the same call, from the group's bytes, so that a group that
// holds one is looked at by one function and not again by the caller.
constexpr uint32_t kOrdinaryGroup = 128;
uint32_t firstControlInGroup(const uint8_t* group, uint8_t* copy);

// Nearly the same for the four code units of a word of two-byte text (low byte first): the
// high bit of each unit below U+0020 or from U+FFFC up, the lowest set bit exactly that of the
// first. Adding 4 to every unit takes U+FFFC..U+FFFF to 0..3 and the controls to 4..0x23, and
// leaves every other unit at 0x24 or above, so that one test below 0x24 (the borrow above, at
// sixteen bits) finds them all. A unit from U+FFFC up carries into the unit above it, but only
// above the one it flags itself. U+FFFD..U+FFFF are ordinary: ordinaryLength steps over them.
inline uint64_t specialOrTopTwoByteUnits(uint64_t word) {
    const uint64_t moved = word + kUnitOnes * 4;
    return (moved - kUnitOnes * 0x24) & ~moved & kUnitHighBits;
}

inline bool ordinaryTwoByteUnit(const uint8_t* unit) {
    const uint8_t low = unit[0], high = unit[1];
    return !((high == 0 && low < 0x20) || (low == 0xFC && high == 0xFF));
}

// The byte of the first flagged byte or unit of a nonzero answer of the two tests above: the
// flag is the high bit of its byte or unit, so the index of the flagged bit, rounded down to
// whole bytes, is where the byte or the last byte of the unit lies; widthMask takes it back to
// the unit's first byte.
template <uint32_t Width>
inline uint32_t firstFlaggedByte(uint64_t flags) {
    static_assert(Width == 1 || Width == 2, "single-byte or two-byte text");
    return (static_cast<uint32_t>(std::countr_zero(flags)) / 8) & ~(Width - 1);
}

// The length of the run of ordinary characters at the start of `count` bytes of text of the
// width (count a whole number of characters). `readable` (at least count) is how many bytes
// from `bytes` on may be read: the stretch is looked at a word at a time as long as a word can
// be read, even past count, and the answer is cut back to count.
template <uint32_t Width>
inline uint32_t ordinaryLength(const uint8_t* bytes, uint32_t count, uint32_t readable) {
    const auto flagged = [](uint64_t word) { return Width == 1 ? singleByteControls(word) : specialOrTopTwoByteUnits(word); };
    uint32_t length = 0;
    while (length < count) {
        uint32_t candidate;
        if (readable - length >= 32) {
            const uint64_t a = flagged(loadWord(bytes + length)), b = flagged(loadWord(bytes + length + 8));
            const uint64_t c = flagged(loadWord(bytes + length + 16)), d = flagged(loadWord(bytes + length + 24));
            if ((a | b | c | d) == 0) {
                length += 32;
                continue;
            }
            if (a != 0) candidate = length + firstFlaggedByte<Width>(a);
            else if (b != 0) candidate = length + 8 + firstFlaggedByte<Width>(b);
            else if (c != 0) candidate = length + 16 + firstFlaggedByte<Width>(c);
            else candidate = length + 24 + firstFlaggedByte<Width>(d);
        } else if (readable - length >= 8) {
            const uint64_t flags = flagged(loadWord(bytes + length));
            if (flags == 0) {
                length += 8;
                continue;
            }
            candidate = length + firstFlaggedByte<Width>(flags);
        } else {
            // Fewer than eight bytes may be read: one character at a time.
            if (Width == 1 ? bytes[length] < 0x20 : count - length < 2 || !ordinaryTwoByteUnit(bytes + length)) break;
            length += Width;
            continue;
        }
        if (candidate >= count) return count;
        if (Width == 2 && ordinaryTwoByteUnit(bytes + candidate)) {
            length = candidate + 2;
            continue;
        }
        return candidate;
    }
    return length < count ? length : count;
}

// Single-byte text takes its own, shorter loop: between run starts a few bytes apart, as in
// run-dense text, one word or two do, and the loop above cost them more than it saved. The
// words from `length` on, then the last bytes one at a time; with Copy, the bytes passed are
// also copied to `copy` as they are looked at, whole words at a time.
template <bool Copy>
inline uint32_t ordinarySingleByteWords(const uint8_t* bytes, uint32_t length, uint32_t count, uint32_t readable, uint8_t* copy) {
    while (length < count && readable - length >= 8) {
        const uint64_t word = loadWord(bytes + length);
        if constexpr (Copy) memcpy(copy + length, &word, sizeof word);
        if (const uint64_t controls = singleByteControls(word); controls != 0) {
            length += firstFlaggedByte<1>(controls);
            return length < count ? length : count;
        }
        length += 8;
    }
    if (length >= count) return count;
    while (length < count && bytes[length] >= 0x20) {
        if constexpr (Copy) copy[length] = bytes[length];
        ++length;
    }
    return length;
}

inline uint32_t ordinarySingleByteLength(const uint8_t* bytes, uint32_t count, uint32_t readable) {
    return ordinarySingleByteWords<false>(bytes, 0, count, readable, nullptr);
}

// A long stretch, a group at a time first, copied to `copy` as it is scanned, so that the text
// is read once on its way into its token. Whole groups and words are copied: up to
// kOrdinaryGroup - 1 bytes past the answer may be written too, and `copy` must have room for
// count + kOrdinaryGroup - 1 bytes.
inline uint32_t ordinarySingleByteLengthCopied(const uint8_t* bytes, uint32_t count, uint32_t readable, uint8_t* copy) {
    uint32_t length = 0;
    while (length < count && readable - length >= kOrdinaryGroup) {
        const uint32_t ordinary = firstControlInGroup(bytes + length, copy + length);
        length += ordinary;
        if (ordinary != kOrdinaryGroup) return length < count ? length : count;
    }
    return ordinarySingleByteWords<true>(bytes, length, count, readable, copy);
}

// Two-byte text, low byte first; `count` is even, and `bytes` the start of a code unit.
inline uint32_t ordinaryTwoByteLength(const uint8_t* bytes, uint32_t count, uint32_t readable) {
    return ordinaryLength<2>(bytes, count, readable);
}

}  // namespace tarn

#endif
