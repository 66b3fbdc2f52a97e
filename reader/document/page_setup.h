// SPDX-License-Identifier: MIT
// Page setup: the page values and first-page flags read at initialisation, and the page-layout
// token that hands them to the host with the kinds of header and footer.
#ifndef TARN_READER_DOCUMENT_PAGE_SETUP_H
#define TARN_READER_DOCUMENT_PAGE_SETUP_H

#include "common/document_header_layout.h"
#include "reader/core/context.h"

namespace tarn {

// An FE06 page-setup block holds value 8 in its word at 72; a shorter block is accepted (see
// page_setup.cpp). The FE04 page values lie in the document header (common/document_header_layout.h).
enum { kFE06PageSetupMinimumSize = 76 };

bool readPageSetup(ReaderContext& context);
void writePageLayout(ReaderContext& context);

// What the page-layout token announces for the header (which 0) or the footer (which 1).
uint32_t headerFooterKind(const ReaderContext& context, uint32_t which);

}  // namespace tarn

#endif
