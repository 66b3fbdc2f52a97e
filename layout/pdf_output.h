// SPDX-License-Identifier: MIT
// A document as a PDF file, on Cairo's PDF surface: its pages as the layout draws them, the
// fonts embedded as subsets (Cairo subsets every font it draws with), the text selectable, and
// the document information: the title from the first paragraph, tarn and its version as the
// creator, the creation date the conversion's (--date, else the day of the conversion). Nothing
// in the file depends on the moment or the machine beyond those: the same document and date give
// the same bytes.
#ifndef TARN_LAYOUT_PDF_OUTPUT_H
#define TARN_LAYOUT_PDF_OUTPUT_H

#include "convert/output_formats.h"

namespace tarn::layout {

bool writePdf(const convert::FormatOutput& output);

}  // namespace tarn::layout

#endif
