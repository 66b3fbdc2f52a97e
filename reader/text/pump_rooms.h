// SPDX-License-Identifier: MIT
// The room the pumps keep in the host's buffer: the most bytes one step can write, as sums of
// the token sizes. A pump takes a step (a character of the text, a byte of a header string)
// only while the room for it and for the flush of the text pending before it is there, so no
// token it writes is ever cut off; and the minimum capacity holds a fill's start, a whole
// block pending and one step, so a fill never ends without progress.
#ifndef TARN_READER_TEXT_PUMP_ROOMS_H
#define TARN_READER_TEXT_PUMP_ROOMS_H

#include "reader/formatting/property_emission.h"
#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "reader/core/token_sizes.h"
#include "reader/text/ranges.h"

namespace tarn {

// The widest character: one of two-byte text.
constexpr uint32_t kMaxCharacterBytes = 2;

// The largest token a character of the main text stands for: an object with a ten-digit index,
// above a date field with its reservation and a page break with the page layout after it.
constexpr uint32_t kMaxCharacterTokenBytes = kMaxObjectTokenSize;
static_assert(kMaxCharacterTokenBytes >= kDateFieldBytes, "a date field fits the character room");
static_assert(kMaxCharacterTokenBytes >= kPageNumberFieldBytes, "a page number field fits the character room");
static_assert(kMaxCharacterTokenBytes >= kPageBreakTokenSize + kPageLayoutTokenSize, "a page break fits the character room");

// The most one character can make the main text pump write besides flushing the text pending
// before it: the tokens of a paragraph and a character run start, the largest token a character
// stands for, the references a range end writes, the close of the section at the end of the
// text, and the flush of the one character left pending at the end of the block.
constexpr uint32_t kCharacterRoom = kMaxParaPropertyBytes + kMaxCharPropertyBytes + kMaxCharacterTokenBytes +
                                    kMaxRangeTokenBytes + kSectionCloseTokenSize + textTokenSize(kMaxCharacterBytes);

// What a fill can write before its walk begins: the main stream's first fill its prologue (the
// text encoding and the page layout) and the section open; a sub-stream's first fill the close
// of the main stream's section and the runs in force where its range begins.
constexpr uint32_t kPrologueBytes = kTextEncodingTokenSize + kPageLayoutTokenSize;
constexpr uint32_t kMainFillStartBytes = kPrologueBytes + kSectionOpenTokenSize;
constexpr uint32_t kSubStreamFillStartBytes = kSectionCloseTokenSize + kMaxParaPropertyBytes + kMaxCharPropertyBytes;
constexpr uint32_t kMaxFillStartBytes =
    kMainFillStartBytes > kSubStreamFillStartBytes ? kMainFillStartBytes : kSubStreamFillStartBytes;

// A fill with an empty buffer of the minimum capacity can always convert at least one more
// character, even with a whole block of text pending: no fill ever ends without progress.
static_assert(uint32_t{kTarnMinimumBufferCapacity} >= kMaxFillStartBytes + textTokenSize(kTextBlockSize) + kCharacterRoom,
              "the minimum capacity guarantees progress");

// The most one byte of a header string can make the string pump write besides the pending text:
// a date field, and the flush of what is pending after it at the end of the block.
constexpr uint32_t kStringByteRoom = kDateFieldBytes + textTokenSize(kMaxCharacterBytes);
static_assert(kStringByteRoom >= kPageNumberFieldBytes && kStringByteRoom >= kLineBreakTokenSize,
              "every token of a header string fits the byte room");
static_assert(uint32_t{kTarnMinimumBufferCapacity} >= textTokenSize(kRawBlockSize) + kStringByteRoom,
              "the minimum capacity guarantees the string pump's progress");

}  // namespace tarn

#endif
