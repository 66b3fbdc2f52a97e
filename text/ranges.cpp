#include "text/ranges.h"

namespace tarn {

// Ranges are not tracked yet: the main pass is never inside one.
void checkRangeStart(ReaderContext&) {}
void accountRange(ReaderContext&, uint32_t) {}

}  // namespace tarn
