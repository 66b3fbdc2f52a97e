// SPDX-License-Identifier: MIT
// PDF and PNG, the drawn pages, put into the table of output formats (convert/output_formats.h)
// by the program that links the layout: tarn convert --to pdf and the commands' help then know
// them, as they know the others.
#ifndef TARN_LAYOUT_PAGE_FORMATS_H
#define TARN_LAYOUT_PAGE_FORMATS_H

namespace tarn::layout {

void installPageFormats();

}  // namespace tarn::layout

#endif
