// The formatting tokens written where a character or paragraph run begins, and the comparison
// state that decides which of them a run needs.
#ifndef TARN_FORMATTING_PROPERTY_EMISSION_H
#define TARN_FORMATTING_PROPERTY_EMISSION_H

#include "reader/context.h"
#include "reader/tokens.h"

namespace tarn {

// The most bytes one run start can write, for the room the pump keeps before each character.
constexpr uint32_t kMaxParaPropertyBytes = 18 + kTabStopsTokenFixedSize + kTabStopEntrySize * kMaxTabStops + 13 + 6;
constexpr uint32_t kMaxCharPropertyBytes = 13 + 10 + 4 * 9;

void emitParaProperties(ReaderContext& context);
void emitCharProperties(ReaderContext& context);
void snapshotParaRun(ReaderContext& context);
void snapshotCharRun(ReaderContext& context);

}  // namespace tarn

#endif
