// SPDX-License-Identifier: MIT
// The installed header of the token stream (include/tarnwks/token_stream.h) against the two other
// statements of the layouts: the reader's writer (reader/core/tokens.h, reader/core/token_sizes.h) and the
// host's decoder (host/token_stream.h). Each token is written by the reader with distinct values
// in its fields; the bytes at the header's offsets must hold those values, the length word must
// be the header's size and the reader's, and the decoder must take the token with the same
// length and find each field at the header's offset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/token_stream.h"
#include "tarnwks/token_stream.h"
#include "reader/core/token_sizes.h"
#include "reader/core/tokens.h"
#include "testkit/document_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

using host::TokenForm;
using HostTag = host::TokenTag;

// Runs one of the reader's token writers against a fresh context and returns exactly the bytes it
// wrote. The writer only sees the out and outEnd pointers, so those are all it needs to be set up;
// the buffer lives until the copy is cut to length and returned.
std::vector<uint8_t> writeWith(const std::function<void(ReaderContext&)>& write) {
    auto context = std::make_unique<ReaderContext>();
    std::vector<uint8_t> buffer(512, 0);
    context->out = buffer.data();
    // outEnd points one past the last byte, which gives a writer 512 bytes of room, more than any
    // token written in these tests takes.
    context->outEnd = buffer.data() + buffer.size();
    write(*context);
    // The writer reports its length only by moving out, so the distance from the start of the
    // buffer is the size of the token. A writer that leaves out where it was yields an empty
    // vector, which the size checks of the callers then catch.
    buffer.resize(static_cast<size_t>(context->out - buffer.data()));
    return buffer;
}

