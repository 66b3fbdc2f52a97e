#include "document/font_table.h"

namespace tarn {

// Fonts are not registered yet.
bool readFontTable(ReaderContext&, uint32_t, uint32_t) { return true; }

}  // namespace tarn
