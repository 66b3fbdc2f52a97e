// SPDX-License-Identifier: MIT
// The whole size of every token the reader writes: its tag, its 32-bit length word and its
// payload, which is what the length word counts. The writers in reader/core/tokens.* pass these
// names to beginToken, and every room the pumps keep (the most bytes one step can write) is a
// sum of them. A token of fixed layout has one name; a token that grows with what it carries has
// a fixed part and a size per byte or per entry, and a function that gives its whole size.
//
// The sizes are the public contract's (tarnwks/token_stream.h), the one statement of the
// layouts a host reads; the static_asserts below check that the payload each writer stores,
// counted field by field, fills exactly the size the contract gives.
#ifndef TARN_READER_CORE_TOKEN_SIZES_H
#define TARN_READER_CORE_TOKEN_SIZES_H

#include <stdint.h>

#include "reader/core/para_run.h"
#include "tarnwks/token_stream.h"

namespace tarn {

// Every token begins with its tag byte and its length word.
constexpr uint32_t kTokenHeaderSize = TARN_TOKEN_HEADER_SIZE;
static_assert(kTokenHeaderSize == 1 + 4, "a tag byte and a length word");

// The tokens of fixed layout.
constexpr uint32_t kParaIndentsTokenSize = TARN_PARA_INDENTS_SIZE;
constexpr uint32_t kTabTokenSize = TARN_TAB_SIZE;
constexpr uint32_t kCharAttrTokenSize = TARN_CHAR_ATTR_SIZE;
constexpr uint32_t kParaSpacingTokenSize = TARN_PARA_SPACING_SIZE;
constexpr uint32_t kSectionOpenTokenSize = TARN_SECTION_OPEN_SIZE;
constexpr uint32_t kSectionCloseTokenSize = TARN_SECTION_CLOSE_SIZE;
constexpr uint32_t kReferenceTokenSize = TARN_REFERENCE_SIZE;
constexpr uint32_t kFieldTokenSize = TARN_FIELD_SIZE;
constexpr uint32_t kPageBreakTokenSize = TARN_PAGE_BREAK_SIZE;
constexpr uint32_t kParaEndTokenSize = TARN_PARA_END_SIZE;
constexpr uint32_t kLineBreakTokenSize = TARN_LINE_BREAK_SIZE;
constexpr uint32_t kFontTokenSize = TARN_FONT_SIZE;
constexpr uint32_t kPageLayoutTokenSize = TARN_PAGE_LAYOUT_SIZE;
constexpr uint32_t kParaFlagTokenSize = TARN_PARA_FLAG_SIZE;
constexpr uint32_t kColorSetTokenSize = TARN_COLOR_SET_SIZE;
constexpr uint32_t kColorResetTokenSize = TARN_COLOR_RESET_SIZE;
constexpr uint32_t kTextEncodingTokenSize = TARN_TEXT_ENCODING_SIZE;

// What the writers store, payload by payload: the last field's offset and width end the token.
static_assert(kParaIndentsTokenSize == TARN_PARA_INDENTS_ALIGNMENT_OFFSET + 1, "three indents, the alignment");
static_assert(kTabTokenSize == TARN_TAB_LEADER_OFFSET + 1, "the leader");
static_assert(kCharAttrTokenSize == TARN_CHAR_ATTR_CODE_OFFSET + 4, "the attribute code");
static_assert(kParaSpacingTokenSize == TARN_PARA_SPACING_AFTER_OFFSET + 4, "before and after");
static_assert(kSectionOpenTokenSize == TARN_SECTION_OPEN_VALUE_OFFSET + 4, "count, flag, value");
static_assert(kSectionCloseTokenSize == kTokenHeaderSize + 4, "a zero count");
static_assert(kReferenceTokenSize == TARN_REFERENCE_WHICH_OFFSET + 1 + 1 + 4, "which, kind 2, word 2");
static_assert(kFieldTokenSize == TARN_FIELD_KIND_OFFSET + 1 + 1, "the field kind, 0");
static_assert(kPageBreakTokenSize == kTokenHeaderSize && kParaEndTokenSize == kTokenHeaderSize &&
                  kLineBreakTokenSize == kTokenHeaderSize,
              "no payload");
static_assert(kFontTokenSize == TARN_FONT_POINTS_OFFSET + 4, "host font id less one, points");
static_assert(kPageLayoutTokenSize == TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET + 4, "2, six values, two kinds");
static_assert(kParaFlagTokenSize == TARN_PARA_FLAG_OFFSET + 1, "the flag");
static_assert(kColorSetTokenSize == TARN_COLOR_VALUE_OFFSET + 4, "0, the colour");
static_assert(kColorResetTokenSize == kTokenHeaderSize + 1, "2");
static_assert(kTextEncodingTokenSize == TARN_TEXT_ENCODING_VALUE_OFFSET + 4, "the encoding value");

// A field token is followed by filler bytes its length does not count, which the host
// overwrites with the field's value; the writer makes room for both at once.
constexpr uint32_t kPageNumberReservation = TARN_PAGE_NUMBER_FILLER;
constexpr uint32_t kDateReservation = TARN_DATE_FILLER;
constexpr uint32_t kPageNumberFieldBytes = kFieldTokenSize + kPageNumberReservation;
constexpr uint32_t kDateFieldBytes = kFieldTokenSize + kDateReservation;

// Text: the byte count word, then the bytes.
constexpr uint32_t kTextTokenOverhead = TARN_TEXT_FIXED_SIZE;
constexpr uint32_t kTextTokenByteSize = 1;
static_assert(kTextTokenOverhead == TARN_TEXT_BYTES_OFFSET && TARN_TEXT_BYTES_OFFSET == TARN_TEXT_COUNT_OFFSET + 4,
              "the count word, then the bytes");
constexpr uint32_t textTokenSize(uint32_t bytes) { return kTextTokenOverhead + kTextTokenByteSize * bytes; }

// Tab stops: the count word, then a type byte and a position word per stop, at most
// kMaxTabStops of them.
constexpr uint32_t kTabStopsTokenFixedSize = TARN_TAB_STOPS_FIXED_SIZE;
constexpr uint32_t kTabStopEntrySize = TARN_TAB_STOP_ENTRY_SIZE;
static_assert(kTabStopsTokenFixedSize == TARN_TAB_STOPS_FIRST_OFFSET &&
                  TARN_TAB_STOPS_FIRST_OFFSET == TARN_TAB_STOPS_COUNT_OFFSET + 4,
              "the count word, then the stops");
static_assert(kTabStopEntrySize == 1 + 4, "a type byte and a position word");
static_assert(static_cast<uint32_t>(kMaxTabStops) == TARN_TAB_STOPS_MOST, "the most stops one token holds");
constexpr uint32_t tabStopsTokenSize(uint32_t stops) { return kTabStopsTokenFixedSize + kTabStopEntrySize * stops; }
constexpr uint32_t kMaxTabStopsTokenSize = tabStopsTokenSize(kMaxTabStops);

// An object: its index in decimal with a NUL, the two record words, sixteen constant words,
// 0xFF and four zero bytes. A 32-bit index has at most ten digits.
constexpr uint32_t kObjectTokenFixedSize = TARN_OBJECT_FIXED_SIZE;
static_assert(TARN_OBJECT_FIRST_VALUE_OFFSET == 1 && TARN_OBJECT_SECOND_VALUE_OFFSET == 1 + 4 &&
                  TARN_OBJECT_CONSTANTS_OFFSET == 1 + 2 * 4 &&
                  TARN_OBJECT_END_MARK_OFFSET == TARN_OBJECT_CONSTANTS_OFFSET + 4 * TARN_OBJECT_CONSTANT_COUNT,
              "the NUL, two record words, sixteen constants, 0xFF");
static_assert(kObjectTokenFixedSize == TARN_OBJECT_NAME_OFFSET + TARN_OBJECT_END_MARK_OFFSET + 1 + TARN_OBJECT_END_ZEROS,
              "a name of no digits, then the fields up to the four zeros");
constexpr uint32_t kObjectTokenDigitSize = 1;
constexpr uint32_t kMaxObjectIndexDigits = TARN_OBJECT_MOST_DIGITS;
constexpr uint32_t objectTokenSize(uint32_t digits) { return kObjectTokenFixedSize + kObjectTokenDigitSize * digits; }
constexpr uint32_t kMaxObjectTokenSize = objectTokenSize(kMaxObjectIndexDigits);

}  // namespace tarn

#endif
