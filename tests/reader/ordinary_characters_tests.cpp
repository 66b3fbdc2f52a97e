// SPDX-License-Identifier: MIT
// The word scans for ordinary characters against a character-by-character scan of the same
// bytes: every special byte and code unit, and the ordinary ones nearest to them (which a
// borrow or a wrong lane would mistake for special), at every offset in a block and so at
// every position in a word and in a group of four words, at the block's end, with a second
// special character after the first (where the scans' flags above the first may be wrong),
// and with the stretch cut short of the special character. The single-byte scan's copy of what
// it passed is checked with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "reader/core/main_text_walk.h"
#include "reader/text/ordinary_characters.h"

namespace tarn {
namespace {

constexpr uint32_t kBlock = kTextBlockSize;

bool ordinaryByte(uint8_t b) { return b >= 0x20; }
bool ordinaryUnit(uint16_t u) { return u >= 0x20 && u != 0xFFFC; }

uint32_t oneByOneSingleByte(const uint8_t* bytes, uint32_t count) {
    uint32_t length = 0;
    while (length < count && ordinaryByte(bytes[length])) ++length;
    return length;
}

// The single-byte scan's answer, checked against the scan that copies what it passes: the same
// answer, and the bytes it passed copied (whatever it wrote past them is not looked at; the
// copy has only the room the scan asks for, so a sanitized build catches a write beyond it).
uint32_t scannedAndCopied(const uint8_t* bytes, uint32_t count, uint32_t readable) {
    const uint32_t length = ordinarySingleByteLength(bytes, count, readable);
    std::vector<uint8_t> copy(count + kOrdinaryGroup - 1, 0xEE);
    EXPECT_EQ(ordinarySingleByteLengthCopied(bytes, count, readable, copy.data()), length) << "the copying scan, count " << count;
    EXPECT_EQ(std::string(copy.begin(), copy.begin() + length), std::string(bytes, bytes + length)) << "the copy of " << length << " bytes";
    return length;
}

uint32_t oneByOneTwoByte(const uint8_t* bytes, uint32_t count) {
    uint32_t length = 0;
    while (count - length >= 2 && ordinaryUnit(static_cast<uint16_t>(bytes[length] | bytes[length + 1] << 8))) length += 2;
    return length;
}

// Every byte below 0x20, and the ordinary bytes at the edges: 0x20, 0x7F, 0x80 (the high bit
// the scan flags with), 0xFC, 0xFF.
std::vector<uint8_t> singleByteCases() {
    std::vector<uint8_t> cases;
    for (uint32_t b = 0; b < 0x20; ++b) cases.push_back(static_cast<uint8_t>(b));
    for (uint8_t b : {0x20, 0x21, 0x7F, 0x80, 0x9F, 0xA0, 0xFC, 0xFF}) cases.push_back(b);
    return cases;
}

// Every unit below U+0020 and U+FFFC, and the ordinary units around them: a control byte with a
// high byte that is not zero (either order), U+0020, U+FFFB, U+FFFD, U+FFFE (which the scan flags and then steps over), U+FCFF (the mark's bytes
// the other way round), U+00FC, U+FF00 and U+FFFF, U+8000 and U+801F (the high bit set).
std::vector<uint16_t> twoByteCases() {
    std::vector<uint16_t> cases;
    for (uint32_t u = 0; u < 0x20; ++u) cases.push_back(static_cast<uint16_t>(u));
    cases.push_back(0xFFFC);
    for (uint16_t u : {0x0020, 0x0021, 0x010D, 0x0D01, 0x1F00, 0x001F + 0x0100, 0xFFFB, 0xFFFD, 0xFFFE, 0xFCFF, 0x00FC,
                       0xFF00, 0xFFFF, 0x8000, 0x801F, 0x7FFC, 0xFEFC})
        cases.push_back(u);
    return cases;
}

std::string describe(uint32_t value, uint32_t at, uint32_t count) {
    return "character " + std::to_string(value) + " at byte " + std::to_string(at) + ", count " + std::to_string(count);
}

TEST(OrdinaryCharacters, SingleByteScanFindsEveryControlAtEveryOffset) {
    for (uint8_t special : singleByteCases()) {
        for (uint32_t start : {0u, 1u, 3u, 7u}) {
            for (uint32_t at = start; at < kBlock; ++at) {
                uint8_t block[kBlock];
                memset(block, 'a', sizeof block);
                block[at] = special;
                // A second control a little after the first, where a flag above the first may be
                // wrong.
                if (at + 1 < kBlock) block[at + 1] = 0x20;
                if (at + 3 < kBlock) block[at + 3] = 0x00;
                for (uint32_t count : {kBlock - start, at - start, at - start + 1, (at - start) / 2}) {
                    if (count > kBlock - start) continue;
                    ASSERT_EQ(scannedAndCopied(block + start, count, kBlock - start),
                              oneByOneSingleByte(block + start, count))
                        << describe(special, at, count) << " from " << start;
                }
            }
        }
    }
}

TEST(OrdinaryCharacters, TwoByteScanFindsEverySpecialUnitAtEveryOffset) {
    for (uint16_t special : twoByteCases()) {
        for (uint32_t start : {0u, 2u, 6u, 1u}) {
            for (uint32_t at = start; at + 2 <= kBlock; at += 2) {
                uint8_t block[kBlock];
                for (uint32_t i = 0; i < kBlock; i += 2) {
                    block[i] = 'a';
                    block[i + 1] = 0x03;  // U+0361: a high byte that is not zero
                }
                block[at] = static_cast<uint8_t>(special);
                block[at + 1] = static_cast<uint8_t>(special >> 8);
                // An ordinary unit just above the borrow, then a second special unit.
                if (at + 4 <= kBlock) block[at + 2] = 0x20, block[at + 3] = 0x00;
                if (at + 6 <= kBlock) block[at + 4] = 0xFC, block[at + 5] = 0xFF;
                const uint32_t before = at - start;
                for (uint32_t count : {(kBlock - start) & ~1u, before, before + 2, before / 2 & ~1u}) {
                    if (count > kBlock - start) continue;
                    ASSERT_EQ(ordinaryTwoByteLength(block + start, count, kBlock - start),
                              oneByOneTwoByte(block + start, count))
                        << describe(special, at, count) << " from " << start;
                }
            }
        }
    }
}

// Text with no special character at all: the whole count, whatever the count and however much
// may be read beyond it (the scans read whole words past the count but never past `readable`).
TEST(OrdinaryCharacters, OrdinaryTextRunsToTheCountAtEveryLength) {
    uint8_t block[kBlock];
    memset(block, 0x41, sizeof block);
    for (uint32_t start = 0; start < 8; ++start) {
        for (uint32_t count = 0; count <= kBlock - start; ++count) {
            // Everything past the count is a control: the answer must still stop at the count.
            std::vector<uint8_t> cut(block, block + kBlock);
            memset(cut.data() + start + count, 0x00, kBlock - start - count);
            ASSERT_EQ(scannedAndCopied(cut.data() + start, count, kBlock - start), count) << start << " " << count;
            if (count % 2 == 0) {
                ASSERT_EQ(ordinaryTwoByteLength(block + start, count, kBlock - start), count) << start << " " << count;
            }
        }
    }
}

}  // namespace
}  // namespace tarn
