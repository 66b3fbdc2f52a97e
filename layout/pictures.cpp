// SPDX-License-Identifier: MIT
#include "layout/pictures.h"

#include <cstring>
#include <string_view>

namespace tarn::layout {

namespace {

struct PngReading {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reading = static_cast<PngReading*>(closure);
    if (reading->bytes->size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reading->bytes->data() + reading->at, length);
    reading->at += length;
    return CAIRO_STATUS_SUCCESS;
}

SurfaceHandle decodePng(const std::vector<uint8_t>& bytes) {
    PngReading reading{&bytes};
    SurfaceHandle surface(cairo_image_surface_create_from_png_stream(&readPng, &reading));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

// A grey image of the JPEG's pixels that carries the JPEG's bytes: the PDF surface embeds those
// in its place.
SurfaceHandle jpegStandIn(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 30000 || height > 30000) return nullptr;
    SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto* copy = new std::vector<uint8_t>(bytes);
    if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG, copy->data(), copy->size(),
                                    [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); },
                                    copy) != CAIRO_STATUS_SUCCESS)
        delete copy;
    return surface;
}

}  // namespace

std::optional<Picture> makePicture(const std::vector<uint8_t>& bytes, uint32_t textWidth) {
    const std::optional<convert::ImageFormat> image = convert::sniffImage(bytes);
    if (!image) return std::nullopt;
    Picture picture;
    const std::string_view type = image->mediaType;
    if (type == "image/png") picture.surface = decodePng(bytes);
    else if (type == "image/jpeg") picture.surface = jpegStandIn(bytes, image->width, image->height);
    convert::ImageFormat sized = *image;
    if (picture.surface && sized.width == 0) {
        sized.width = static_cast<uint32_t>(cairo_image_surface_get_width(picture.surface.get()));
        sized.height = static_cast<uint32_t>(cairo_image_surface_get_height(picture.surface.get()));
    }
    const convert::PictureSize size = convert::pictureSize(sized, textWidth);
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
        cairo_scale(cr, picture.width / w, picture.height / h);
        cairo_set_source_surface(cr, picture.surface.get(), 0, 0);
        cairo_paint(cr);
    } else {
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
