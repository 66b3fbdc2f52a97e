// Header and footer ranges met by the main pass: where one starts, and the accounting after
// each character that keeps a range's text out of the body.
#ifndef TARN_TEXT_RANGES_H
#define TARN_TEXT_RANGES_H

#include "reader/context.h"

namespace tarn {

constexpr uint32_t kMaxRangeTokenBytes = 2 * 11;  // a header and a footer reference

inline bool outsideRange(const ReaderContext& context) { return !context.inHeader && !context.inFooter; }

void checkRangeStart(ReaderContext& context);
void accountRange(ReaderContext& context, uint32_t width);

}  // namespace tarn

#endif