// Reads a little-endian word byte by byte, so the offset needs no alignment and the host's byte
// order plays no part: 99 66 33 00 reads as 0x00336699. Each at() throws if the word would run
// past the end of the token.
uint32_t u32At(const std::vector<uint8_t>& bytes, uint32_t at) {
    return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

// A field the public header names: its offset, its width, the value the writer was given, and
// its index among the decoder's numbers of that form.
struct PublicField {
    uint32_t offset;
    // Either 4 or 1. The test reads a word only for 4 and a single byte for everything else.
    uint32_t width;
    // Kept as the raw unsigned word, so a negative measurement stands here as its two's
    // complement: -180 is 0xFFFFFF4C.
    uint32_t value;
    // Not always the place in the list of fields: the first field listed for PageLayout and for
    // ColorSet has index 1, since the number at index 0 is not checked in those cases.
    size_t decoderIndex;
};

// One token form as the three statements give it, side by side: the public constants, the reader's
// size and writer, and the decoder's tag and form.
struct FixedLayoutCase {
    const char* name;
    uint8_t publicTag;
    HostTag hostTag;
    // Needed beside the tag because forms share tags: SectionOpen and SectionClose both carry
    // TARN_TOK_SECTION_FORMAT and differ in size.
    TokenForm form;
    uint32_t publicSize;
    uint32_t readerSize;
    // Must write exactly one token, because the test expects the decoder to find just one in the
    // bytes.
    std::function<void(ReaderContext&)> write;
    // Empty for a form without listed fields, such as PageBreak; its size, tag, length word and
    // decoded form are still checked.
    std::vector<PublicField> fields;
};

// Within a case the fields get different values, so that two exchanged offsets cannot both read
// back right. A new fixed-size token needs a row here to be covered by the test below.
std::vector<FixedLayoutCase> fixedLayoutCases() {
    // The PageLayout lambda captures this array by copy, because the std::function holding it is
    // called after this function has returned.
    const uint32_t pageValues[6] = {101, 102, 103, 104, 105, 106};
    return {
        {"ParaIndents", TARN_TOK_PARA_INDENTS, HostTag::kParaIndents, TokenForm::kOnly, TARN_PARA_INDENTS_SIZE,
         kParaIndentsTokenSize, [](ReaderContext& c) { writeParaIndents(c, 360, -180, 720, 2); },
         {{TARN_PARA_INDENTS_LEFT_OFFSET, 4, 360, 0},
          {TARN_PARA_INDENTS_RIGHT_OFFSET, 4, static_cast<uint32_t>(-180), 1},
          {TARN_PARA_INDENTS_FIRST_OFFSET, 4, 720, 2},
          {TARN_PARA_INDENTS_ALIGNMENT_OFFSET, 1, 2, 3}}},
        {"Tab", TARN_TOK_TAB, HostTag::kTab, TokenForm::kOnly, TARN_TAB_SIZE, kTabTokenSize,
         [](ReaderContext& c) { writeTab(c, '.'); }, {{TARN_TAB_LEADER_OFFSET, 1, '.', 0}}},
        {"CharAttr", TARN_TOK_CHAR_ATTR, HostTag::kCharAttr, TokenForm::kOnly, TARN_CHAR_ATTR_SIZE, kCharAttrTokenSize,
         [](ReaderContext& c) { writeCharAttr(c, TARN_CHAR_ATTR_ON | 2); },
         {{TARN_CHAR_ATTR_CODE_OFFSET, 4, 0x8002, 0}}},
        {"ParaSpacing", TARN_TOK_PARA_SPACING, HostTag::kParaSpacing, TokenForm::kOnly, TARN_PARA_SPACING_SIZE,
         kParaSpacingTokenSize, [](ReaderContext& c) { writeParaSpacing(c, 240, 120); },
         {{TARN_PARA_SPACING_BEFORE_OFFSET, 4, 240, 0}, {TARN_PARA_SPACING_AFTER_OFFSET, 4, 120, 1}}},
        {"SectionOpen", TARN_TOK_SECTION_FORMAT, HostTag::kSectionFormat, TokenForm::kSectionOpen,
         TARN_SECTION_OPEN_SIZE, kSectionOpenTokenSize, [](ReaderContext& c) { writeSectionOpen(c, 3, 1, 77); },
         {{TARN_SECTION_OPEN_COUNT_OFFSET, 4, 3, 0},
          {TARN_SECTION_OPEN_FLAG_OFFSET, 1, 1, 1},
          {TARN_SECTION_OPEN_VALUE_OFFSET, 4, 77, 2}}},
        {"SectionClose", TARN_TOK_SECTION_FORMAT, HostTag::kSectionFormat, TokenForm::kSectionClose,
         TARN_SECTION_CLOSE_SIZE, kSectionCloseTokenSize, [](ReaderContext& c) { writeSectionClose(c); }, {}},
        {"Reference", TARN_TOK_SPECIAL, HostTag::kSpecial, TokenForm::kReference, TARN_REFERENCE_SIZE,
         kReferenceTokenSize, [](ReaderContext& c) { writeReference(c, 1); },
         {{TARN_REFERENCE_WHICH_OFFSET, 1, 1, 0}}},
        {"PageBreak", TARN_TOK_PAGE_BREAK, HostTag::kPageBreak, TokenForm::kOnly, TARN_PAGE_BREAK_SIZE,
         kPageBreakTokenSize, [](ReaderContext& c) { writePageBreak(c); }, {}},
        {"ParaEnd", TARN_TOK_PARA_END, HostTag::kParaEnd, TokenForm::kOnly, TARN_PARA_END_SIZE, kParaEndTokenSize,
         [](ReaderContext& c) { writeParaEnd(c); }, {}},
        {"LineBreak", TARN_TOK_LINE_BREAK, HostTag::kLineBreak, TokenForm::kOnly, TARN_LINE_BREAK_SIZE,
         kLineBreakTokenSize, [](ReaderContext& c) { writeLineBreak(c); }, {}},
        {"Font", TARN_TOK_FONT, HostTag::kFont, TokenForm::kOnly, TARN_FONT_SIZE, kFontTokenSize,
         [](ReaderContext& c) { writeFont(c, 4, 12); },
         {{TARN_FONT_ID_OFFSET, 4, 4, 0}, {TARN_FONT_POINTS_OFFSET, 4, 12, 1}}},
        {"PageLayout", TARN_TOK_PAGE_LAYOUT, HostTag::kPageLayout, TokenForm::kOnly, TARN_PAGE_LAYOUT_SIZE,
         kPageLayoutTokenSize,
         [pageValues](ReaderContext& c) {
             // Binds to the closure's own copy of the array and keeps its length of six in the
             // type, where a plain pointer would lose it.
             const uint32_t(&values)[6] = pageValues;
             // Header and footer get different kinds, so that a swap of the two offsets shows.
             writePageLayoutToken(c, values, TARN_HEADER_FOOTER_STRING, TARN_HEADER_FOOTER_NONE);
         },
         {{TARN_PAGE_LAYOUT_WIDTH_OFFSET, 4, 101, 1},
          {TARN_PAGE_LAYOUT_HEIGHT_OFFSET, 4, 102, 2},
          {TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET, 4, 103, 3},
          {TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET, 4, 104, 4},
          {TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET, 4, 105, 5},
          {TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET, 4, 106, 6},
          {TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET, 4, TARN_HEADER_FOOTER_STRING, 7},
          {TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET, 4, TARN_HEADER_FOOTER_NONE, 8}}},
        {"ParaFlag", TARN_TOK_PARA_FLAG, HostTag::kParaFlag, TokenForm::kOnly, TARN_PARA_FLAG_SIZE, kParaFlagTokenSize,
         [](ReaderContext& c) { writeParaFlag(c, 2); }, {{TARN_PARA_FLAG_OFFSET, 1, 2, 0}}},
        {"ColorSet", TARN_TOK_COLOR, HostTag::kColor, TokenForm::kColorSet, TARN_COLOR_SET_SIZE, kColorSetTokenSize,
         [](ReaderContext& c) { writeColorSet(c, 0x00336699); }, {{TARN_COLOR_VALUE_OFFSET, 4, 0x00336699, 1}}},
        {"ColorReset", TARN_TOK_COLOR, HostTag::kColor, TokenForm::kColorReset, TARN_COLOR_RESET_SIZE,
         kColorResetTokenSize, [](ReaderContext& c) { writeColorReset(c); }, {}},
        {"TextEncoding", TARN_TOK_TEXT_ENCODING, HostTag::kTextEncoding, TokenForm::kOnly, TARN_TEXT_ENCODING_SIZE,
         kTextEncodingTokenSize, [](ReaderContext& c) { writeTextEncoding(c); },
         {{TARN_TEXT_ENCODING_VALUE_OFFSET, 4, TARN_TEXT_ENCODING_UTF16LE, 0}}},
    };
}

// Each size is compared with the public one, which ties all statements together through a single
// value. For ParaIndents the right indent goes in as -180, must stand as 0xFFFFFF4C at the public
// offset, and must come back from the decoder as the same unsigned number at index 1.
TEST(PublicTokenHeader, EveryFixedLayoutAgreesWithTheWriterAndTheDecoder) {
    for (const FixedLayoutCase& layout : fixedLayoutCases()) {
        SCOPED_TRACE(layout.name);
        const std::vector<uint8_t> bytes = writeWith(layout.write);
        // Fatal, since the unchecked reads of bytes below rely on the size. A failure here ends
        // the whole test, so the layouts after this one are not tried.
        ASSERT_EQ(bytes.size(), layout.publicSize);
        EXPECT_EQ(layout.readerSize, layout.publicSize);
        EXPECT_EQ(host::formLength(layout.hostTag, layout.form), layout.publicSize);
        EXPECT_EQ(bytes[TARN_TOKEN_TAG_OFFSET], layout.publicTag);
        EXPECT_EQ(static_cast<uint8_t>(layout.hostTag), layout.publicTag);
        EXPECT_EQ(u32At(bytes, TARN_TOKEN_LENGTH_OFFSET), layout.publicSize);
        std::string error;
        const std::vector<host::Token> tokens = host::decodeTokens(bytes, &error);
        // Exactly one token means that the decoder's length ended at the last byte written, with
        // nothing left over to be taken for another token.
        ASSERT_EQ(tokens.size(), 1u) << error;
        EXPECT_EQ(tokens[0].form, layout.form);
        for (const PublicField& field : layout.fields) {
            SCOPED_TRACE(field.offset);
            // A one-byte field must not be read as a word, which would mix in the bytes after it
            // or run off the end of the token.
            EXPECT_EQ(field.width == 4 ? u32At(bytes, field.offset) : bytes.at(field.offset), field.value);
            // The decoder's own table of offsets is checked apart from the decoded value, so a
            // failure tells a wrong offset from a wrong reading.
            EXPECT_EQ(host::fieldOffset(layout.hostTag, layout.form, field.decoderIndex), field.offset);
            EXPECT_EQ(tokens[0].numbers.at(field.decoderIndex), field.value);
        }
    }
}

// The length word of a field token covers TARN_FIELD_SIZE bytes only, while filler follows it in
// the stream. Whoever walks the stream by length words alone would land in the filler, so the
// amount for each kind must be known and agree on all sides.
TEST(PublicTokenHeader, FieldsAreFollowedByTheFillerTheirLengthLeavesOut) {
    const struct {
        FieldKind kind;
        uint32_t publicKind;
        uint32_t publicFiller;
        uint32_t readerFiller;
    } cases[] = {
        {kFieldPageNumber, TARN_FIELD_PAGE_NUMBER, TARN_PAGE_NUMBER_FILLER, kPageNumberReservation},
        {kFieldDate, TARN_FIELD_DATE, TARN_DATE_FILLER, kDateReservation},
    };
    for (const auto& field : cases) {
        SCOPED_TRACE(field.publicKind);
        // Capturing by reference is fine because writeWith calls the lambda before it returns.
        const std::vector<uint8_t> bytes = writeWith([&](ReaderContext& c) { writeField(c, field.kind); });
        EXPECT_EQ(field.readerFiller, field.publicFiller);
        EXPECT_EQ(host::fieldFillerBytes(field.publicKind), field.publicFiller);
        // The decoder's length for the form leaves the filler out too, just as the length word
        // does.
        EXPECT_EQ(host::formLength(HostTag::kSpecial, TokenForm::kField), uint32_t{TARN_FIELD_SIZE});
        ASSERT_EQ(bytes.size(), uint32_t{TARN_FIELD_SIZE} + field.publicFiller);
        EXPECT_EQ(u32At(bytes, TARN_TOKEN_LENGTH_OFFSET), uint32_t{TARN_FIELD_SIZE});
        EXPECT_EQ(bytes[TARN_FIELD_KIND_OFFSET], field.publicKind);
        EXPECT_EQ(host::fieldOffset(HostTag::kSpecial, TokenForm::kField, 0), uint32_t{TARN_FIELD_KIND_OFFSET});
        // Starts at the first byte the length word does not count and runs to the end of what was
        // written, so every filler byte is looked at.
        for (size_t at = TARN_FIELD_SIZE; at < bytes.size(); ++at) ASSERT_EQ(bytes[at], TARN_FIELD_FILLER_BYTE) << at;
        EXPECT_EQ(kReservationFiller, TARN_FIELD_FILLER_BYTE);
        const std::vector<host::Token> tokens = host::decodeTokens(bytes, nullptr);
        // A single token shows that the decoder passed over the filler as part of the field and
        // did not try to read tokens from it.
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].reservation, field.publicFiller);
    }
}

