// The font table: every face name registered with the host, its font id kept per font index.
#ifndef TARN_DOCUMENT_FONT_TABLE_H
#define TARN_DOCUMENT_FONT_TABLE_H

#include "reader/context.h"

namespace tarn {

bool readFontTable(ReaderContext& context, uint32_t position, uint32_t size);

}  // namespace tarn

#endif
