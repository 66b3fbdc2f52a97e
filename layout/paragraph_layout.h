// SPDX-License-Identifier: MIT
// A paragraph broken into lines by Pango (HarfBuzz shapes the text, fontconfig finds the faces):
// its width the text area's less the indents, the first line indented, its alignment, its tab
// stops with their types (left, right, centre, decimal) and, past the last, default stops every
// half inch. Pango draws no leaders, so the room of each tab of a paragraph with a leader is
// filled here, with dots, dashes or lines drawn as shapes rather than as characters: the text
// read back from the page holds only the document's own.
//
// Each line can be drawn on its own, so that a paragraph may run over a page's end.
#ifndef TARN_LAYOUT_PARAGRAPH_LAYOUT_H
#define TARN_LAYOUT_PARAGRAPH_LAYOUT_H

#include <cairo.h>
#include <pango/pangocairo.h>

#include <vector>

#include "layout/paragraph_content.h"

namespace tarn::layout {

// The document measures in twips, Cairo's pages in points.
constexpr double kTwipsPerPoint = 20.0;

class ParagraphLayout {
public:
    // textWidth in points: the page's width less its margins. A later piece of a paragraph
    // (ParagraphContent::continued) reads in context's base direction, which must be its
    // paragraph's (ParagraphContent::rightToLeft).
    ParagraphLayout(PangoContext* context, ParagraphContent content, const std::vector<std::u32string>& fontFaces,
                    double textWidth);
    ~ParagraphLayout();
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;

    struct Line {
        double top;       // points below the paragraph's first line's top
        double height;
        double baseline;  // below the line's top
        double offset;    // where the line starts, right of the layout's left edge (its alignment)
        uint32_t start;   // the byte of the text it begins at
    };
    const std::vector<Line>& lines() const { return lines_; }
    double height() const;
    double spaceBefore() const { return spaceBefore_; }
    double spaceAfter() const { return spaceAfter_; }
    // Whether Pango found the text to read right to left (by its first strong character).
    bool rightToLeft() const;

    // Draws line i with the text area's left edge at left and the line's top at top.
    void drawLine(cairo_t* cr, size_t i, double left, double top) const;

private:
    void drawLeaders(cairo_t* cr, size_t i, double x, double baseline) const;

    ParagraphContent content_;
    PangoLayout* layout_;
    double origin_;  // the layout's left edge, in points right of the text area's
    double spaceBefore_;
    double spaceAfter_;
    std::vector<Line> lines_;
    std::vector<PangoLayoutLine*> pangoLines_;
};

}  // namespace tarn::layout

#endif
