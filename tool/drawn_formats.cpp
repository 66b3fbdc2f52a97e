// SPDX-License-Identifier: MIT
// The formats this build draws pages in, put into the table of output formats: PDF and PNG
// where the build has the layout (TARN_WITH_PAGES), none where it has not (the Windows tree).
#include "tool/commands.h"

#ifdef TARN_WITH_PAGES
#include "layout/page_formats.h"
#endif

namespace tarn::tool {

void installDrawnFormats() {
#ifdef TARN_WITH_PAGES
    layout::installPageFormats();
#endif
}

}  // namespace tarn::tool
