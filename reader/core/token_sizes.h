// The whole size of every token the reader writes: its tag, its 32-bit length word and its
// payload, which is what the length word counts. The writers in reader/tokens.* pass these names
// to beginToken, and every room the pumps keep (the most bytes one step can write) is a sum of
// them. A token of fixed layout has one name; a token that grows with what it carries has a
// fixed part and a size per byte or per entry, and a function that gives its whole size.
#ifndef TARN_READER_CORE_TOKEN_SIZES_H
#define TARN_READER_CORE_TOKEN_SIZES_H

#include <stdint.h>

#include "reader/core/para_run.h"

namespace tarn {

// Every token begins with its tag byte and its length word.
constexpr uint32_t kTokenHeaderSize = 1 + 4;

// The tokens of fixed layout, payload by payload.
constexpr uint32_t kParaIndentsTokenSize = kTokenHeaderSize + 3 * 4 + 1;  // three indents, the alignment
constexpr uint32_t kTabTokenSize = kTokenHeaderSize + 1;                  // the leader
constexpr uint32_t kCharAttrTokenSize = kTokenHeaderSize + 4;             // the attribute code
constexpr uint32_t kParaSpacingTokenSize = kTokenHeaderSize + 2 * 4;      // before and after
constexpr uint32_t kSectionOpenTokenSize = kTokenHeaderSize + 4 + 1 + 4;  // count, flag, value
constexpr uint32_t kSectionCloseTokenSize = kTokenHeaderSize + 4;         // a zero count
constexpr uint32_t kReferenceTokenSize = kTokenHeaderSize + 1 + 1 + 4;    // which, kind 2, word 2
constexpr uint32_t kFieldTokenSize = kTokenHeaderSize + 1 + 1;            // the field kind, 0
constexpr uint32_t kPageBreakTokenSize = kTokenHeaderSize;
constexpr uint32_t kParaEndTokenSize = kTokenHeaderSize;
constexpr uint32_t kLineBreakTokenSize = kTokenHeaderSize;
constexpr uint32_t kFontTokenSize = kTokenHeaderSize + 2 * 4;             // host font id less one, points
constexpr uint32_t kPageLayoutTokenSize = kTokenHeaderSize + 1 + 6 * 4 + 2 * 4;  // 2, six values, two kinds
constexpr uint32_t kParaFlagTokenSize = kTokenHeaderSize + 1;
constexpr uint32_t kColorSetTokenSize = kTokenHeaderSize + 1 + 4;         // 0, the colour
constexpr uint32_t kColorResetTokenSize = kTokenHeaderSize + 1;           // 2
constexpr uint32_t kTextEncodingTokenSize = kTokenHeaderSize + 4;         // the encoding value

// A field token is followed by filler bytes its length does not count, which the host
// overwrites with the field's value; the writer makes room for both at once.
constexpr uint32_t kPageNumberReservation = 20;
constexpr uint32_t kDateReservation = 80;
constexpr uint32_t kPageNumberFieldBytes = kFieldTokenSize + kPageNumberReservation;
constexpr uint32_t kDateFieldBytes = kFieldTokenSize + kDateReservation;

// Text: the byte count word, then the bytes.
constexpr uint32_t kTextTokenOverhead = kTokenHeaderSize + 4;
constexpr uint32_t kTextTokenByteSize = 1;
constexpr uint32_t textTokenSize(uint32_t bytes) { return kTextTokenOverhead + kTextTokenByteSize * bytes; }

// Tab stops: the count word, then a type byte and a position word per stop, at most
// kMaxTabStops of them.
constexpr uint32_t kTabStopsTokenFixedSize = kTokenHeaderSize + 4;
constexpr uint32_t kTabStopEntrySize = 1 + 4;
constexpr uint32_t tabStopsTokenSize(uint32_t stops) { return kTabStopsTokenFixedSize + kTabStopEntrySize * stops; }
constexpr uint32_t kMaxTabStopsTokenSize = tabStopsTokenSize(kMaxTabStops);

// An object: its index in decimal with a NUL, the two record words, sixteen constant words,
// 0xFF and four zero bytes. A 32-bit index has at most ten digits.
constexpr uint32_t kObjectTokenFixedSize = kTokenHeaderSize + 1 + 2 * 4 + 16 * 4 + 1 + 4;
constexpr uint32_t kObjectTokenDigitSize = 1;
constexpr uint32_t kMaxObjectIndexDigits = 10;
constexpr uint32_t objectTokenSize(uint32_t digits) { return kObjectTokenFixedSize + kObjectTokenDigitSize * digits; }
constexpr uint32_t kMaxObjectTokenSize = objectTokenSize(kMaxObjectIndexDigits);

}  // namespace tarn

#endif
