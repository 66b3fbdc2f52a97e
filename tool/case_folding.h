// SPDX-License-Identifier: MIT
// Unicode's simple case folding, for telling apart file names that a file system which ignores
// case (FAT and exFAT on a USB stick, NTFS, APFS and HFS+, ext4 with casefold) takes as one.
#ifndef TARN_TOOL_CASE_FOLDING_H
#define TARN_TOOL_CASE_FOLDING_H

#include <string>

namespace tarn::tool {

struct CaseFoldingPair {
    char32_t from;
    char32_t to;
};

// The table (case_folding_table.cpp, made by tools/make-case-folding-table).
extern const CaseFoldingPair kCaseFoldingPairs[];
extern const unsigned kCaseFoldingPairCount;

// The character its simple case folding gives ('A' -> 'a', 'Σ' and 'ς' -> 'σ', 'ẞ' -> 'ß'); a
// character without one is itself.
char32_t simpleCaseFold(char32_t c);

// Text in UTF-8 with each character folded; a byte that is no part of a character (a name that
// is not UTF-8) stays as it is, so that different names never fold to one by accident.
std::string caseFoldedUtf8(const std::string& text);

}  // namespace tarn::tool

#endif
