// SPDX-License-Identifier: MIT
// The font table: every face name registered with the host, its font id kept per font index.
//
// The table is a plain run of entries with no count and no end mark: a font index byte, a byte
// the reader does not need, a name length L and L name bytes (not terminated).
#ifndef TARN_READER_DOCUMENT_FONT_TABLE_H
#define TARN_READER_DOCUMENT_FONT_TABLE_H

#include "reader/core/context.h"

namespace tarn {

// Reads the table of size bytes at position and registers each entry's face name with the host,
// in table order, keeping the id the host returns in fontIds at the entry's index. A later entry
// with the same index replaces the id; an entry with index 255 is registered but has no slot.
bool readFontTable(ReaderContext& context, uint32_t position, uint32_t size);

// The host font id of a document font index: 0 where the table registered none. Index 255 has
// no slot; it is given 0 too, like any index the table did not name.
uint32_t hostFontId(const ReaderContext& context, uint32_t fontIndex);

}  // namespace tarn

#endif
