// SPDX-License-Identifier: MIT
// Character property pages: the bin table that lists them and the page decoded into runs. One
// page is held at a time; its runs, sorted by start, are what the pump walks.
#ifndef TARN_READER_FORMATTING_CHAR_PROPERTIES_H
#define TARN_READER_FORMATTING_CHAR_PROPERTIES_H

#include "reader/core/context.h"

namespace tarn {

// The longest character property record a page may hold; a longer one fails the page.
enum { kMaxCharPropertyLength = 80 };

// Reads the character bin table and loads its first page (when it lists one).
bool loadCharBinTable(ReaderContext& context, uint32_t position, uint32_t size);
// Loads the page charPageIdx names, decodes its runs, puts charRunIdx on the first registered
// run and advances charPageIdx. A page count of 0 or above 60, or a record longer than 80
// bytes, fails the load.
bool loadCharPage(ReaderContext& context);
// Decodes run charRunIdx of charPage into its record of charRuns (left all zero when the run is
// not registered). False only for a record longer than 80 bytes.
bool decodeCharRun(ReaderContext& context);

}  // namespace tarn

#endif
