// SPDX-License-Identifier: MIT
#include "layout/page_formats.h"

#include "convert/output_formats.h"
#include "layout/pdf_output.h"
#include "layout/png_output.h"

namespace tarn::layout {

using convert::OutputFormat;

void installPageFormats() {
    // Binary files, laid out on the page, with the pictures and the header and footer; the
    // objects that are no pictures show as their placeholders, noted by the rendering.
    convert::installOutputFormat({OutputFormat::kPdf, "pdf", {}, ".pdf", "application/pdf", "PDF", &writePdf, true,
                                  true, true, true, false});
    convert::installOutputFormat({OutputFormat::kPng, "png", {}, ".png", "image/png", "PNG", &writePng, true, true,
                                  true, true, false});
}

}  // namespace tarn::layout
