// SPDX-License-Identifier: MIT
// A run's character format as Pango draws it: the face the document registered followed by its
// metric-compatible Liberation face and generic family (font_families.h), so that a line is as
// wide as Works made it on a machine without the document's fonts; the size, bold, italic,
// underline, strike-through and colour.
#ifndef TARN_LAYOUT_TEXT_STYLE_H
#define TARN_LAYOUT_TEXT_STYLE_H

#include <pango/pango.h>

#include <string>
#include <vector>

#include "convert/html_styles.h"

namespace tarn::layout {

using convert::CharacterFormat;

// The size a run has when the document announces none: Works's default.
constexpr double kDefaultPoints = 12.0;

// The family list Pango takes ("Times New Roman,Liberation Serif,serif").
std::string fontFamilies(const CharacterFormat& format, const std::vector<std::u32string>& fontFaces);
double fontPoints(const CharacterFormat& format);

// The attributes of a run that covers the bytes [start, end) of a layout's text, added to list.
void addRunAttributes(PangoAttrList* list, const CharacterFormat& format,
                      const std::vector<std::u32string>& fontFaces, guint start, guint end);

}  // namespace tarn::layout

#endif
