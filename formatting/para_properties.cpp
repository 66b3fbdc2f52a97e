#include "formatting/para_properties.h"

namespace tarn {

// Paragraph formatting is not read yet: no pages, so no paragraph run ever starts.
bool loadParaBinTable(ReaderContext&, uint32_t, uint32_t) { return true; }
bool loadParaPage(ReaderContext&) { return true; }

}  // namespace tarn
