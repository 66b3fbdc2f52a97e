// Paragraph property pages: the bin table that lists them and the page decoded into runs.
#ifndef TARN_FORMATTING_PARA_PROPERTIES_H
#define TARN_FORMATTING_PARA_PROPERTIES_H

#include "reader/context.h"

namespace tarn {

bool loadParaBinTable(ReaderContext& context, uint32_t position, uint32_t size);
bool loadParaPage(ReaderContext& context);

}  // namespace tarn

#endif
