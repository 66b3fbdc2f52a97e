// Page setup: the page values and first-page flags read at initialisation, and the page-layout
// token that hands them to the host with the kinds of header and footer.
#ifndef TARN_DOCUMENT_PAGE_SETUP_H
#define TARN_DOCUMENT_PAGE_SETUP_H

#include "reader/context.h"

namespace tarn {

enum {
    kFE04PageSetupOffset = 100,
    kFE04PageSetupSize = 28,
    kFE06PageSetupMinimumSize = 76,
};

bool readPageSetup(ReaderContext& context);
void writePageLayout(ReaderContext& context);

// What the page-layout token announces for the header (which 0) or the footer (which 1).
uint32_t headerFooterKind(const ReaderContext& context, uint32_t which);

}  // namespace tarn

#endif
