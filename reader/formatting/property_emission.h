// SPDX-License-Identifier: MIT
// The formatting tokens written where a character or paragraph run begins, and the comparison
// state that decides which of them a run needs. The host learns of formatting only through
// changes: each run is compared with the run before it on its page, or, for the first run of a
// page and the first after a header or footer range, with the snapshot taken before (prevChar,
// prevPara). Character attributes are compared with what the host was last told (attrOn).
#ifndef TARN_READER_FORMATTING_PROPERTY_EMISSION_H
#define TARN_READER_FORMATTING_PROPERTY_EMISSION_H

#include "reader/core/context.h"
#include "reader/core/token_sizes.h"
#include "reader/core/tokens.h"

namespace tarn {

// The most bytes one run start can write, for the room the pump keeps before each character: a
// paragraph run writes at most its indents, 50 tab stops, its spacing and its flag; a character
// run its font, a colour reset and set (from one colour to another), and all four attributes.
constexpr uint32_t kMaxParaPropertyBytes =
    kParaIndentsTokenSize + kMaxTabStopsTokenSize + kParaSpacingTokenSize + kParaFlagTokenSize;
constexpr uint32_t kMaxCharPropertyBytes =
    kFontTokenSize + kColorResetTokenSize + kColorSetTokenSize + kCharAttrTokenSize * kAttributeFlags;

// Write the tokens of paraRuns[paraRunIdx] and charRuns[charRunIdx]. An index outside the 60
// records writes nothing.
void emitParaProperties(ReaderContext& context);
void emitCharProperties(ReaderContext& context);
// Write a run that is already in force where nothing starts (the first character of a header or
// footer range) as changes from the comparison state, and make it the comparison state of the
// next run start.
void announceParaRun(ReaderContext& context, const ParaRun& run);
void announceCharRun(ReaderContext& context, const CharRun& run);
// Take the current run as the reference of the next page's first run. While firstFill is set
// the character snapshot is an empty run instead, so that the first run announces every value.
void snapshotParaRun(ReaderContext& context);
void snapshotCharRun(ReaderContext& context);

}  // namespace tarn

#endif
