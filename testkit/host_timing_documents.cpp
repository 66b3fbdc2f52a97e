// SPDX-License-Identifier: MIT
#include "testkit/host_timing_documents.h"

#include "testkit/object_table_builder.h"

namespace tarn::testing {

namespace {
constexpr uint32_t kText = 256;  // where single-byte text starts
}  // namespace

DocumentBuilder adjacentRangesDocument(Variant variant) {
    const std::string body = std::string(1990, 'b') + "\r\n";
    const std::string header = std::string(20, 'h') + "\r\n";
    const std::string footer = std::string(100, 'f') + "\r\n";
    constexpr uint32_t kHeaderAt = 1992, kFooterAt = 2014, kAfterAt = 2116;
    DocumentBuilder builder(variant);
    builder.text(body + header + footer + "After\r\n")
        .headerRangeStart(kText + kHeaderAt)
        .footerRangeStart(kText + kFooterAt)
        .paraRun(0, para::word(18, 100))
        .paraRun(kHeaderAt, para::alignment(2))
        .paraRun(kFooterAt, para::word(17, 50))
        .paraRun(kAfterAt, para::word(18, 200))
        .charRun(0)
        .charRun(kHeaderAt, {.bold = true})
        .charRun(kFooterAt, {.halfPoints = 20, .italic = true})
        .charRun(kAfterAt);
    // FE06 ends its ranges at stored positions: after each range's line feed.
    if (variant == Variant::FE06) builder.rangeEnds(kFooterAt, kAfterAt);
    return builder;
}

DocumentBuilder shortRangesAfterDatesDocument(Variant variant) {
    const std::string dates = std::string(50, '\x03') + "\r\n";
    DocumentBuilder builder(variant);
    builder.text(dates + "H\r\n" + "Foot\r\n" + dates).headerRangeStart(kText + 52).footerRangeStart(kText + 55);
    if (variant == Variant::FE06) builder.rangeEnds(55, 61);
    return builder;
}

DocumentBuilder headerAfterABlockDocument() {
    const std::string body = std::string(2100, 'b') + "\r\n";
    return DocumentBuilder(Variant::FE06)
        .text(body + "Top\r\n" + "Tail\r\n")
        .headerRangeStart(kText + 2102)
        .footerRangeStart(0xFFFFFFFF)
        .rangeEnds(2107, 0xFFFFFF00)
        .paraRun(0, para::word(18, 10))
        .paraRun(2102, para::word(18, 20))
        .paraRun(2107, para::word(18, 30))
        .charRun(0)
        .charRun(2102, {.underline = true})
        .charRun(2107);
}

DocumentBuilder walkHazardsDocument(Variant variant) {
    // "Intro " then the header "Top", a lone carriage return, then the body; a block of text
    // whose last byte is a carriage return; then runs on line feeds and at one position.
    const std::string head = "Intro Top\rBody\r\n";
    const std::string filler(2047 - head.size(), 'x');
    const std::string text = head + filler + "\r\nab\r\ncd\r\nef";
    const uint32_t afterBlock = 2048;  // the line feed that opens the second block
    DocumentBuilder builder(variant);
    builder.text(text)
        .headerRangeStart(kText + 6)
        .paraRun(0, para::alignment(2))
        .paraRun(10, para::word(18, 40))
        .paraRun(afterBlock, para::word(18, 60))
        .paraRun(afterBlock + 4, para::word(18, 80))  // on the line feed after "ab"
        .charRun(100u - kText, {.halfPoints = 28, .bold = true})  // before the text
        .charRun(afterBlock + 8, {.italic = true})               // on the line feed after "cd"
        .charRun(afterBlock + 9, {.underline = true})            // two runs at "ef"
        .charRun(afterBlock + 9, {.strikeout = true});
    if (variant == Variant::FE06) {
        // The header ends after its carriage return; the footer is absent by the marker counted
        // from 512. The page is in the header bytes an FE04 file uses, as Works writes it.
        builder.rangeEnds(10, 0xFFFFFE00u).footerRangeStart(kText + 12).page({});
    }
    return builder;
}

DocumentBuilder objectsAroundRangesDocument(Variant variant) {
    const std::string body = "Intro \x07" + std::string(1983, 'b') + "\r\n";
    const std::string header = "Head \x07\r\n";
    const std::string footer = "Foot \x07" + std::string(60, 'f') + "\x07\r\n";
    const std::string after = "Mid \x07 and \x07 end\r\n";
    constexpr uint32_t kHeaderAt = 1992, kFooterAt = 2000, kAfterAt = 2069;
    DocumentBuilder builder(variant);
    builder.text(body + header + footer + after)
        .headerRangeStart(kText + kHeaderAt)
        .footerRangeStart(kText + kFooterAt)
        .charRun(0)
        .charRun(kHeaderAt, {.bold = true})
        .charRun(kAfterAt);
    if (variant == Variant::FE06) builder.rangeEnds(kFooterAt, kAfterAt);
    ObjectTableBuilder objects;
    for (uint16_t i = 0; i < 6; ++i)
        objects.inStream(1, static_cast<uint16_t>(10 + i), static_cast<uint16_t>(20 + i), "object " + std::to_string(i));
    objects.placeInto(builder, 16384);
    return builder;
}

std::vector<std::pair<std::string, DocumentBuilder>> hostTimingDocuments() {
    return {
        {"adjacent-ranges-fe04.wps", adjacentRangesDocument(Variant::FE04)},
        {"adjacent-ranges-fe06.wps", adjacentRangesDocument(Variant::FE06)},
        {"short-ranges-after-dates-fe04.wps", shortRangesAfterDatesDocument(Variant::FE04)},
        {"short-ranges-after-dates-fe06.wps", shortRangesAfterDatesDocument(Variant::FE06)},
        {"header-after-a-block-fe06.wps", headerAfterABlockDocument()},
        {"walk-hazards-fe04.wps", walkHazardsDocument(Variant::FE04)},
        {"walk-hazards-fe06.wps", walkHazardsDocument(Variant::FE06)},
        {"objects-around-ranges-fe04.wps", objectsAroundRangesDocument(Variant::FE04)},
        {"objects-around-ranges-fe06.wps", objectsAroundRangesDocument(Variant::FE06)},
    };
}

}  // namespace tarn::testing
