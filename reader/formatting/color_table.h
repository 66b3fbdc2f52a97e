// SPDX-License-Identifier: MIT
// The sixteen colours a character property record can name. Works stores only an index; the
// colours themselves are fixed, and the host receives them as 0x00BBGGRR words.
#ifndef TARN_READER_FORMATTING_COLOR_TABLE_H
#define TARN_READER_FORMATTING_COLOR_TABLE_H

#include <stdint.h>

namespace tarn {

enum { kColorTableSize = 16 };

namespace color_table_detail {
constexpr uint32_t word(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}
// Entries 0 and 1 are both black; entry 8 is a dark grey, not white (white is 9).
constexpr uint32_t kColorWords[kColorTableSize] = {
    word(0, 0, 0),       word(0, 0, 0),     word(0, 0, 255),     word(0, 255, 255),
    word(0, 255, 0),     word(255, 0, 255), word(255, 0, 0),     word(255, 255, 0),
    word(25, 25, 25),    word(255, 255, 255), word(0, 0, 127),   word(0, 127, 127),
    word(0, 127, 0),     word(127, 0, 127), word(127, 0, 0),     word(191, 191, 191),
};
}  // namespace color_table_detail

// The colour word of entry index & 0x0F: only the low four bits of the record's byte name a
// colour, so every byte value has one. Inline: every character run decoded asks for one.
inline uint32_t colorTableWord(uint8_t index) { return color_table_detail::kColorWords[index & 0x0F]; }

}  // namespace tarn

#endif
