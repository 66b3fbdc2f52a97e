// SPDX-License-Identifier: MIT
// A converted document as one standalone HTML5 page: the header in <header>, the main text in
// <main>, the footer in <footer>; each paragraph a <p> with its indents, alignment and spacing;
// each run of characters a <span> with its font face, size, colour and attributes; tabs at the
// paragraph's tab stops, with their leaders; page breaks as rules that break the printed page.
// Printed, the page takes the document's page size and margins, and the header and footer go
// into the page's margin boxes so that every sheet carries them, with the page number counted.
//
// Measurements in the token stream are taken as twips (1/1440 inch, 20 to the point), the unit
// every known Works document agrees with (a letter page is 12240 by 15840), and are written in
// points so that CSS needs no conversion.
#ifndef TARN_CONVERT_HTML_WRITER_H
#define TARN_CONVERT_HTML_WRITER_H

#include <ostream>
#include <string>
#include <vector>

#include "convert/document_content.h"
#include "host/object_stream_client.h"

namespace tarn::convert {

using host::ObjectRead;

struct HtmlOptions {
    std::u32string title;
    // The address each object token of the main text links to, in stream order. An object
    // without one (or with an empty one) shows its placeholder unlinked.
    std::vector<std::string> objectLinks;
    // The objects the conversion read, in the same order, when it read them. One whose bytes
    // are an image a browser shows is an <img> at its place: from its link, or from a data: URL
    // with embedObjects.
    const std::vector<ObjectRead>* objects = nullptr;
    // Every object read goes into the page itself: images as data: URLs, others as links to a
    // data: URL of their bytes. Links given are not used then.
    bool embedObjects = false;
    // What a date field says, on screen and printed (the day of the conversion, say). Empty: the
    // placeholder. A page field is the sheet's number in the printed header and footer, the only
    // place a browser numbers sheets; in the text it stays the placeholder.
    std::string printedDate;
};

// Writes the page to out as it is made, in pieces.
void writeHtml(std::ostream& out, const DocumentContent& document, const HtmlOptions& options);
std::string renderHtml(const DocumentContent& document, const HtmlOptions& options);

// Text for an HTML element or a quoted attribute: &, <, >, " and ' escaped, and the code
// points a page may not contain (controls other than white space, noncharacters) replaced by
// U+FFFD.
void appendHtmlText(std::string& out, std::u32string_view text);
// The same for well-formed UTF-8 (a ContentDecoder's pieces), written as it is but for those.
void appendHtmlText(std::string& out, std::string_view utf8);

}  // namespace tarn::convert

#endif
