// SPDX-License-Identifier: MIT
#include "testkit/page_documents.h"

#include "testkit/format_documents.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {

namespace {

constexpr uint32_t kText = 256;  // where single-byte text starts

// An FE06 document in Times New Roman of a header, a footer and the body, in that order in its
// text, with its page (kept in a page-setup block).
DocumentBuilder headedDocument(const std::string& header, const std::string& footer, const std::string& body,
                               const WorksPage& page) {
    const auto headerEnd = static_cast<uint32_t>(header.size());
    const auto footerEnd = headerEnd + static_cast<uint32_t>(footer.size());
    DocumentBuilder builder(Variant::FE06);
    builder.text(header + footer + body)
        .headerRangeStart(kText)
        .footerRangeStart(kText + headerEnd)
        .rangeEnds(headerEnd, footerEnd)
        .font(0, "Times New Roman")
        .page(page, FE06PageStore::kBlock);
    return builder;
}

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
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, kTinyPng);
    DocumentBuilder builder = headedDocument(header, footer, body, WorksPage{.noHeaderOnFirstPage = true});
    builder.charRun(0, CharProps{.halfPoints = 20});
    objects.placeInto(builder, 16384);
    return builder;
}

// One justified paragraph, indented, of sentences numbered from 1, each holding a page-number
// field, that runs over many pages (past page 9, where the number gains a digit, and over more
// than one of the pieces Pango is given a paragraph in; at kLongRunningSentences, over more than
// the part of a long paragraph the gathering holds before it hands it on); the header and the
// footer hold the page number too.
DocumentBuilder runningPageFieldsDocument(uint32_t sentences) {
    const std::string header = "Head of page \x02\r\n";
    const std::string footer = "Folio \x02\r\n";
    std::string body;
    for (uint32_t i = 1; i <= sentences; ++i)
        body += "Sentence " + std::to_string(i) + " of the long paragraph stands on page \x02 as it is drawn. ";
    body += "\r\n";
    DocumentBuilder builder = headedDocument(header, footer, body, WorksPage{});
    builder.charRun(0, CharProps{.halfPoints = 24})
        .paraRun(0, "")
        .paraRun(static_cast<uint32_t>(header.size() + footer.size()),
                 para::alignment(3) + para::word(18, 720) + para::word(20, 360));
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

// A 16 by 16 baseline JPEG of pure blue, as libjpeg writes it.
const std::string kBlueJpeg(
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00\x03"
    "\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04\x04\x05\x0A\x07\x07\x06\x08\x0C"
    "\x0A\x0C\x0C\x0B\x0A\x0B\x0B\x0D\x0E\x12\x10\x0D\x0E\x11\x0E\x0B\x0B\x10\x16\x10\x11\x13\x14\x15\x15\x15"
    "\x0C\x0F\x17\x18\x16\x14\x18\x12\x14\x15\x14\xFF\xDB\x00\x43\x01\x03\x04\x04\x05\x04\x05\x09\x05\x05\x09"
    "\x14\x0D\x0B\x0D\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xC4\x00\x15\x00"
    "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x09\xFF\xC4\x00\x14\x10\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xC4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\x09\xFF\xC4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x9E\xE0\x2A\x98\x3B"
    "\xFF\xD9",
    288);

void appendWord(std::string& bytes, uint32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A bottom-up 24-bit BMP of side by side pixels of one colour.
std::string solidBmp(uint32_t side, uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t row = (side * 3 + 3) / 4 * 4;
    std::string bytes = "BM";
    appendWord(bytes, 54 + row * side, 4);
    appendWord(bytes, 0, 4);
    appendWord(bytes, 54, 4);
    appendWord(bytes, 40, 4);
    appendWord(bytes, side, 4);
    appendWord(bytes, side, 4);
    appendWord(bytes, 1, 2);
    appendWord(bytes, 24, 2);
    for (int i = 0; i < 6; ++i) appendWord(bytes, 0, 4);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) bytes += {static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
        bytes.append(row - side * 3, '\0');
    }
    return bytes;
}

// A GIF of side by side pixels of one colour. Its picture data is LZW codes of three bits, each
// pixel's code after a clear code, so that the code table never grows and no compression is needed.
std::string solidGif(uint16_t side, uint8_t red, uint8_t green, uint8_t blue) {
    std::string bytes = "GIF89a";
    appendWord(bytes, side, 2);
    appendWord(bytes, side, 2);
    bytes += {'\x80', '\0', '\0', static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue), 0, 0, 0};
    bytes += ',';
    appendWord(bytes, 0, 4);
    appendWord(bytes, side, 2);
    appendWord(bytes, side, 2);
    bytes += {'\0', '\x02'};
    std::string codes;
    uint32_t bits = 0, held = 0;
    const auto put = [&](uint32_t code) {
        bits |= code << held;
        for (held += 3; held >= 8; held -= 8, bits >>= 8) codes += static_cast<char>(bits & 0xFF);
    };
    for (uint32_t i = 0; i < static_cast<uint32_t>(side) * side; ++i) {
        put(4);  // clear
        put(0);
    }
    put(5);  // end
    if (held) codes += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const std::string block = codes.substr(at, 255);
        bytes += static_cast<char>(block.size());
        bytes += block;
    }
    bytes += {'\0', ';'};
    return bytes;
}

// A picture of each format the page draws besides PNG, a paragraph each, in the colours
// their names say: blue, red and green.
DocumentBuilder picturesDocument() {
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, kBlueJpeg).inStream(1, 10, 20, solidBmp(16, 255, 0, 0)).inStream(1, 10, 20, solidGif(16, 0, 160, 0));
    DocumentBuilder builder(Variant::FE04);
    builder.text("A JPEG \x07 in blue.\r\nA BMP \x07 in red.\r\nA GIF \x07 in green.\r\n")
        .font(0, "Arial")
        .page(WorksPage{});
    objects.placeInto(builder, 16384);
    return builder;
}

}  // namespace

std::vector<std::pair<std::string, DocumentBuilder>> pageDocuments() {
    return {
        {"headed-pages-fe06.wps", headedPagesDocument()},
        {"tab-columns-fe04.wps", tabColumnsDocument()},
        {"pictures-fe04.wps", picturesDocument()},
        {"running-page-fields-fe06.wps", runningPageFieldsDocument(kRunningSentences)},
        {"long-running-page-fields-fe06.wps", runningPageFieldsDocument(kLongRunningSentences)},
    };
}

}  // namespace tarn::testing
