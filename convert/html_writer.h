// A converted document as one standalone HTML5 page: the header in <header>, the main text in
// <main>, the footer in <footer>; each paragraph a <p> with its indents, alignment and spacing;
// each run of characters a <span> with its font face, size, colour and attributes; tabs placed
// at the paragraph's tab stops; page breaks as rules that break the printed page.
//
// Measurements in the token stream are taken as twips (1/1440 inch, 20 to the point), the unit
// every known Works document agrees with (a letter page is 12240 by 15840), and are written in
// points so that CSS needs no conversion.
#ifndef TARN_HOST_HTML_WRITER_H
#define TARN_HOST_HTML_WRITER_H

#include <ostream>
#include <string>
#include <vector>

#include "convert/document_content.h"

namespace tarn::host {

struct HtmlOptions {
    std::u32string title;
    // The address each object token of the main text links to, in stream order. An object
    // without one (or with an empty one) shows its placeholder unlinked.
    std::vector<std::string> objectLinks;
};

// Writes the page to out as it is made, in pieces.
void writeHtml(std::ostream& out, const DocumentContent& document, const HtmlOptions& options);
std::string renderHtml(const DocumentContent& document, const HtmlOptions& options);

// Text for an HTML element or a quoted attribute: &, <, >, " and ' escaped, and the code
// points a page may not contain (controls other than white space, noncharacters) replaced by
// U+FFFD.
void appendHtmlText(std::string& out, std::u32string_view text);

}  // namespace tarn::host

#endif
