// SPDX-License-Identifier: MIT
// Directory names and the names callers pass. Entries hold UTF-16 names; callers pass UTF-8.
// Two names are the same when they have the same length and the same code units after simple
// upper-casing, the comparison the format uses to order and find names.
#ifndef BRINDLIO_NAME_MATCHING_H
#define BRINDLIO_NAME_MATCHING_H

#include <stdint.h>

namespace brindlio {

// A directory name holds at most 31 code units before its terminating NUL.
enum : uint32_t { kMaxNameUnits = 31 };

// The upper-case form of one code unit: letters of Latin-1, Latin Extended-A, Greek, Cyrillic
// and the full-width Latin letters, the alphabets whose case pairs are one unit apart. Other
// units (surrogates included) stay as they are.
uint16_t upperCaseUnit(uint16_t unit);

bool sameName(const uint16_t* left, uint32_t leftLength, const uint16_t* right, uint32_t rightLength);

// The order that puts names the same under the comparison above next to each other: shorter
// names first, then by upper-cased code units. Negative, zero or positive.
int compareNames(const uint16_t* left, uint32_t leftLength, const uint16_t* right, uint32_t rightLength);

// A hash of the upper-cased name: names that are the same have the same hash.
uint32_t nameHash(const uint16_t* name, uint32_t length);

// Decodes the UTF-8 bytes [begin, end) into at most `capacity` UTF-16 units. False for bytes
// that are not well-formed UTF-8 (overlong forms, encoded surrogates, values past U+10FFFF)
// and for a name longer than the capacity.
bool decodeUtf8Name(const char* begin, const char* end, uint16_t* units, uint32_t capacity, uint32_t* length);

}  // namespace brindlio

#endif
