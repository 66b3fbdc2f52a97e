// SPDX-License-Identifier: MIT
#include "layout/paragraph_layout.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "layout/text_style.h"

namespace tarn::layout {

namespace {

constexpr int32_t kDefaultStopSpacing = 720;  // twips: half an inch

int pangoUnits(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }
double pointsOf(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// What of a paragraph's places (its tabs, its pictures), which are in text order, falls in the
// line: found by halving, not by a look at every place of the paragraph for every line.
template <typename Place, typename At>
std::span<const Place> placesInLine(const std::vector<Place>& places, const PangoLayoutLine* line, At at) {
    const auto lineStart = static_cast<uint32_t>(line->start_index);
    const auto lineEnd = lineStart + static_cast<uint32_t>(line->length);
    const auto first = std::partition_point(places.begin(), places.end(), [&](const Place& p) { return at(p) < lineStart; });
    const auto last = std::partition_point(first, places.end(), [&](const Place& p) { return at(p) < lineEnd; });
    return {first, last};
}

// Where each of the line's tabs begins and ends, in Pango units from the line's start, read from
// its glyphs in one walk of the line: each tab is one glyph as wide as the tab's advance, and the
// line's runs come in the order they are drawn, so the sum of the widths before a glyph is where
// it begins. (pango_layout_line_index_to_x gives the same edges but counts the characters from
// the start of the layout's text on every call, which made a paragraph of tens of thousands of
// tabs quadratic.) A tab no glyph stands for keeps an empty extent.
std::vector<std::pair<int, int>> tabExtents(PangoLayoutLine* line, std::span<const uint32_t> tabs) {
    std::vector<std::pair<int, int>> extents(tabs.size(), {0, 0});
    int x = 0;
    for (GSList* item = line->runs; item; item = item->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(item->data);
        const PangoGlyphString* glyphs = run->glyphs;
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
            const int width = glyphs->glyphs[g].geometry.width;
            const auto at = static_cast<uint32_t>(run->item->offset + glyphs->log_clusters[g]);
            const auto found = std::lower_bound(tabs.begin(), tabs.end(), at);
            if (found != tabs.end() && *found == at) extents[static_cast<size_t>(found - tabs.begin())] = {x, x + width};
            x += width;
        }
    }
    return extents;
}

PangoTabAlign pangoAlignment(const host::TabStop& stop) {
    switch (convert::tabAlignment(stop)) {
        case convert::TabAlignment::kRight: return PANGO_TAB_RIGHT;
        case convert::TabAlignment::kCenter: return PANGO_TAB_CENTER;
        case convert::TabAlignment::kDecimal: return PANGO_TAB_DECIMAL;
        default: return PANGO_TAB_LEFT;
    }
}

// The stops in twips from the layout's left edge (from) up to the width: the paragraph's own,
// then default ones every half inch from the margin past the last of them.
PangoTabArray* tabArray(const ParagraphFormat& format, int32_t from, int32_t width) {
    struct Stop {
        int32_t at;
        PangoTabAlign align;
    };
    std::vector<Stop> stops;
    int32_t last = 0;
    for (const host::TabStop& stop : convert::orderedTabStops(format)) {
        const int32_t at = static_cast<int32_t>(stop.position) - from;
        if (at <= 0) continue;
        stops.push_back({at, pangoAlignment(stop)});
        last = std::max(last, static_cast<int32_t>(stop.position));
    }
    for (int32_t at = (last / kDefaultStopSpacing + 1) * kDefaultStopSpacing; at - from <= width && stops.size() < 200;
         at += kDefaultStopSpacing)
        if (at - from > 0) stops.push_back({at - from, PANGO_TAB_LEFT});
    PangoTabArray* tabs = pango_tab_array_new(static_cast<gint>(stops.size()), FALSE);
    for (size_t i = 0; i < stops.size(); ++i) {
        pango_tab_array_set_tab(tabs, static_cast<gint>(i), stops[i].align, pangoUnits(stops[i].at / kTwipsPerPoint));
        if (stops[i].align == PANGO_TAB_DECIMAL) pango_tab_array_set_decimal_point(tabs, static_cast<gint>(i), '.');
    }
    return tabs;
}

}  // namespace

ParagraphLayout::ParagraphLayout(PangoContext* context, ParagraphContent content,
                                 const std::vector<std::u32string>& fontFaces, double textWidth)
    : content_(std::move(content)), layout_(pango_layout_new(context)) {
    const ParagraphFormat& format = content_.format;
    // A first line left of the others (a hanging indent) is Pango's negative indent: the layout
    // starts where the first line does and the lines after it are indented back to the left
    // indent.
    const int32_t first = format.firstLineIndent;
    int32_t from = format.leftIndent + std::min(first, 0);
    double width = std::max(textWidth - (format.leftIndent + format.rightIndent) / kTwipsPerPoint - std::min(first, 0) / kTwipsPerPoint, 18.0);
    int32_t tabsFrom = from;
    if (content_.continued) {
        // A piece that begins after the paragraph's first line (paragraph_pieces.h) has only lines
        // after the first, laid out with no indent where the whole layout has them: after a
        // hanging first line, Pango makes them that much narrower but for centred ones; it moves
        // left-aligned and justified ones right by it, and measures their tab stops, and
        // right-aligned ones' stops, from the left indent.
        const int32_t hanging = std::max(-first, 0);
        if (format.alignment != 2) {
            width -= hanging / kTwipsPerPoint;
            tabsFrom += hanging;
            if (format.alignment != 1) from += hanging;
        }
    }
    origin_ = from / kTwipsPerPoint;
    spaceBefore_ = content_.continued ? 0 : std::max(format.spaceBefore, 0) / kTwipsPerPoint;
    spaceAfter_ = content_.endsAtPageBreak || content_.followed ? 0 : std::max(format.spaceAfter, 0) / kTwipsPerPoint;

    // Pango takes a layout's direction from its first strong character; a later piece keeps the
    // whole paragraph's, its context's base direction (layout_context.h).
    if (content_.continued) pango_layout_set_auto_dir(layout_, FALSE);
    pango_layout_set_width(layout_, pangoUnits(width));
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    if (!content_.continued) pango_layout_set_indent(layout_, pangoUnits(first / kTwipsPerPoint));
    // Pango swaps left and right for a paragraph whose text reads against its context's base
    // direction, as a whole right-to-left paragraph does in the left-to-right context; a later
    // piece of one reads in its own direction's context, so the swap is made here.
    const bool swapped = content_.continued && content_.rightToLeft;
    switch (format.alignment) {
        case 1: pango_layout_set_alignment(layout_, swapped ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT); break;
        case 2: pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER); break;
        default:
            pango_layout_set_alignment(layout_, swapped ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
            pango_layout_set_justify(layout_, format.alignment == 3);
            break;
    }
    PangoTabArray* tabs = tabArray(format, tabsFrom, static_cast<int32_t>(width * kTwipsPerPoint));
    pango_layout_set_tabs(layout_, tabs);
    pango_tab_array_free(tabs);

    // The font of an empty line, and of what no run covers.
    PangoFontDescription* base = pango_font_description_new();
    pango_font_description_set_family(base, fontFamilies(content_.endFormat, fontFaces).c_str());
    pango_font_description_set_size(base, pangoUnits(fontPoints(content_.endFormat)));
    pango_layout_set_font_description(layout_, base);
    pango_font_description_free(base);

    pango_layout_set_text(layout_, content_.text.data(), static_cast<int>(content_.text.size()));
    PangoAttrList* attributes = pango_attr_list_new();
    for (const StyledRun& run : content_.runs) addRunAttributes(attributes, run.format, fontFaces, run.start, run.end);
    for (const PlacedPicture& placed : content_.pictures) {
        PangoRectangle box{0, -pangoUnits(placed.picture->height), pangoUnits(placed.picture->width),
                           pangoUnits(placed.picture->height)};
        PangoAttribute* shape = pango_attr_shape_new(&box, &box);
        shape->start_index = placed.at;
        shape->end_index = placed.at + 3;  // U+FFFC's three bytes
        pango_attr_list_insert(attributes, shape);
    }
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);

    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        // The line's place in the layout: its extents there less its own, which Pango counts
        // from the line's origin.
        PangoRectangle own;
        pango_layout_line_get_extents(line, nullptr, &own);
        lines_.push_back({pointsOf(logical.y), pointsOf(logical.height), pointsOf(baseline - logical.y),
                          pointsOf(logical.x - own.x), static_cast<uint32_t>(line->start_index)});
        pangoLines_.push_back(line);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

ParagraphLayout::~ParagraphLayout() { g_object_unref(layout_); }

bool ParagraphLayout::rightToLeft() const {
    return !pangoLines_.empty() && pangoLines_.front()->resolved_dir == PANGO_DIRECTION_RTL;
}

double ParagraphLayout::height() const { return lines_.empty() ? 0 : lines_.back().top + lines_.back().height; }

void ParagraphLayout::drawLine(cairo_t* cr, size_t i, double left, double top) const {
    PangoLayoutLine* line = pangoLines_[i];
    const double x = left + origin_ + lines_[i].offset;
    const double baseline = top + lines_[i].baseline;
    cairo_move_to(cr, x, baseline);
    pango_cairo_show_layout_line(cr, line);

    for (const PlacedPicture& placed : placesInLine(content_.pictures, line, [](const PlacedPicture& p) { return p.at; })) {
        int pos = 0;
        pango_layout_line_index_to_x(line, static_cast<int>(placed.at), FALSE, &pos);
        drawPicture(cr, *placed.picture, x + pointsOf(pos), baseline - placed.picture->height);
    }
    if (content_.leader) drawLeaders(cr, i, x, baseline);
}

void ParagraphLayout::drawLeaders(cairo_t* cr, size_t i, double x, double baseline) const {
    PangoLayoutLine* line = pangoLines_[i];
    const std::span<const uint32_t> tabs = placesInLine(content_.tabs, line, [](uint32_t at) { return at; });
    if (tabs.empty()) return;
    for (const auto& [from, to] : tabExtents(line, tabs)) {
        const double start = x + pointsOf(std::min(from, to)) + 2, end = x + pointsOf(std::max(from, to)) - 2;
        if (end - start < 3) continue;
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.6);
        switch (content_.leader) {
            case '.':
                // Dots on a grid of their own, so that the leaders of lines one under another line up.
                for (double d = std::ceil(start / 4.0) * 4.0; d <= end; d += 4.0) {
                    cairo_arc(cr, d, baseline - 0.8, 0.55, 0, 2 * M_PI);
                    cairo_fill(cr);
                }
                break;
            case '-':
                for (double d = std::ceil(start / 5.0) * 5.0; d + 3 <= end; d += 5.0) {
                    cairo_move_to(cr, d, baseline - 3);
                    cairo_line_to(cr, d + 3, baseline - 3);
                }
                cairo_stroke(cr);
                break;
            case '=':
                cairo_move_to(cr, start, baseline - 2);
                cairo_line_to(cr, end, baseline - 2);
                cairo_move_to(cr, start, baseline - 4);
                cairo_line_to(cr, end, baseline - 4);
                cairo_stroke(cr);
                break;
            default:
                cairo_move_to(cr, start, baseline + 1);
                cairo_line_to(cr, end, baseline + 1);
                cairo_stroke(cr);
                break;
        }
        cairo_restore(cr);
    }
}

}  // namespace tarn::layout
