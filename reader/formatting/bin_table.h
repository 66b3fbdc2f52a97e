// SPDX-License-Identifier: MIT
// The bin tables of the character and the paragraph property pages. Both kinds list their pages
// the same way, so one loader serves both: it is handed the fields of its kind.
#ifndef TARN_READER_FORMATTING_BIN_TABLE_H
#define TARN_READER_FORMATTING_BIN_TABLE_H

#include "reader/core/context.h"

namespace tarn {

// The context fields one kind of property page keeps its page list in, and its page loader.
struct PageListFields {
    uint32_t*& pages;
    int32_t& pageCount;
    int32_t& pageIdx;
    bool (*loadPage)(ReaderContext& context);
};

// Reads the bin table of size bytes at position, keeps its page numbers in the fields given and
// loads the first page. A table shorter than one entry (10 bytes) lists no page: the fields
// are left alone and the call succeeds. The table itself is given back before returning.
bool loadBinTable(ReaderContext& context, uint32_t position, uint32_t size, const PageListFields& fields);

}  // namespace tarn

#endif
