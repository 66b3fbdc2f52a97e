// SPDX-License-Identifier: MIT
#include "testkit/page_documents.h"

#include "testkit/format_documents.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {

namespace {

constexpr uint32_t kText = 256;  // where single-byte text starts

// Three pages, each ended by a page break but the last; the picture (object 1) on the second.
// The header is left off the first page, the footer is on all three.
DocumentBuilder headedPagesDocument() {
    const std::string header = "Running head of the report\r\n";
    const std::string footer = "Folio \x02\r\n";
    const std::string body =
        "Alpha opens the first page.\r\n"
        "Its second paragraph stays with it.\x0C"
        "Bravo opens the second page, and a picture \x07 stands in it.\x0C"
        "Charlie opens the third and last page.\r\n";
    const auto headerEnd = static_cast<uint32_t>(header.size());
    const auto footerEnd = headerEnd + static_cast<uint32_t>(footer.size());
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, kTinyPng);
    DocumentBuilder builder(Variant::FE06);
    builder.text(header + footer + body)
        .headerRangeStart(kText)
        .footerRangeStart(kText + headerEnd)
        .rangeEnds(headerEnd, footerEnd)
        .font(0, "Times New Roman")
        .page(WorksPage{.noHeaderOnFirstPage = true}, FE06PageStore::kBlock)
        .charRun(0, CharProps{.halfPoints = 20});
    objects.placeInto(builder, 16384);
    return builder;
}

// A heading line, then rows of four columns: a word at the margin, a number flush right on the
// right stop, a word centred on the centre stop, a number whose decimal point sits on the
// decimal stop. The columns' words differ in length from row to row, so that only a stop of the
// right type lines them up. Type bytes in Works's numbering: 1 centre, 2 right, 3 decimal.
DocumentBuilder tabColumnsDocument() {
    const std::string heading = "Stock, in columns on three kinds of tab stop.\r\n";
    const std::vector<std::string> rows = {"Item\tCount\tName\tPrice\r\n", "Nails\t7\tIron\t3.25\r\n",
                                           "Screws\t1250\tBrass\t125.5\r\n", "Bolts\t48\tStainless\t0.125\r\n"};
    const std::string stops = para::tabs({}, {{kRightStop, 0x02}, {kCentreStop, 0x01}, {kDecimalStop, 0x03}});
    DocumentBuilder builder(Variant::FE04);
    builder.font(0, "Courier New").charRun(0, CharProps{.halfPoints = 20}).page(WorksPage{}).paraRun(0, "");
    std::string text = heading;
    for (const std::string& row : rows) {
        builder.paraRun(static_cast<uint32_t>(text.size()), stops);
        text += row;
    }
    builder.text(text);
    return builder;
}

}  // namespace

std::vector<std::pair<std::string, DocumentBuilder>> pageDocuments() {
    return {
        {"headed-pages-fe06.wps", headedPagesDocument()},
        {"tab-columns-fe04.wps", tabColumnsDocument()},
    };
}

}  // namespace tarn::testing
