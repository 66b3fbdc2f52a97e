// SPDX-License-Identifier: MIT
// The character and paragraph bin tables a single-byte document's header names, loaded with the
// first page of each while the header is parsed (reader/document/header_parse.h: between the
// header itself and the tables that follow it).
#ifndef TARN_READER_FORMATTING_FORMATTING_TABLES_H
#define TARN_READER_FORMATTING_FORMATTING_TABLES_H

#include "reader/core/context.h"

namespace tarn {

// The character table first, then the paragraph table; false when either cannot be loaded.
bool loadFormattingTables(ReaderContext& context);

}  // namespace tarn

#endif
