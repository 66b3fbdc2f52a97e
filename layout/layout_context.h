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

// base: the direction of a layout that is not given its own from its text (pango_layout_set_auto_dir
// off): a later piece of a paragraph (paragraph_pieces.h) reads in its paragraph's; and of one
// without a strong character, with it on.
ContextHandle layoutContext(PangoDirection base = PANGO_DIRECTION_LTR);

}  // namespace tarn::layout

#endif
