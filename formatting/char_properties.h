// Character property pages: the bin table that lists them and the page decoded into runs.
#ifndef TARN_FORMATTING_CHAR_PROPERTIES_H
#define TARN_FORMATTING_CHAR_PROPERTIES_H

#include "reader/context.h"

namespace tarn {

bool loadCharBinTable(ReaderContext& context, uint32_t position, uint32_t size);
bool loadCharPage(ReaderContext& context);

}  // namespace tarn

#endif
