// SPDX-License-Identifier: MIT
#include "reader/formatting/formatting_tables.h"

#include <string.h>

#include "common/document_header_layout.h"
#include "common/little_endian.h"
#include "reader/formatting/char_properties.h"
#include "reader/formatting/para_properties.h"

namespace tarn {

bool loadFormattingTables(ReaderContext& context) {
    const ByteView header = viewOf(context.docHeader);
    context.charBinPos = header.u32Or0(kCharBinPos);
    context.charBinSize = header.u16Or0(kCharBinSize);
    // The size is a 16-bit field, so the temporary table block is at most 65535 bytes. A 16-byte
    // table lists (16 - 4) / 6 = 2 pages. On failure the paragraph fields are not yet set.
    if (!loadCharBinTable(context, context.charBinPos, context.charBinSize)) return false;
    memset(context.attrOn, 0, sizeof context.attrOn);

    context.paraBinPos = header.u32Or0(kParaBinPos);
    context.paraBinSize = header.u16Or0(kParaBinSize);
    return loadParaBinTable(context, context.paraBinPos, context.paraBinSize);
}

}  // namespace tarn
