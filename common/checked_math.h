// SPDX-License-Identifier: MIT
// Arithmetic on sizes and offsets read from a file. Such a value may be anything, so a sum or a
// difference of two of them may not fit 32 bits: these helpers say so instead of wrapping
// (unsigned) or overflowing (signed, undefined), and hold a wide result to the 32-bit range
// where a caller needs a value all the same.
#ifndef TARN_COMMON_CHECKED_MATH_H
#define TARN_COMMON_CHECKED_MATH_H

#include <stdint.h>

namespace tarn {

// a + b into *sum and true, or false and *sum left alone when it does not fit 32 bits.
inline bool checkedAdd(uint32_t a, uint32_t b, uint32_t* sum) {
    if (b > UINT32_MAX - a) return false;
    *sum = a + b;
    return true;
}

// a - b into *difference and true, or false and *difference left alone when b is above a.
inline bool checkedSubtract(uint32_t a, uint32_t b, uint32_t* difference) {
    if (b > a) return false;
    *difference = a - b;
    return true;
}

// The nearest 32-bit signed value: a value below the range is its bottom, one above its top.
constexpr int32_t clampToInt32(int64_t value) {
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// a - b for a signed 32-bit a and any 32-bit b, taken in 64 bits and held to the 32-bit range.
constexpr int32_t clampedSubtract(int32_t a, int64_t b) { return clampToInt32(int64_t{a} - b); }

}  // namespace tarn

#endif
