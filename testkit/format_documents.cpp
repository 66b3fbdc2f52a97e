// SPDX-License-Identifier: MIT
#include "testkit/format_documents.h"

#include "testkit/object_table_builder.h"

namespace tarn::testing {

namespace {

constexpr uint32_t kText = 256;  // where single-byte text starts

// The header, the footer, then the body, each paragraph ended by CR LF.
const std::string kHeader = "Header \x02\r\n";  // 0 to 10
const std::string kFooter = "Footer \x03\r\n";  // 10 to 20
const std::string kTitle = "Formats\r\n";       // 20 to 29
// formatsDocument() holds offsets into this sentence as plain numbers, such as italic from 6 to 12
// and red from 37 to 40, so a change of wording moves the runs off their words.
const std::string kWords = "Bold, italic, underlined, struck and red words.\r\n";
const std::string kTable = "Name\tCount\tPrice\tTotal\r\n";
const std::string kIndented = "Indented, with space before and after.\r\n";
// Text that is markup in Markdown (and \, {, } in RTF), at the start of a line and inside one.
const std::string kMarkup =
    "*stars* and _underscores_, #hash, `ticks`, ~tildes~ and |bars|\r\n"
    "[a link](target) <b>tag</b> & \\backslash {braces} $dollars$\r\n"
    "1. not a list\x0B" "2) nor this\r\n"
    "- not a bullet\r\n"
    "+ nor this\r\n"
    "# not a heading\r\n"
    "> not a quote\r\n"
    "    four spaces, not code\r\n"
    "===\r\n"
    "Ends bold.then more\r\n";  // a bold run ending in a full stop, a letter right after it
// The literal is split after \x0B because a hex escape takes in the hex digits that follow:
// unsplit, the b of "break" would become part of it.
const std::string kBreaks = "A line\x0B" "break, then a page break\x0C" "on page \x02, dated \x03.\r\n";

DocumentBuilder formatsDocument() {
    const std::string body = kTitle + kWords + kTable + kIndented + kMarkup + kBreaks;
    const uint32_t title = 20;
    const uint32_t words = title + static_cast<uint32_t>(kTitle.size());
    const uint32_t table = words + static_cast<uint32_t>(kWords.size());
    const uint32_t indented = table + static_cast<uint32_t>(kTable.size());
    const uint32_t markup = indented + static_cast<uint32_t>(kIndented.size());
    const uint32_t breaks = markup + static_cast<uint32_t>(kMarkup.size());
    const uint32_t boldDot = breaks - static_cast<uint32_t>(std::string("bold.then more\r\n").size());
    DocumentBuilder builder(Variant::FE06);
    builder.text(kHeader + kFooter + body)
        .headerRangeStart(kText)
        .footerRangeStart(kText + 10)
        .rangeEnds(10, 20)
        .font(0, "Times New Roman")
        .font(1, "Arial")
        .font(2, "Courier New")
        .page(WorksPage{.noFooterOnFirstPage = true}, FE06PageStore::kBlock)
        .charRun(0, CharProps{.halfPoints = 18, .italic = true})
        .charRun(10, CharProps{.halfPoints = 18})
        .charRun(title, CharProps{.font = 1, .halfPoints = 32, .bold = true})
        .charRun(words, CharProps{.bold = true})             // "Bold"
        .charRun(words + 4, CharProps{})
        .charRun(words + 6, CharProps{.italic = true})       // "italic"
        .charRun(words + 12, CharProps{})
        .charRun(words + 14, CharProps{.underline = true})   // "underlined"
        .charRun(words + 24, CharProps{})
        .charRun(words + 26, CharProps{.strikeout = true})   // "struck"
        .charRun(words + 32, CharProps{})
        .charRun(words + 37, CharProps{.colorIndex = 6})     // "red"
        .charRun(words + 40, CharProps{})
        .charRun(table, CharProps{.font = 2, .halfPoints = 20})
        .charRun(indented, CharProps{})
        .charRun(boldDot, CharProps{.bold = true})
        .charRun(boldDot + 5, CharProps{})
        .paraRun(0, para::alignment(2))
        .paraRun(title, para::alignment(1) + para::word(23, 240))
        // Stops of the four types, each with another leader (type byte: bits 0-1 type, 3-5 leader).
        .paraRun(table, para::tabs({}, {{2160, 0x08}, {4320, 0x11}, {6480, 0x1A}, {7920, 0x23}}))
        .paraRun(indented, para::word(18, 720) + para::word(17, 360) + para::word(20, 360) + para::word(22, 120) +
                               para::word(23, 240))
        .paraRun(markup, para::word(18, 0));
    return builder;
}

// The clef lies outside the 16-bit range and takes two UTF-16 units, which have to stay together.
DocumentBuilder twoByteTextDocument() {
    return DocumentBuilder(Variant::Chunk)
        .text16(u"Two-byte text: caf\u00e9, \u20ac 5, \u4e2d\u6587, \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac, "
                u"\u05e2\u05d1\u05e8\u05d9\u05ea, a clef \U0001D11E.\r\n"
                u"*Markup* in two-byte text: [x] <y> \\z\r\n");
}

DocumentBuilder pictureDocument() {
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, kTinyPng).inStream(2, 30, 40, "metafile bytes");
    DocumentBuilder builder(Variant::FE04);
    // One \x07 for each of the two objects, in the same order.
    builder.text("A picture \x07 and an object that is none \x07.\r\n").font(0, "Arial");
    objects.placeInto(builder, 16384);
    return builder;
}

// An A4 page turned on its side with four margins that all differ, so that an output which
// swaps the page's sides or any two margins shows it. Its lines are left-aligned but for one set
// flush right, so that a printed page shows both side margins.
DocumentBuilder landscapeDocument(Variant variant, FE06PageStore store) {
    const std::string line = "Every margin of this page differs from the others; the page is A4, on its side.\r\n";
    const std::string flushRight = "Flush right against the right margin.\r\n";
    std::string text;
    for (int i = 0; i < 3; ++i) text += line;
    DocumentBuilder builder(variant);
    builder.text(text + flushRight + line)
        .font(0, "Times New Roman")
        .charRun(0, CharProps{.halfPoints = 24})
        .paraRun(0, "")
        .paraRun(static_cast<uint32_t>(text.size()), para::alignment(2))
        .paraRun(static_cast<uint32_t>(text.size() + flushRight.size()), para::alignment(0))
        .page(kLandscapeA4, store);
    return builder;
}

}  // namespace

const WorksPage kLandscapeA4{.top = 1000, .bottom = 1300, .left = 1500, .right = 2100, .height = 11906, .width = 16838};

// The length is given because the bytes contain zeros: without it the string would end at the
// first one, after 8 bytes. It has to match the literal.
const std::string kTinyPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02"
    "\x00\x00\x00\x7B\x40\xE8\xDD\x00\x00\x00\x0D\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\x00\x04\xFF\x01\x07\x00"
    "\x01\xFF\xE2\x23\x9E\x59\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
    70);

std::vector<std::pair<std::string, DocumentBuilder>> formatDocuments() {
    return {
        {"formats-fe06.wps", formatsDocument()},
        {"two-byte-text.wps", twoByteTextDocument()},
        {"picture-fe04.wps", pictureDocument()},
        {"landscape-a4-fe04.wps", landscapeDocument(Variant::FE04, FE06PageStore::kHeaderWords)},
        {"landscape-a4-fe06.wps", landscapeDocument(Variant::FE06, FE06PageStore::kBlock)},
    };
}

}  // namespace tarn::testing
