// SPDX-License-Identifier: MIT
#include "reader/text/ordinary_characters.h"

namespace tarn {

namespace {

// Whether the kOrdinaryGroup bytes from `group` on are all ordinary: eight words copied out at
// once and their tests and-ed.
[[gnu::noinline]] bool allOrdinary(const uint8_t* group) {
    uint64_t words[kOrdinaryGroup / 8];
    memcpy(words, group, sizeof words);
    uint64_t all = ~uint64_t{0};
    for (const uint64_t word : words) all &= singleByteOrdinaries(word);
    return (all & kByteHighBits) == kByteHighBits;
}

}  // namespace

uint32_t ordinarySingleByteGroups(const uint8_t* bytes, uint32_t count, uint32_t readable) {
    uint32_t length = 0;
    while (length < count && readable - length >= kOrdinaryGroup && allOrdinary(bytes + length)) length += kOrdinaryGroup;
    return length;
}

}  // namespace tarn
