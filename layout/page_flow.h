// SPDX-License-Identifier: MIT
// A document's paragraphs put on pages: each paragraph, as it ends (a long one also as its
// parts come), is broken into lines a piece at a time (paragraph_pieces.h) and its lines are
// drawn on the page they fall on, a new page begun when the next line would pass the bottom
// margin or at a page break. Nothing of a page is kept once it is drawn, so a document of any
// length needs the memory of a part of a paragraph (convert::OfficeParagraphs::kHeldBytes).
//
// Every page carries the header in its top margin and the footer in its bottom one, their page
// fields filled with its number, except the first page when the document leaves them out there:
// a document with the first-page flag set announces no header (or footer) in its first page
// layout and names it by no reference, and announces it only after the first page break.
#ifndef TARN_LAYOUT_PAGE_FLOW_H
#define TARN_LAYOUT_PAGE_FLOW_H

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/document_content.h"
#include "layout/paragraph_layout.h"

namespace tarn::layout {

// Where the pages go.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    // Page number (from 1) begins; what it is drawn on, or null when it is not drawn (a page
    // image of another page).
    virtual cairo_t* beginPage(uint32_t number) = 0;
    virtual void endPage(uint32_t number) = 0;
};

struct LaidOutDocument {
    uint32_t pages = 0;
    // The text of its first paragraph that holds any, for the file's title.
    std::string title;
};

// Whether the header and the footer go on the first page too (see above).
struct FirstPage {
    bool header = true;
    bool footer = true;
};
FirstPage firstPageParts(const convert::MainText& main);

// Lays the document out on its page (convert::documentPage) and draws every page on canvas.
// date fills the date fields; objects are the main text's as the conversion read them (null:
// every object shows as its placeholder).
LaidOutDocument layOutDocument(const convert::DocumentContent& content, PageCanvas& canvas, const std::string& date,
                               const std::vector<host::ObjectRead>* objects);

}  // namespace tarn::layout

#endif
