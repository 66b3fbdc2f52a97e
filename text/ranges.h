// Header and footer ranges met by the main pass: where one starts, and the accounting after
// each character that keeps a range's text out of the body.
#ifndef TARN_TEXT_RANGES_H
#define TARN_TEXT_RANGES_H

#include "reader/context.h"

namespace tarn {

constexpr uint32_t kMaxRangeTokenBytes = 2 * 11;  // a header and a footer reference

inline bool outsideRange(const ReaderContext& context) { return !context.inHeader && !context.inFooter; }

// Before anything else is done for a character of the main pass: a range may start here.
void checkRangeStart(ReaderContext& context);
// After a character was dispatched and the position moved past it.
void accountRange(ReaderContext& context, uint32_t width);
// FE04: a carriage return met inside a range.
void endRangesAtCarriageReturn(ReaderContext& context);

}  // namespace tarn

#endif
