// SPDX-License-Identifier: MIT
#include "layout/pdf_output.h"

#include <cairo-pdf.h>

#include "convert/conversion_date.h"
#include "convert/document_rendering.h"
#include "layout/page_flow.h"
#include "layout/stream_writing.h"

namespace tarn::layout {

namespace {

// Writes a document as a PDF by laying it out straight onto a Cairo PDF surface. writePdf creates
// the surface over the output stream, and layOutDocument draws through PdfPages, which gives the
// same context for each page and ends a page with cairo_show_page. The context is borrowed:
// writePdf creates it and destroys it after the layout.
class PdfPages : public PageCanvas {
public:
    explicit PdfPages(cairo_t* cr) : cr_(cr) {}
    cairo_t* beginPage(uint32_t) override { return cr_; }
    void endPage(uint32_t) override { cairo_show_page(cr_); }

private:
    cairo_t* cr_;
};

}  // namespace

bool writePdf(const convert::FormatOutput& output) {
    const convert::PageGeometry page = convert::documentPage(output.content.main);
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(&writeToStream, &output.out, page.width / 20.0, page.height / 20.0);
    // One date serves both the metadata and the layout, so the two agree.
    const std::string date = output.settings.printedDate.empty() ? convert::conversionDate() : output.settings.printedDate;
    // Cairo writes the moment of the run as the creation date unless it is given one.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, (date + "T00:00:00Z").c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tarn " TARN_VERSION);
    cairo_t* cr = cairo_create(surface);
    PdfPages pages(cr);
    const LaidOutDocument laidOut = layOutDocument(output.content, pages, date, output.objects);
    // The title is known only after the layout, yet must be set before the surface is finished.
    if (!laidOut.title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, laidOut.title.c_str());
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    // Finishing writes out what is still pending, so the status is read after it; Cairo keeps the
    // first error, including one from writeToStream.
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        *output.failure = {host::FailureReason::kOther, std::string("cannot write the PDF: ") + cairo_status_to_string(status)};
        return false;
    }
    return true;
}

}  // namespace tarn::layout
