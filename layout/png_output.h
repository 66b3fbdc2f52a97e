// SPDX-License-Identifier: MIT
// One page of a document as a PNG image, on Cairo's image surface: the page the settings name
// (imagePage, from 1), imageWidth pixels wide (0: the page at 96 pixels to the inch), on white.
// The whole document is laid out to reach it, so the page is the one the PDF has; only it is
// drawn.
#ifndef TARN_LAYOUT_PNG_OUTPUT_H
#define TARN_LAYOUT_PNG_OUTPUT_H

#include "convert/output_formats.h"

namespace tarn::layout {

// The widest image drawn, in pixels.
constexpr uint32_t kMostImagePixels = 10000;

bool writePng(const convert::FormatOutput& output);

}  // namespace tarn::layout

#endif