// For tokens of variable length the header gives a fixed size and what each further item adds.
// Each token is written alone and measured against that sum, then all three are decoded in a row.
TEST(PublicTokenHeader, TextTabStopsAndObjectsGrowAsTheHeaderSays) {
    const uint8_t text[] = {'a', 'b', 'c'};
    const std::vector<uint8_t> textBytes = writeWith([&](ReaderContext& c) { writeText(c, text, 3); });
    // One byte for each character and nothing more: three characters add three bytes, with no
    // terminator.
    ASSERT_EQ(textBytes.size(), uint32_t{TARN_TEXT_FIXED_SIZE} + 3);
    EXPECT_EQ(textTokenSize(3), uint32_t{TARN_TEXT_FIXED_SIZE} + 3);
    EXPECT_EQ(u32At(textBytes, TARN_TEXT_COUNT_OFFSET), 3u);
    EXPECT_EQ(textBytes[TARN_TEXT_BYTES_OFFSET + 2], 'c');

    const uint32_t types[] = {1, 3};
    const uint32_t positions[] = {1440, 2880};
    const std::vector<uint8_t> stops = writeWith([&](ReaderContext& c) { writeTabStops(c, 2, types, positions); });
    ASSERT_EQ(stops.size(), uint32_t{TARN_TAB_STOPS_FIXED_SIZE} + 2 * TARN_TAB_STOP_ENTRY_SIZE);
    EXPECT_EQ(tabStopsTokenSize(2), stops.size());
    EXPECT_EQ(kMaxTabStops, uint32_t{TARN_TAB_STOPS_MOST});
    EXPECT_EQ(u32At(stops, TARN_TAB_STOPS_COUNT_OFFSET), 2u);
    // The second entry is looked at because only its place depends on the entry size; a wrong size
    // would still find the first. An entry is a type byte followed by a four-byte position, hence
    // the second + 1 below.
    const uint32_t second = TARN_TAB_STOPS_FIRST_OFFSET + TARN_TAB_STOP_ENTRY_SIZE;
    EXPECT_EQ(stops[second], 3u);
    EXPECT_EQ(u32At(stops, second + 1), 2880u);

    const std::vector<uint8_t> object = writeWith([](ReaderContext& c) { writeObjectToken(c, 42, 7, 9); });
    // The index 42 is written as the decimal digits of a name, so it adds two bytes. The NUL after
    // them is already in the fixed size.
    ASSERT_EQ(object.size(), uint32_t{TARN_OBJECT_FIXED_SIZE} + 2);
    EXPECT_EQ(objectTokenSize(2), object.size());
    EXPECT_EQ(kMaxObjectIndexDigits, uint32_t{TARN_OBJECT_MOST_DIGITS});
    EXPECT_EQ(object[TARN_OBJECT_NAME_OFFSET], '4');
    // The fields after the name move with the number of digits, so their places are counted from
    // the NUL: 7 at one byte past it and 9 four bytes further.
    const uint32_t nul = TARN_OBJECT_NAME_OFFSET + 2;
    EXPECT_EQ(object[nul], 0);
    // The decoder counts an object's length without its name and NUL, and its fields from the NUL.
    EXPECT_EQ(host::formLength(HostTag::kObject, TokenForm::kOnly) + 1, uint32_t{TARN_OBJECT_FIXED_SIZE});
    EXPECT_EQ(host::fieldOffset(HostTag::kObject, TokenForm::kOnly, 1), 5u);
    EXPECT_EQ(u32At(object, nul + 1), 7u);
    EXPECT_EQ(u32At(object, nul + 5), 9u);
    EXPECT_EQ(object[nul + 73], 0xFF);

    std::string error;
    std::vector<uint8_t> all = textBytes;
    all.insert(all.end(), stops.begin(), stops.end());
    all.insert(all.end(), object.begin(), object.end());
    // Three tokens of different lengths in a row come out as three only if the decoder finds the
    // end of each from its own contents.
    EXPECT_EQ(host::decodeTokens(all, &error).size(), 3u) << error;
}

