// SPDX-License-Identifier: MIT
// Header and footer ranges met by the main pass: where one starts, and the accounting after
// each character that keeps a range's text out of the body.
#ifndef TARN_READER_TEXT_RANGES_H
#define TARN_READER_TEXT_RANGES_H

#include "reader/core/context.h"
#include "reader/core/token_sizes.h"

namespace tarn {

// The most a range end writes at one character: the references of a header and a footer.
constexpr uint32_t kMaxRangeTokenBytes = 2 * kReferenceTokenSize;

inline bool outsideRange(const ReaderContext& context) { return !context.inHeader && !context.inFooter; }

// The two checks below run for every character the pump examines one by one, and almost
// always find nothing to do: that test is inline, the work out of line.
void beginRangeAtPosition(ReaderContext& context);
void accountRangeCharacter(ReaderContext& context, uint32_t taken);

// Before anything else is done for a character of the main pass: a range may start here.
inline bool rangeStartsHere(const ReaderContext& context) {
    return context.cp == context.headerCp || context.cp == context.footerCp;
}
// After a character was dispatched and the position moved past it. Only a range being passed
// counts its characters.
inline void accountRange(ReaderContext& context, uint32_t taken) {
    if (!outsideRange(context)) accountRangeCharacter(context, taken);
}
// FE04: a carriage return met inside a range; taken is 2 when a line feed was merged with it.
void endRangesAtCarriageReturn(ReaderContext& context, uint32_t taken);

}  // namespace tarn

#endif
