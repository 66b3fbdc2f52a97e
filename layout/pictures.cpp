// SPDX-License-Identifier: MIT
#include "layout/pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tarn::layout {

namespace {

// The most pixels a picture is decoded at; a larger one is decoded scaled down to this many.
constexpr double kMostPixels = 16.0 * 1024 * 1024;

// Null for a type without a loader here; makePicture then leaves the surface null and the picture
// is drawn as a box.
const char* loaderName(std::string_view mediaType) {
    if (mediaType == "image/png") return "png";
    if (mediaType == "image/jpeg") return "jpeg";
    if (mediaType == "image/bmp") return "bmp";
    if (mediaType == "image/gif") return "gif";
    return nullptr;
}

// Runs once the loader knows the picture's size and before it allocates the pixels, so the limit
// bounds memory as well as the result. Both sides shrink by the square root of the excess: 8192 by
// 8192 is four times kMostPixels, the scale is 0.5, and the picture is decoded at 4096 by 4096. A
// very thin picture keeps at least one pixel a side.
void boundSize(GdkPixbufLoader* loader, int width, int height, gpointer) {
    const double pixels = static_cast<double>(width) * height;
    if (width <= 0 || height <= 0 || pixels <= kMostPixels) return;
    const double scale = std::sqrt(kMostPixels / pixels);
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                               std::max(1, static_cast<int>(height * scale)));
}

// Cairo's pixels are native-endian words of premultiplied alpha, red, green, blue.
SurfaceHandle surfaceOf(const GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // The loop below reads one byte per channel, and a fourth one only with alpha; other layouts
    // give no surface.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) return nullptr;
    SurfaceHandle surface(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo requires a flush before its pixels are touched directly, and mark_dirty after.
    cairo_surface_flush(surface.get());
    const guint8* from = gdk_pixbuf_read_pixels(pixbuf);
    unsigned char* to = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Both buffers can pad their rows, each by its own amount, so each row's start comes from
        // its stride and not from the width. The multiplication is done in size_t so that it does
        // not overflow an int.
        const guint8* p = from + static_cast<size_t>(y) * rowstride;
        auto* q = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, p += channels) {
            const uint32_t a = alpha ? p[3] : 255;
            // Adding 127 rounds to the nearest: 201 at alpha 128 is 100.89 and becomes 101. At
            // alpha 255 the channel comes out unchanged.
            const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            q[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

SurfaceHandle decode(const std::vector<uint8_t>& bytes, const char* format) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
    if (!loader) return nullptr;
    // Connected before the first write, since the signal is emitted while the bytes are being
    // written.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(boundSize), nullptr);
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    // Closed even when the write failed, as a loader must be closed before its last reference
    // goes. Closing also reports a picture that ends too early, so both results must be true for
    // the pixels to be used.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    const GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The pixbuf belongs to the loader, so its pixels are copied to the surface before the loader
    // is released.
    SurfaceHandle surface = pixbuf ? surfaceOf(pixbuf) : nullptr;
    g_object_unref(loader);
    return surface;
}

// The JPEG's own bytes on its decoded surface: the PDF surface embeds those in its place.
void attachJpeg(cairo_surface_t* surface, const std::vector<uint8_t>& bytes) {
    // The surface can outlive the caller's bytes, so it gets a copy of its own, which Cairo
    // deletes through the callback. When Cairo refuses the data it does not take the copy over,
    // and it is deleted here.
    auto* copy = new std::vector<uint8_t>(bytes);
    if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy->data(), copy->size(),
                                    [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); },
                                    copy) != CAIRO_STATUS_SUCCESS)
        delete copy;
}

}  // namespace

// None only when the signature is not recognised. A recognised picture that fails to decode still
// comes back with its size and a null surface.
std::optional<Picture> makePicture(const std::vector<uint8_t>& bytes, uint32_t textWidth) {
    const std::optional<convert::ImageFormat> image = convert::sniffImage(bytes);
    if (!image) return std::nullopt;
    Picture picture;
    const std::string_view type = image->mediaType;
    if (const char* format = loaderName(type)) picture.surface = decode(bytes, format);
    if (picture.surface && type == "image/jpeg") attachJpeg(picture.surface.get(), bytes);
    convert::ImageFormat sized = *image;
    // When the header gave no width, the decoded pixels supply both sides.
    if (picture.surface && sized.width == 0) {
        sized.width = static_cast<uint32_t>(cairo_image_surface_get_width(picture.surface.get()));
        sized.height = static_cast<uint32_t>(cairo_image_surface_get_height(picture.surface.get()));
    }
    const convert::PictureSize size = convert::pictureSize(sized, textWidth);
    // Twips to points, 20 to the point: 2880 twips are 144 points.
    picture.width = static_cast<double>(size.width) / 20.0;
    picture.height = static_cast<double>(size.height) / 20.0;
    return picture;
}

void drawPicture(cairo_t* cr, const Picture& picture, double x, double y) {
    cairo_save(cr);
    if (picture.surface) {
        const double w = cairo_image_surface_get_width(picture.surface.get());
        const double h = cairo_image_surface_get_height(picture.surface.get());
        cairo_translate(cr, x, y);
        // Scaled from the decoded pixels, so a picture that boundSize shrank still fills its full
        // size on the page.
        cairo_scale(cr, picture.width / w, picture.height / h);
        cairo_set_source_surface(cr, picture.surface.get(), 0, 0);
        // Few pixels drawn large stay sharp squares rather than a blur.
        if (picture.width > w) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    } else {
        // The path is inset by half the line's width, so the stroke stays within the picture's
        // size: a box 100 wide at x 10 has its path from 10.5 to 109.5, and its line covers 10 to
        // 110.
        cairo_rectangle(cr, x + 0.5, y + 0.5, picture.width - 1, picture.height - 1);
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

}  // namespace tarn::layout
