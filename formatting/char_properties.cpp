#include "formatting/char_properties.h"

namespace tarn {

// Character formatting is not read yet: no pages, so no character run ever starts.
bool loadCharBinTable(ReaderContext&, uint32_t, uint32_t) { return true; }
bool loadCharPage(ReaderContext&) { return true; }

}  // namespace tarn
