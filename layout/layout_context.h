// SPDX-License-Identifier: MIT
// Pango's context a document is laid out in: points, without hinting, so that lines are as wide
// on a page image of any resolution as in the PDF.
#ifndef TARN_LAYOUT_LAYOUT_CONTEXT_H
#define TARN_LAYOUT_LAYOUT_CONTEXT_H

#include <pango/pangocairo.h>

#include <memory>

namespace tarn::layout {

// Released with g_object_unref, as every GObject is.
using ContextHandle = std::unique_ptr<PangoContext, void (*)(gpointer)>;

ContextHandle layoutContext();

}  // namespace tarn::layout

#endif
