// SPDX-License-Identifier: MIT
#include "reader/formatting/bin_table.h"

#include <string.h>

#include "common/little_endian.h"
#include "reader/core/document_stream.h"
#include "reader/core/host_memory.h"

namespace tarn {

namespace {

// A table of n entries holds n + 1 stream positions (which the reader does not need: the pages
// carry their own) and then n page numbers.
constexpr uint32_t kPositionSize = 4;
constexpr uint32_t kPageNumberSize = 2;
constexpr uint32_t kEntrySize = kPositionSize + kPageNumberSize;
constexpr uint32_t kSmallestTable = kPositionSize + kEntrySize;

bool readPageNumbers(ReaderContext& context, ByteView table, const PageListFields& fields) {
    if (table.size < kSmallestTable) return true;
    const uint32_t count = static_cast<uint32_t>((table.size - kPositionSize) / kEntrySize);
    // Only one bin table of a kind is ever loaded; should a list still be held, it is given back
    // rather than lost.
    hostRelease(context, fields.pages);
    fields.pages = static_cast<uint32_t*>(hostAlloc(context, count * static_cast<uint32_t>(sizeof(uint32_t))));
    if (!fields.pages) return false;
    memset(fields.pages, 0, count * sizeof(uint32_t));
    fields.pageIdx = 0;
    fields.pageCount = static_cast<int32_t>(count);
    const size_t pageNumbersAt = size_t{kPositionSize} * (count + 1);
    for (uint32_t i = 0; i < count; ++i) fields.pages[i] = table.u16Or0(pageNumbersAt + kPageNumberSize * i);
    return fields.loadPage(context);
}

}  // namespace

bool loadBinTable(ReaderContext& context, uint32_t position, uint32_t size, const PageListFields& fields) {
    // The block is asked for even when the table is empty: a host that cannot give it fails the
    // document whatever the table's size.
    uint8_t* table = static_cast<uint8_t*>(hostAlloc(context, size));
    if (!table) return false;
    memset(table, 0, size);
    // An empty table has nothing to read, so its position is never sought: it may be anything.
    const bool loaded = (size == 0 || readDocumentAt(context, position, table, size)) &&
                        readPageNumbers(context, ByteView{table, size}, fields);
    hostRelease(context, table);
    return loaded;
}

}  // namespace tarn
