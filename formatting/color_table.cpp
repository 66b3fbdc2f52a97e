#include "formatting/color_table.h"

namespace tarn {

namespace {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Entries 0 and 1 are both black; entry 8 is a dark grey, not white (white is 9).
constexpr Rgb kColorTable[kColorTableSize] = {
    {0, 0, 0},       {0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255},
    {255, 0, 0},     {255, 255, 0}, {25, 25, 25},  {255, 255, 255}, {0, 0, 127}, {0, 127, 127},
    {0, 127, 0},     {127, 0, 127}, {127, 0, 0},   {191, 191, 191},
};

}  // namespace

uint32_t colorTableWord(uint8_t index) {
    const Rgb& rgb = kColorTable[index & 0x0F];
    return static_cast<uint32_t>(rgb.red) | (static_cast<uint32_t>(rgb.green) << 8) | (static_cast<uint32_t>(rgb.blue) << 16);
}

}  // namespace tarn
