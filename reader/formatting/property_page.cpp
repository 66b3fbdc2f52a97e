// SPDX-License-Identifier: MIT
#include "reader/formatting/property_page.h"

#include "reader/core/document_stream.h"
#include "reader/core/failure_note.h"

namespace tarn {

// Turns a bin-table entry into a stream position and reads that page, after a null table or an
// index outside it has been refused as a damaged page.
bool readPropertyPage(ReaderContext& context, const uint32_t* pages, int32_t pageCount, int32_t pageIdx,
                      uint8_t (&page)[kPropertyPageSize]) {
    if (!pages || pageIdx < 0 || pageIdx >= pageCount) return failWith(context, kTarnFailureDamagedPropertyPage);
    // Entries are page numbers, not byte positions: entry value 3 gives 3 * 128 = 384.
    const uint32_t position = pages[pageIdx] * uint32_t{kPropertyPageSize};
    return readDocumentAt(context, position, page, kPropertyPageSize);
}

}  // namespace tarn
