// The sixteen colours a character property record can name. Works stores only an index; the
// colours themselves are fixed, and the host receives them as 0x00BBGGRR words.
#ifndef TARN_FORMATTING_COLOR_TABLE_H
#define TARN_FORMATTING_COLOR_TABLE_H

#include <stdint.h>

namespace tarn {

enum { kColorTableSize = 16 };

// The colour word of entry index & 0x0F: only the low four bits of the record's byte name a
// colour, so every byte value has one.
uint32_t colorTableWord(uint8_t index);

}  // namespace tarn

#endif
