// SPDX-License-Identifier: MIT
// An embedded object's picture as Cairo draws it. gdk-pixbuf decodes the four formats the
// converters recognise (PNG, JPEG, BMP, GIF; a GIF's first frame), each with the loader of the
// format its signature names and no other, so that no bytes reach a loader they were not meant
// for. A JPEG's surface also carries the JPEG's own bytes, which Cairo's PDF surface embeds in
// place of the decoded pixels: the PDF holds the original picture. A picture that does not
// decode is drawn as a framed box of its size, keeping its place on the page.
#ifndef TARN_LAYOUT_PICTURES_H
#define TARN_LAYOUT_PICTURES_H

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "convert/office_objects.h"

namespace tarn::layout {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct Picture {
    // Null: drawn as a box.
    SurfaceHandle surface;
    // Its size on the page, in points.
    double width = 0;
    double height = 0;
};

// The picture of an object read whole whose bytes are one of the four formats; textWidth (twips)
// bounds its width, as in the office formats (convert::pictureSize).
std::optional<Picture> makePicture(const std::vector<uint8_t>& bytes, uint32_t textWidth);

// Draws it with its top left corner at (x, y).
void drawPicture(cairo_t* cr, const Picture& picture, double x, double y);

}  // namespace tarn::layout

#endif