// What each page field of the header means, from a document: a page whose six measurements all
// differ, stored where Works keeps it in each variant, arrives with each measurement at the
// offset the header names for it.
class PageLayoutMeaningTest : public ReaderTest {};

// The values are compared by name, since the order differs between the places: the page lists top
// and bottom first, the token width and height.
TEST_F(PageLayoutMeaningTest, EachPageMeasurementArrivesWhereTheHeaderNamesIt) {
    const WorksPage page{.top = 1001, .bottom = 1002, .left = 1003, .right = 1004, .height = 15005, .width = 12006};
    const struct {
        const char* name;
        DocumentBuilder document;
    } cases[] = {
        {"FE04 header words", DocumentBuilder(Variant::FE04).text("x").page(page)},
        {"FE06 header words", DocumentBuilder(Variant::FE06).text("x").page(page, FE06PageStore::kHeaderWords)},
        {"FE06 page-setup block", DocumentBuilder(Variant::FE06).text("x").page(page, FE06PageStore::kBlock)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = concatenatedFills(convertStream(c.document.stream()));
        // At least, not exactly: the page layout comes first and the tokens of the text follow it.
        ASSERT_GE(bytes.size(), size_t{TARN_PAGE_LAYOUT_SIZE});
        ASSERT_EQ(bytes[TARN_TOKEN_TAG_OFFSET], TARN_TOK_PAGE_LAYOUT);
        EXPECT_EQ(u32At(bytes, TARN_PAGE_LAYOUT_WIDTH_OFFSET), page.width);
        EXPECT_EQ(u32At(bytes, TARN_PAGE_LAYOUT_HEIGHT_OFFSET), page.height);
        EXPECT_EQ(u32At(bytes, TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET), page.left);
        EXPECT_EQ(u32At(bytes, TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET), page.top);
        EXPECT_EQ(u32At(bytes, TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET), page.right);
        EXPECT_EQ(u32At(bytes, TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET), page.bottom);
        // The host's decoder names them alike.
        std::string error;
        const std::vector<host::Token> tokens = host::decodeTokens(bytes, &error);
        ASSERT_EQ(error, "");
        const host::PageLayoutValues decoded = host::pageLayoutValues(tokens.at(0));
        // No header or footer was given to the builder, so both kinds must be none.
        EXPECT_EQ(decoded, (host::PageLayoutValues{page.width, page.height, page.left, page.top, page.right, page.bottom,
                                                   TARN_HEADER_FOOTER_NONE, TARN_HEADER_FOOTER_NONE}));
    }
}

}  // namespace
}  // namespace tarn::testing
