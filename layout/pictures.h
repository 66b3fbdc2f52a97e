// SPDX-License-Identifier: MIT
// An embedded object's picture as Cairo draws it. A PNG is decoded by Cairo itself. A JPEG is
// handed to the PDF as it is (Cairo embeds the bytes it is given as the image's JPEG data, so
// the page carries the original picture, undecoded); on a page image it shows as a grey box of
// its size, since Cairo has no JPEG decoder. BMP and GIF are drawn as a framed box of their
// size: their place on the page is kept, the picture itself is not drawn.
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
