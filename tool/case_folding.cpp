// SPDX-License-Identifier: MIT
#include "tool/case_folding.h"

#include <algorithm>

#include "host/text_decoding.h"

namespace tarn::tool {

using host::appendUtf8;

// Binary search over the pairs, which must stay sorted by ascending from; a character without a
// pair comes back unchanged.
char32_t simpleCaseFold(char32_t c) {
    if (c < 0x41) return c;
    const CaseFoldingPair* end = kCaseFoldingPairs + kCaseFoldingPairCount;
    const CaseFoldingPair* found =
        std::lower_bound(kCaseFoldingPairs, end, c, [](const CaseFoldingPair& pair, char32_t key) { return pair.from < key; });
    // The search gives the first pair not below c, which may be the end or a later character's
    // pair, so both are checked.
    return found != end && found->from == c ? found->to : c;
}

namespace {

// The length of the UTF-8 sequence at text[at] and its character; 0 when none starts there
// (a stray or cut sequence, an overlong form, a surrogate or a value past U+10FFFF).
size_t sequenceAt(const std::string& text, size_t at, char32_t* character) {
    // Plain char may be signed, and a byte from 0x80 up would then compare as negative.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        *character = lead;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards only values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by length: E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong.
    static const char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *character = value;
    return length;
}

}  // namespace

std::string caseFoldedUtf8(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = sequenceAt(text, at, &c);
        if (length == 0) {
            // Steps one byte only, so what follows is still folded: C3 41 keeps C3, then 41
            // becomes 61.
            folded += text[at++];
            continue;
        }
        appendUtf8(folded, simpleCaseFold(c));
        at += length;
    }
    return folded;
}

}  // namespace tarn::tool
