// SPDX-License-Identifier: MIT
#include "layout/layout_context.h"

namespace tarn::layout {

// Each call makes a new context on Pango's shared default font map, and the caller owns it.
ContextHandle layoutContext(PangoDirection base) {
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    ContextHandle context(pango_font_map_create_context(fonts), g_object_unref);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), options);
    // Pango keeps its own copy.
    cairo_font_options_destroy(options);
    // One unit is one point: 12-point type measures 12 units, not the 16 of 96 dpi.
    pango_cairo_context_set_resolution(context.get(), 72.0);
    // Rounding would move glyphs to whole points here.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    pango_context_set_base_dir(context.get(), base);
    return context;
}

}  // namespace tarn::layout
