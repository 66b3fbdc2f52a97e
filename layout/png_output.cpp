// SPDX-License-Identifier: MIT
#include "layout/png_output.h"

#include <cmath>

#include "convert/conversion_date.h"
#include "convert/document_rendering.h"
#include "layout/page_flow.h"
#include "layout/stream_writing.h"
#include "layout/pictures.h"

namespace tarn::layout {

namespace {

// Draws the one page asked for on an image surface, white behind it.
class OnePage : public PageCanvas {
public:
    OnePage(uint32_t wanted, double scale, int width, int height) : wanted_(wanted), scale_(scale), width_(width), height_(height) {}
    // Frees the context of a page that was begun but not ended; endPage clears cr_, so it is not
    // destroyed twice.
    ~OnePage() override {
        if (cr_) cairo_destroy(cr_);
    }
    cairo_t* beginPage(uint32_t number) override {
        // Other pages get no context, and surface_ stays null until the wanted page begins;
        // writePng relies on that to tell that the page does not exist.
        if (number != wanted_) return nullptr;
        surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_));
        cr_ = cairo_create(surface_.get());
        // A new surface is black, so it is painted white first, and the source is then set back to
        // black for the drawing.
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        // From here on the layout's points are scaled to pixels, so the page is drawn with the
        // same coordinates as in the PDF.
        cairo_scale(cr_, scale_, scale_);
        return cr_;
    }
    void endPage(uint32_t number) override {
        if (number != wanted_ || !cr_) return;
        cairo_destroy(cr_);
        cr_ = nullptr;
        // Pending drawing must reach the pixels before they are written out as PNG.
        cairo_surface_flush(surface_.get());
    }
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    uint32_t wanted_;
    double scale_;
    int width_, height_;
    SurfaceHandle surface_;
    cairo_t* cr_ = nullptr;
};

}  // namespace

bool writePng(const convert::FormatOutput& output) {
    const convert::RenderSettings& settings = output.settings;
    const convert::PageGeometry page = convert::documentPage(output.content.main);
    const double pageWidth = page.width / 20.0, pageHeight = page.height / 20.0;
    // A page 12240 twips wide is 612 points, which gives 816 pixels when no width is set.
    const uint32_t asked = settings.imageWidth ? settings.imageWidth : static_cast<uint32_t>(std::lround(pageWidth * 96 / 72));
    // A box: the longer side fills it.
    const double scale = settings.imageBox ? settings.imageBox / std::max(pageWidth, pageHeight) : asked / pageWidth;
    // A side that would round to 0 is kept at one pixel.
    const auto width = static_cast<uint32_t>(std::max(1L, std::lround(pageWidth * scale)));
    const auto height = static_cast<uint32_t>(std::max(1L, std::lround(pageHeight * scale)));
    // Checked before the layout, so a size that is refused costs no layout work.
    if (width > kMostImagePixels || height > kMostImagePixels) {
        *output.failure = {host::FailureReason::kOther, "the page would be " + std::to_string(width) + " by " +
                                                            std::to_string(height) + " pixels: more than " +
                                                            std::to_string(kMostImagePixels) + " on a side"};
        return false;
    }
    const std::string date = settings.printedDate.empty() ? convert::conversionDate() : settings.printedDate;
    OnePage canvas(settings.imagePage, scale, static_cast<int>(width), static_cast<int>(height));
    // The result is kept for its page count, which the message below needs.
    const LaidOutDocument laidOut = layOutDocument(output.content, canvas, date, output.objects);
    if (!canvas.surface()) {
        *output.failure = {host::FailureReason::kOther,
                           "there is no page " + std::to_string(settings.imagePage) + ": the document has " +
                               std::to_string(laidOut.pages) + (laidOut.pages == 1 ? " page" : " pages")};
        return false;
    }
    // The image is encoded straight to the output stream; a failed stream comes back from
    // writeToStream as the status.
    const cairo_status_t status = cairo_surface_write_to_png_stream(canvas.surface(), &writeToStream, &output.out);
    if (status != CAIRO_STATUS_SUCCESS) {
        *output.failure = {host::FailureReason::kOther, std::string("cannot write the PNG image: ") + cairo_status_to_string(status)};
        return false;
    }
    return true;
}

}  // namespace tarn::layout
