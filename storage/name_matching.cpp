// SPDX-License-Identifier: MIT
#include "storage/name_matching.h"

#include <stddef.h>

namespace brindlio {

namespace {

// Lower-case letters and the distance to their upper-case forms. In a range with step 2 only
// every other unit, starting at `first`, is lower-case (the alternating pairs of Latin
// Extended-A); with step 1 every unit of the range is.
struct CaseRange {
    uint16_t first;
    uint16_t last;
    int32_t toUpper;
    uint16_t step;
};
const CaseRange kLowerCaseRanges[] = {
    {0x0061, 0x007A, -0x20, 1},  // a-z
    {0x00E0, 0x00F6, -0x20, 1},  // Latin-1 letters before the division sign
    {0x00F8, 0x00FE, -0x20, 1},
    {0x00FF, 0x00FF, 0x0178 - 0x00FF, 1},  // y with diaeresis
    {0x0101, 0x012F, -1, 2},
    {0x0133, 0x0137, -1, 2},
    {0x013A, 0x0148, -1, 2},
    {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},
    {0x03B1, 0x03C1, -0x20, 1},  // Greek alpha to rho
    {0x03C2, 0x03C2, 0x03A3 - 0x03C2, 1},  // final sigma
    {0x03C3, 0x03CB, -0x20, 1},
    {0x0430, 0x044F, -0x20, 1},  // Cyrillic a to ya
    {0x0450, 0x045F, -0x50, 1},  // Cyrillic ie with grave to dzhe
    {0xFF41, 0xFF5A, -0x20, 1},  // full-width a-z
};

}  // namespace

uint16_t upperCaseUnit(uint16_t unit) {
    for (const CaseRange& range : kLowerCaseRanges) {
        if (unit < range.first || unit > range.last) continue;
        if ((unit - range.first) % range.step != 0) return unit;
        return static_cast<uint16_t>(unit + range.toUpper);
    }
    return unit;
}

bool sameName(const uint16_t* left, uint32_t leftLength, const uint16_t* right, uint32_t rightLength) {
    if (leftLength != rightLength) return false;
    for (uint32_t i = 0; i < leftLength; ++i)
        if (upperCaseUnit(left[i]) != upperCaseUnit(right[i])) return false;
    return true;
}

int compareNames(const uint16_t* left, uint32_t leftLength, const uint16_t* right, uint32_t rightLength) {
    if (leftLength != rightLength) return leftLength < rightLength ? -1 : 1;
    for (uint32_t i = 0; i < leftLength; ++i) {
        const uint16_t a = upperCaseUnit(left[i]), b = upperCaseUnit(right[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

uint32_t nameHash(const uint16_t* name, uint32_t length) {
    uint32_t hash = 2166136261u;  // FNV-1a over the upper-cased units
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ upperCaseUnit(name[i])) * 16777619u;
    return hash;
}

bool decodeUtf8Name(const char* begin, const char* end, uint16_t* units, uint32_t capacity, uint32_t* length) {
    // Lead byte patterns: how many continuation bytes follow and the smallest value the
    // sequence may encode (anything below is an overlong form).
    struct Sequence {
        uint8_t mask;
        uint8_t lead;
        uint32_t continuations;
        uint32_t minimum;
    };
    static const Sequence kSequences[] = {
        {0x80, 0x00, 0, 0}, {0xE0, 0xC0, 1, 0x80}, {0xF0, 0xE0, 2, 0x800}, {0xF8, 0xF0, 3, 0x10000}};

    uint32_t count = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(begin);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    while (at < stop) {
        const Sequence* sequence = nullptr;
        for (const Sequence& candidate : kSequences)
            if ((*at & candidate.mask) == candidate.lead) sequence = &candidate;
        if (!sequence || static_cast<size_t>(stop - at) <= sequence->continuations) return false;
        uint32_t value = *at & static_cast<uint8_t>(~sequence->mask);
        for (uint32_t i = 1; i <= sequence->continuations; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
            value = (value << 6) | (at[i] & 0x3F);
        }
        at += 1 + sequence->continuations;
        if (value < sequence->minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        if (value >= 0x10000) {
            if (count + 2 > capacity) return false;
            value -= 0x10000;
            units[count++] = static_cast<uint16_t>(0xD800 | (value >> 10));
            units[count++] = static_cast<uint16_t>(0xDC00 | (value & 0x3FF));
        } else {
            if (count + 1 > capacity) return false;
            units[count++] = static_cast<uint16_t>(value);
        }
    }
    *length = count;
    return true;
}

}  // namespace brindlio
