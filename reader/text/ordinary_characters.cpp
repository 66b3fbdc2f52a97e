// SPDX-License-Identifier: MIT
#include "reader/text/ordinary_characters.h"

namespace tarn {

// The group's words copied out at once and their unmasked tests or-ed; only a group that holds
// a control, one in a paragraph or so of plain text, is looked at again word by word.
[[gnu::noinline]] uint32_t firstControlInGroup(const uint8_t* group, uint8_t* copy) {
    uint64_t words[kOrdinaryGroup / 8];
    memcpy(words, group, sizeof words);
    memcpy(copy, words, sizeof words);
    uint64_t any = 0;
    for (const uint64_t word : words) any |= singleByteControlsUnmasked(word);
    if ((any & kByteHighBits) == 0) return kOrdinaryGroup;
    // The words are loaded again from the group rather than taken from the copy, which the
    // compiler would otherwise keep in memory for this loop alone.
    for (uint32_t at = 0;; at += 8)
        if (const uint64_t controls = singleByteControls(loadWord(group + at))) return at + firstFlaggedByte<1>(controls);
}

}  // namespace tarn
