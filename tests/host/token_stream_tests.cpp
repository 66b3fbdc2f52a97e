// SPDX-License-Identifier: MIT
// The host's token decoder: every token of the catalogue, the framing rules (field filler bytes,
// counted lengths), and the errors a damaged stream gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tool/commands.h"
#include "host/document_session.h"
#include "host/token_stream.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

using host::decodeTokens;
using host::describeToken;
using host::Token;
using host::TokenForm;
using host::TokenTag;

// Builds the tokens that decoded bytes should give, by hand, and holds the decoder to them token
// by token. The helpers fill in the tag, form, length and values; encoded bytes come from
// ExpectedTokens or from written-out arrays. The same tables of good and damaged streams serve the
// whole-buffer decoder and the piecewise one, so both must agree on tokens, offsets and error
// text. Later tests check the joining of text tokens and the printable form of text. Token
// equality leaves the offset out, so a test that cares about positions compares them separately.
Token expectToken(TokenTag tag, uint32_t length, std::vector<uint32_t> numbers, TokenForm form = TokenForm::kOnly) {
    Token token;
    token.tag = tag;
    token.form = form;
    token.length = length;
    token.numbers = std::move(numbers);
    return token;
}

// A text token's length counts its tag byte, its four-byte length word, its four-byte count and
// the text itself: "A" gives 9 + 1 = 10. The count is the token's single number, and the text is
// kept as raw bytes.
Token expectText(std::string_view text) {
    Token token =
        expectToken(TokenTag::kText, static_cast<uint32_t>(9 + text.size()), {static_cast<uint32_t>(text.size())});
    token.text.assign(text.begin(), text.end());
    return token;
}

// The length stays at 7 for every field: tag, length word, kind byte and a zero byte. The filler
// that follows in the stream is not part of that length, so it goes into the reservation instead,
// and a page-number field takes 7 + 20 = 27 bytes in all.
Token expectField(uint32_t kind, uint32_t reservation) {
    Token token = expectToken(TokenTag::kSpecial, 7, {kind, 0}, TokenForm::kField);
    token.reservation = reservation;
    return token;
}

// Each stop takes five bytes, one for its type and four for its position, after the nine bytes of
// tag, length and count. Three stops give 9 + 5 * 3 = 24. The size is read before the vector is
// moved from, so these two statements must keep their order.
Token expectTabStops(std::vector<host::TabStop> stops) {
    Token token = expectToken(TokenTag::kTabStops, static_cast<uint32_t>(9 + 5 * stops.size()),
                              {static_cast<uint32_t>(stops.size())});
    token.tabStops = std::move(stops);
    return token;
}

// The 83 bytes beyond the name are the tag, the length word, the name's closing NUL and 77 bytes
// of values, so the name "12" gives 85. Only the first two of the 23 values vary between objects;
// the others are constants that the decoder checks.
Token expectObject(const std::string& name, uint32_t valueAt10, uint32_t valueAt12) {
    Token token =
        expectToken(TokenTag::kObject, static_cast<uint32_t>(83 + name.size()),
                    {valueAt10, valueAt12, 2, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 180, 0, 180, 0, 0xFF, 0, 0, 0, 0});
    token.objectName = name;
    return token;
}

// Decodes a stream that must be valid. The error starts as a non-empty text, so the check also
// shows that the decoder clears it on success. A failure here does not stop the test, since a
// function that returns a value cannot use ASSERT, so callers check the token count before
// indexing.
std::vector<Token> decodeOrFail(const std::vector<uint8_t>& bytes) {
    std::string error = "not set";
    std::vector<Token> tokens = decodeTokens(bytes, &error);
    EXPECT_EQ(error, "") << renderTokens(bytes);
    return tokens;
}

// One token in three forms: its bytes, the decoded fields and the one-line description. The bytes
// must hold exactly one token, since the tests check for one token per case and match cases to
// tokens by index.
struct CatalogueCase {
    const char* name;
    std::vector<uint8_t> bytes;
    Token expected;
    std::string description;
};

// Negative numbers are held as unsigned words and shown signed, so -360 is cast here but described
// as -360. In a colour word the lowest byte is red, which is why 0x00332211 is described as
// #112233. A font is written as its id less one, so a written 0 is described as id 1. Any case
// added here is also run through the joined-stream test.
std::vector<CatalogueCase> catalogue() {
    const auto bytes = [](ExpectedTokens tokens) { return tokens.bytes(); };
    return {
        {"text", bytes(ExpectedTokens().text("Hi \"x\"\\\r\n")), expectText("Hi \"x\"\\\r\n"),
         R"(TokText 9 bytes "Hi \"x\"\\\r\n")"},
        {"text with other bytes", bytes(ExpectedTokens().text("\x01\x7f\xe9")), expectText("\x01\x7f\xe9"),
         R"(TokText 3 bytes "\x01\x7f\xe9")"},
        {"one text byte", bytes(ExpectedTokens().text(".")), expectText("."), R"(TokText 1 byte ".")"},
        {"para indents", bytes(ExpectedTokens().paraIndents(720, -360, 0, 3)),
         expectToken(TokenTag::kParaIndents, 18, {720, static_cast<uint32_t>(-360), 0, 3}),
         "TokParaIndents 720 -360 0, alignment 3"},
        {"three tab stops", bytes(ExpectedTokens().tabStops({{0, 720}, {1, 1440}, {3, 0x10000}})),
         expectTabStops({{0, 720}, {1, 1440}, {3, 0x10000}}),
         "TokTabStops 3 stops: 720 type 0, 1440 type 1, 65536 type 3"},
        {"no tab stops", bytes(ExpectedTokens().tabStops({})), expectTabStops({}), "TokTabStops 0 stops"},
        {"tab with leader", bytes(ExpectedTokens().tab('.')), expectToken(TokenTag::kTab, 6, {'.'}),
         "TokTab leader '.'"},
        {"tab without leader", bytes(ExpectedTokens().tab()), expectToken(TokenTag::kTab, 6, {0}), "TokTab no leader"},
        {"attribute on", bytes(ExpectedTokens().charAttr(0x8001)), expectToken(TokenTag::kCharAttr, 9, {0x8001}),
         "TokCharAttr attr 0x8001 (bit 1 on)"},
        {"attribute off", bytes(ExpectedTokens().charAttr(8)), expectToken(TokenTag::kCharAttr, 9, {8}),
         "TokCharAttr attr 0x0008 (bit 8 off)"},
        {"para spacing", bytes(ExpectedTokens().paraSpacing(240, -12)),
         expectToken(TokenTag::kParaSpacing, 13, {240, static_cast<uint32_t>(-12)}), "TokParaSpacing 240 -12"},
        {"section open", bytes(ExpectedTokens().sectionOpen(2, 1, 720)),
         expectToken(TokenTag::kSectionFormat, 14, {2, 1, 720}, TokenForm::kSectionOpen),
         "TokSectionFormat open: count 2, flag 1, value 720"},
        {"section close", bytes(ExpectedTokens().sectionClose()),
         expectToken(TokenTag::kSectionFormat, 9, {0}, TokenForm::kSectionClose), "TokSectionFormat close"},
        {"header reference", bytes(ExpectedTokens().reference(0)),
         expectToken(TokenTag::kSpecial, 11, {0, 2, 2}, TokenForm::kReference), "TokSpecial reference to the header"},
        {"footer reference", bytes(ExpectedTokens().reference(1)),
         expectToken(TokenTag::kSpecial, 11, {1, 2, 2}, TokenForm::kReference), "TokSpecial reference to the footer"},
        {"page-number field", bytes(ExpectedTokens().pageNumberField()), expectField(3, 20),
         "TokSpecial field page-number, 20 filler bytes"},
        {"date field", bytes(ExpectedTokens().dateField()), expectField(5, 80),
         "TokSpecial field date, 80 filler bytes"},
        {"page break", bytes(ExpectedTokens().pageBreak()), expectToken(TokenTag::kPageBreak, 5, {}), "TokPageBreak"},
        {"para end", bytes(ExpectedTokens().paraEnd()), expectToken(TokenTag::kParaEnd, 5, {}), "TokParaEnd"},
        {"line break", bytes(ExpectedTokens().lineBreak()), expectToken(TokenTag::kLineBreak, 5, {}), "TokLineBreak"},
        {"font", bytes(ExpectedTokens().font(0, 10)), expectToken(TokenTag::kFont, 13, {0, 10}),
         "TokFont font id 1 (written 0), 10 pt"},
        {"page layout", bytes(ExpectedTokens().pageLayout({1, 2, 3, 4, 5, 65535}, 1, 2)),
         expectToken(TokenTag::kPageLayout, 38, {2, 1, 2, 3, 4, 5, 65535, 1, 2}),
         "TokPageLayout page 1 x 2, margins left 3 top 4 right 5 bottom 65535 (twips), header string, footer range"},
        {"page layout without header or footer", bytes(ExpectedTokens().pageLayout()),
         expectToken(TokenTag::kPageLayout, 38, {2, 0, 0, 0, 0, 0, 0, kNone, kNone}),
         "TokPageLayout page 0 x 0, margins left 0 top 0 right 0 bottom 0 (twips), header none, footer none"},
        {"para flag", bytes(ExpectedTokens().paraFlag(2)), expectToken(TokenTag::kParaFlag, 6, {2}), "TokParaFlag 2"},
        {"colour", bytes(ExpectedTokens().color(0x00332211)),
         expectToken(TokenTag::kColor, 10, {0, 0x00332211}, TokenForm::kColorSet), "TokColor #112233 (0x00332211)"},
        {"colour reset", bytes(ExpectedTokens().colorReset()),
         expectToken(TokenTag::kColor, 6, {2}, TokenForm::kColorReset), "TokColor reset"},
        {"object 12", bytes(ExpectedTokens().object(12, 3, 0xFFFF)), expectObject("12", 3, 0xFFFF),
         "TokObject \"12\", record values 3 and 65535"},
        {"object 0", bytes(ExpectedTokens().object(0, 0, 0)), expectObject("0", 0, 0),
         "TokObject \"0\", record values 0 and 0"},
        {"text encoding", bytes(ExpectedTokens().textEncoding()), expectToken(TokenTag::kTextEncoding, 9, {51}),
         "TokTextEncoding 51 (two-byte text)"},
    };
}

TEST(TokenCatalogue, EveryTokenDecodesToItsFieldsAndDescription) {
    for (const CatalogueCase& c : catalogue()) {
        SCOPED_TRACE(c.name);
        const std::vector<Token> tokens = decodeOrFail(c.bytes);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0], c.expected);
        // The total includes a field's filler, so it is 27 for the page-number field although its
        // length says 7. For tokens without filler, total and length are the same.
        EXPECT_EQ(tokens[0].totalBytes(), c.bytes.size());
        EXPECT_EQ(describeToken(tokens[0], false), c.description);
    }
}

TEST(TokenCatalogue, WholeCatalogueInOneStreamKeepsEveryOffset) {
    std::vector<uint8_t> stream;
    std::vector<size_t> offsets;
    for (const CatalogueCase& c : catalogue()) {
        // The size before the append is where this token will start, so it has to be taken first.
        offsets.push_back(stream.size());
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    }
    const std::vector<Token> tokens = decodeOrFail(stream);
    // The table is built afresh on each call with the same contents, so index i here names the
    // same case whose bytes were appended above.
    const std::vector<CatalogueCase> cases = catalogue();
    ASSERT_EQ(tokens.size(), cases.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The expected tokens were never given an offset, yet they compare equal at any place in
        // the stream. The offset therefore needs the check of its own that follows.
        EXPECT_EQ(tokens[i], cases[i].expected);
        EXPECT_EQ(tokens[i].offset, offsets[i]);
    }
}

TEST(TokenCatalogue, BaseOffsetShiftsTokenOffsetsAndErrors) {
    std::vector<uint8_t> stream = ExpectedTokens().paraEnd().lineBreak().bytes();
    std::string error;
    // The third argument is the stream position of the first byte. Both tokens take five bytes, so
    // the second starts at 1000 + 5 = 1005.
    const std::vector<Token> tokens = decodeTokens(stream, &error, 1000);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].offset, 1005u);
    // A lone 13 is the tag of a paragraph end without its length word. It sits after ten good
    // bytes, so the error names byte 1000 + 10.
    stream.push_back(13);
    decodeTokens(stream, &error, 1000);
    EXPECT_EQ(error, "byte 1010: a token takes at least 5 bytes, 1 left");
}

// The layouts' own examples, written out byte by byte.
TEST(TokenFraming, PageNumberFieldFillerIsSkippedAndTheNextTagFollows) {
    // Tag 10, then the length 7 with its low byte first, then kind 3 and a zero byte. The length
    // ends here, before the filler.
    std::vector<uint8_t> stream = {10, 7, 0, 0, 0, 3, 0};
    // Twenty bytes of 0x0B lie beyond the stated length. A decoder that moved on by the length
    // alone would take the first of them for a tag, and 0x0B is an unknown one.
    stream.insert(stream.end(), 20, 0x0B);
    stream.insert(stream.end(), {0, 10, 0, 0, 0, 1, 0, 0, 0, 'A'});
    const std::vector<Token> tokens = decodeOrFail(stream);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], expectField(3, 20));
    EXPECT_EQ(tokens[0].totalBytes(), 27u);
    EXPECT_EQ(tokens[1].offset, 27u);
    EXPECT_EQ(tokens[1], expectText("A"));
}

TEST(TokenFraming, DateFieldTakesEightySevenBytes) {
    const std::vector<Token> tokens = decodeOrFail(ExpectedTokens().dateField().paraEnd().bytes());
    ASSERT_EQ(tokens.size(), 2u);
    // The date field has 7 bytes of its own and 80 of filler, so the paragraph end starts at 87.
    EXPECT_EQ(tokens[1].offset, 87u);
    EXPECT_EQ(tokens[1].tag, TokenTag::kParaEnd);
}

TEST(TokenFraming, ThreeTabStopsMakeTwentyFourBytes) {
    // clang-format off
    const std::vector<uint8_t> stream = {2, 24, 0, 0, 0, 3, 0, 0, 0,  //
                                         1, 0xD0, 0x02, 0, 0,          // type 1 at 720
                                         0, 0xA0, 0x05, 0, 0,          // type 0 at 1440
                                         2, 0x70, 0x08, 0, 0};         // type 2 at 2160
    // clang-format on
    const std::vector<Token> tokens = decodeOrFail(stream);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].length, 24u);
    // Each stop is stored as type, then position with its low byte first: 0xD0, 0x02 is 0x02D0, or
    // 720. The stops keep the order of the stream.
    EXPECT_EQ(tokens[0].tabStops, (std::vector<host::TabStop>{{1, 720}, {0, 1440}, {2, 2160}}));
}

TEST(TokenFraming, ObjectTwelveIsEightyFiveBytesNamedTwelve) {
    const std::vector<uint8_t> stream = ExpectedTokens().object(12, 7, 9).bytes();
    ASSERT_EQ(stream.size(), 85u);
    // The name starts at byte 5, straight after the tag and the length word, and its NUL at byte 7
    // puts the first value at byte 8.
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 5, stream.begin() + 8), (std::vector<uint8_t>{'1', '2', 0}));
    const std::vector<Token> tokens = decodeOrFail(stream);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].length, 85u);
    EXPECT_EQ(tokens[0].objectName, "12");
    EXPECT_EQ(tokens[0].numbers.size(), 23u);
}

TEST(TokenFraming, PureRedCarriesTheColourWordFF) {
    const std::vector<uint8_t> stream = {19, 10, 0, 0, 0, 0, 0xFF, 0, 0, 0};
    const std::vector<Token> tokens = decodeOrFail(stream);
    ASSERT_EQ(tokens.size(), 1u);
    // The first number is the form byte, 0 for a colour that is set, and the second is the colour
    // word. Red is its low byte, so the bytes 0xFF, 0, 0, 0 read as 0x000000FF.
    EXPECT_EQ(tokens[0].numbers[1], 0x000000FFu);
    EXPECT_EQ(describeToken(tokens[0], false), "TokColor #FF0000 (0x000000FF)");
}

// Works on a copy, so one base stream can serve many cases. The checked access throws on a
// position past the end, which stops a mistaken case from writing outside the vector.
std::vector<uint8_t> withByte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// Erased rather than resized: a resize could grow the vector, and the compiler warns of that path.
std::vector<uint8_t> withoutLast(std::vector<uint8_t> bytes, size_t count) {
    // The count is limited to the size, so asking for more bytes than there are gives an empty
    // vector.
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(std::min(count, bytes.size())), bytes.end());
    return bytes;
}

std::vector<uint8_t> appended(std::vector<uint8_t> bytes, std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return bytes;
}

// A stream with one fault, the exact message it must give, and the number of whole tokens that
// come before the fault. Those earlier tokens are still returned along with the error.
struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
    size_t tokensBefore;
};

// Each stream starts from valid bytes or a short literal and is wrong in one place. The messages
// are compared whole, so a change to the decoder's wording or to the order of its checks shows up
// here.
std::vector<MalformedCase> malformedStreams() {
    const std::vector<uint8_t> paraEnd = ExpectedTokens().paraEnd().bytes();
    // Twelve bytes, with the count word starting at byte 5. Cutting one byte leaves length 12
    // against 11 bytes, while changing byte 5 to 4 makes the count disagree with the 3 bytes held.
    const std::vector<uint8_t> text = ExpectedTokens().text("abc").bytes();
    // The digits "12" are bytes 5 and 6, the NUL is byte 7 and the values start at byte 8. The
    // case that changes byte 8 + 4 * 4 = 24 hits the fifth value, which must be 100.
    const std::vector<uint8_t> object = ExpectedTokens().object(12, 0, 0).bytes();
    const std::vector<uint8_t> date = ExpectedTokens().dateField().bytes();
    // Puts a valid token in front, so the case also shows that offsets count from the start of the
    // stream. With five bytes ahead, the changed date filler byte at 7 + 40 = 47 is reported as
    // byte 52.
    const auto after = [&](const std::vector<uint8_t>& first, std::vector<uint8_t> second) {
        std::vector<uint8_t> stream = first;
        stream.insert(stream.end(), second.begin(), second.end());
        return stream;
    };
    // Where a length byte is raised by one, a zero byte is also appended. Without it the token
    // would run past the end, and that error would hide the one under test: 15 bytes for one tab
    // stop must fail on 9 + 5 * 1, and 86 for an object on its two-digit name.
    return {
        {"three bytes", {13, 5, 0}, "byte 0: a token takes at least 5 bytes, 3 left", 0},
        {"stray bytes after a token", appended(paraEnd, {13, 5}), "byte 5: a token takes at least 5 bytes, 2 left", 1},
        {"length zero", {13, 0, 0, 0, 0}, "byte 0: TokParaEnd length 0, less than its tag and length word", 0},
        {"length four", {13, 4, 0, 0, 0}, "byte 0: TokParaEnd length 4, less than its tag and length word", 0},
        {"length past the end", withoutLast(text, 1), "byte 0: TokText length 12 runs past the end, 11 bytes left", 0},
        {"huge length",
         {0, 0xFF, 0xFF, 0xFF, 0xFF},
         "byte 0: TokText length 4294967295 runs past the end, 5 bytes left",
         0},
        {"fixed token too long", {13, 6, 0, 0, 0, 0}, "byte 0: TokParaEnd length 6, expected 5", 0},
        {"colour of neither length", {19, 7, 0, 0, 0, 0, 0}, "byte 0: TokColor length 7, expected 10 or 6", 0},
        {"colour set with the reset byte", withByte(ExpectedTokens().color(1).bytes(), 5, 2),
         "byte 0: TokColor form byte is 2, expected 0", 0},
        {"text count disagrees", withByte(text, 5, 4), "byte 0: TokText counts 4 text bytes, its length 12 holds 3", 0},
        {"text shorter than its count word",
         {0, 8, 0, 0, 0, 0, 0, 0},
         "byte 0: TokText length 8, less than the 9 bytes of its count",
         0},
        {"tab stops of a broken length", appended(withByte(ExpectedTokens().tabStops({{0, 1}}).bytes(), 1, 15), {0}),
         "byte 0: TokTabStops counts 1 stops, its length 15 is not 9 plus 5 bytes for each", 0},
        {"tab stops count disagrees", withByte(ExpectedTokens().tabStops({{0, 1}}).bytes(), 5, 2),
         "byte 0: TokTabStops counts 2 stops, its length 14 is not 9 plus 5 bytes for each", 0},
        {"field kind unknown", withByte(ExpectedTokens().pageNumberField().bytes(), 5, 4),
         "byte 0: TokSpecial field kind is 4, expected one of 3, 5", 0},
        {"page-number filler cut short", withoutLast(ExpectedTokens().pageNumberField().bytes(), 1),
         "byte 0: page-number field: its 20 filler bytes run past the end, 19 bytes left", 0},
        {"date filler with a wrong byte", after(paraEnd, withByte(date, 7 + 40, 0x0C)),
         "byte 5: date field: filler byte at 52 is 0x0C, expected 0x0B", 1},
        {"reference to neither", withByte(ExpectedTokens().reference(0).bytes(), 5, 2),
         "byte 0: TokSpecial header or footer is 2, expected one of 0, 1", 0},
        {"object name without NUL",
         {20, 10, 0, 0, 0, '1', '2', '3', '4', '5'},
         "byte 0: TokObject name has no NUL within its length 10",
         0},
        {"object name with a leading zero", withByte(object, 5, '0'),
         "byte 0: TokObject name \"02\" is not an index in decimal", 0},
        {"object name not decimal", withByte(object, 6, 'a'),
         "byte 0: TokObject name \"1a\" is not an index in decimal", 0},
        {"object name empty", withByte(object, 5, 0), "byte 0: TokObject name \"\" is not an index in decimal", 0},
        {"object constant changed", withByte(object, 8 + 4 * 4, 99), "byte 0: TokObject value 6 is 99, expected 100",
         0},
        {"object longer than its name allows", appended(withByte(object, 1, 86), {0}),
         "byte 0: TokObject length 86, expected 85 for a name of 2 digits", 0},
        {"attribute code unknown", withByte(ExpectedTokens().charAttr(0x8001).bytes(), 5, 3),
         "byte 0: TokCharAttr attribute code is 0x8003, expected one of 0x8001, 1, 0x8002, 2, 0x8004, 4, 0x8008, 8", 0},
        {"page layout header kind unknown", withByte(ExpectedTokens().pageLayout({}, 1, 1).bytes(), 30, 3),
         "byte 0: TokPageLayout header kind is 3, expected one of 0xFFFFFFFF, 1, 2", 0},
        {"page layout leading byte", withByte(ExpectedTokens().pageLayout().bytes(), 5, 1),
         "byte 0: TokPageLayout leading byte is 1, expected 2", 0},
        {"text encoding other than 51", after(paraEnd, withByte(ExpectedTokens().textEncoding().bytes(), 5, 52)),
         "byte 5: TokTextEncoding encoding is 52, expected 51", 1},
        {"section flag", withByte(ExpectedTokens().sectionOpen(1, 1, 1).bytes(), 9, 2),
         "byte 0: TokSectionFormat flag is 2, expected one of 0, 1", 0},
        {"tab leader", withByte(ExpectedTokens().tab().bytes(), 5, '*'),
         "byte 0: TokTab leader is 42, expected one of 0, 46, 45, 95, 61", 0},
        {"para flag", withByte(ExpectedTokens().paraFlag(0).bytes(), 5, 1),
         "byte 0: TokParaFlag flag is 1, expected one of 0, 2", 0},
    };
}

TEST(TokenErrors, MalformedStreamsNameTheByteAndTheProblem) {
    for (const MalformedCase& c : malformedStreams()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<Token> tokens = decodeTokens(c.bytes, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(tokens.size(), c.tokensBefore);
    }
}

TEST(TokenErrors, TagsThatAreNeverWrittenAreUnknown) {
    for (const uint8_t tag : {6, 8, 9, 11, 17, 21, 22, 23, 24, 25, 26, 28, 255}) {
        SCOPED_TRACE(static_cast<int>(tag));
        // The unknown tag gets a correct length of 5 and all its bytes, so nothing but the tag can
        // be at fault. The paragraph end before it must still be decoded, and it puts the error at
        // byte 5.
        const std::vector<uint8_t> stream = appended(ExpectedTokens().paraEnd().bytes(), {tag, 5, 0, 0, 0});
        std::string error;
        EXPECT_EQ(decodeTokens(stream, &error).size(), 1u);
        EXPECT_EQ(error, "byte 5: unknown tag " + std::to_string(tag));
    }
}

// Tokens of every framing: fixed, counted, named, and fields with their filler.
std::vector<uint8_t> everyFraming() {
    // The tokens take 9, 38, 12, 27, 14, 84, 87 and 5 bytes, 276 in all. The tests that cut this
    // stream run once for each cut, so a longer stream here multiplies their work.
    return ExpectedTokens()
        .textEncoding()
        .pageLayout()
        .text("abc")
        .pageNumberField()
        .tabStops({{0, 720}})
        .object(7, 1, 2)
        .dateField()
        .paraEnd()
        .bytes();
}

TEST(TokenErrors, EveryCutOfAValidStreamFailsCleanlyOrEndsOnABoundary) {
    const std::vector<uint8_t> stream = everyFraming();
    std::vector<size_t> boundaries;
    // A boundary is where a token ends with its filler counted. The page-number field runs from
    // byte 59 to 86, so a cut at 70 is past its stated length and still has to fail.
    for (const Token& token : decodeOrFail(stream)) boundaries.push_back(token.offset + token.totalBytes());
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string error;
        const std::vector<Token> tokens = decodeTokens(std::span(stream).first(cut), &error);
        // An empty stream is valid, so a cut at 0 counts as a boundary although no token ends
        // there.
        const bool onBoundary = cut == 0 || std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        // Checks both directions: a cut between tokens gives no error, and a cut inside one must
        // give an error.
        EXPECT_EQ(error.empty(), onBoundary) << error;
        const size_t decodedEnd = tokens.empty() ? 0 : tokens.back().offset + tokens.back().totalBytes();
        EXPECT_LE(decodedEnd, cut);
    }
}

// Damage anywhere in a stream (a length, a tag, a count, a filler byte) is reported or decoded,
// never read past: every byte changed to values that matter for framing.
TEST(TokenErrors, EveryDamagedByteStaysInsideTheStream) {
    const std::vector<uint8_t> stream =
        ExpectedTokens().text("ab").tabStops({{1, 2}}).pageNumberField().object(3, 4, 5).color(6).dateField().bytes();
    for (size_t at = 0; at < stream.size(); ++at) {
        // Zero and one are shorter than any token's length, 5 is the shortest length allowed, 0x0A
        // is also the tag of a field or reference, and the last two make lengths and counts too
        // large. Each value is tried in each position, whatever that byte means there.
        for (const uint8_t value : {0x00, 0x01, 0x05, 0x0A, 0x7F, 0xFF}) {
            std::vector<uint8_t> damaged = withByte(stream, at, value);
            std::string error;
            const std::vector<Token> tokens = decodeTokens(damaged, &error);
            const size_t decodedEnd = tokens.empty() ? 0 : tokens.back().offset + tokens.back().totalBytes();
            EXPECT_LE(decodedEnd, damaged.size());
            // Damage can still leave a valid stream, for instance when it changes a letter of the
            // text. Then the tokens must cover it to its last byte; with an error they may stop
            // earlier, but not beyond the end.
            if (error.empty()) {
                EXPECT_EQ(decodedEnd, damaged.size()) << "at " << at << " value " << int{value};
            }
        }
    }
}

// A stream fed in pieces, as its fills come, decodes to what the pieces joined decode to: the
// same tokens at the same offsets and the same error, wherever the pieces end (a token the end
// of a piece cuts waits for the next).
TEST(TokenStreamDecoderTest, EveryWayOfCuttingAStreamInThreeDecodesAsTheWholeStream) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {{"valid", everyFraming()}};
    // The damaged streams are included so that the wording and position of an error are also shown
    // not to depend on where the pieces end.
    for (const MalformedCase& c : malformedStreams()) streams.emplace_back(c.name, c.bytes);
    for (const auto& [name, stream] : streams) {
        SCOPED_TRACE(name);
        std::string wholeError;
        const std::vector<Token> whole = decodeTokens(stream, &wholeError);
        // Both cuts run from 0 to the full size, so any of the three pieces may be empty, and
        // feeding an empty piece must change nothing.
        for (size_t first = 0; first <= stream.size(); ++first) {
            // The second cut moves by one byte up to 12 bytes past the first, then by seven. With
            // the first cut at 0 it takes 0 to 12, then 19, 26 and so on. The close cuts give
            // middle pieces that end inside a token's tag, length word or count.
            for (size_t second = first; second <= stream.size(); second += (second < first + 12 ? 1 : 7)) {
                std::vector<Token> pieces;
                std::vector<size_t> offsets;
                host::TokenStreamDecoder decoder([&](const Token& token) {
                    pieces.push_back(token);
                    offsets.push_back(token.offset);
                });
                const std::span<const uint8_t> bytes(stream);
                // The chain stops at the first feed that fails, so later pieces are not offered
                // after a fault.
                const bool fed = decoder.feed(bytes.first(first)) && decoder.feed(bytes.subspan(first, second - first)) &&
                                 decoder.feed(bytes.subspan(second));
                // Called even after a failed feed. An unfinished token at the end is not a fault
                // while more bytes may come, so a stream such as 13, 5, 0 can only be refused
                // here.
                const bool finished = decoder.finish();
                ASSERT_EQ(fed && finished, wholeError.empty()) << "cut at " << first << " and " << second;
                EXPECT_EQ(decoder.problem(), wholeError) << "cut at " << first << " and " << second;
                // This holds for damaged streams too: the tokens before the fault must have been
                // handed on, and no others.
                ASSERT_EQ(pieces, whole) << "cut at " << first << " and " << second;
                for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(offsets[i], whole[i].offset);
            }
        }
    }
}

TEST(TokenStreamDecoderTest, NothingIsHandedOnAfterTheFirstFault) {
    const std::vector<uint8_t> broken = {13, 4, 0, 0, 0};
    const std::vector<uint8_t> more = ExpectedTokens().paraEnd().text("x").bytes();
    size_t handedOn = 0;
    host::TokenStreamDecoder decoder([&](const Token&) { ++handedOn; });
    EXPECT_TRUE(decoder.feed(more));
    EXPECT_FALSE(decoder.feed(broken));
    // These bytes are valid and were accepted the first time. They are refused now because a fault
    // is final for the decoder, and finish reports failure as well.
    EXPECT_FALSE(decoder.feed(more));
    EXPECT_FALSE(decoder.finish());
    EXPECT_EQ(handedOn, 2u);
    // The two good tokens take 5 + 10 bytes, so the broken one starts at 15. The message is still
    // that of the first fault after the further calls.
    EXPECT_EQ(decoder.problem(), "byte 15: TokParaEnd length 4, less than its tag and length word");
}

TEST(TokenTextMerge, AdjacentTextJoinsAndOtherTokensSplitIt) {
    const auto split =
        decodeOrFail(ExpectedTokens().text("ab").text("c").paraEnd().text("d").text("e").text("f").bytes());
    const auto whole = decodeOrFail(ExpectedTokens().text("abc").paraEnd().text("def").bytes());
    const std::vector<Token> merged = host::mergeAdjacentTextTokens(split);
    EXPECT_EQ(merged, whole);
    ASSERT_EQ(merged.size(), 3u);
    // A joined token keeps the offset of its first part in the stream it came from, here 11 + 10 +
    // 5 = 26. In the stream written whole the same text starts at 17, which the comparison above
    // does not see.
    EXPECT_EQ(merged[2].offset, split[3].offset);
    // Length and count are worked out anew for the joined text: 9 + 3 = 12 bytes, with a count of
    // 3. Adding up the lengths of the parts would give 30.
    EXPECT_EQ(merged[2].length, 12u);
    EXPECT_EQ(merged[2].numbers, std::vector<uint32_t>{3});
}

TEST(TokenTextMerge, FieldsAndTwoByteTextStayApart) {
    const auto tokens = decodeOrFail(ExpectedTokens().text16(u"a").text16(u"b").pageNumberField().text("c").bytes());
    const std::vector<Token> merged = host::mergeAdjacentTextTokens(tokens);
    // The two two-byte texts are adjacent and become one token. The field stands between them and
    // the last text, so three tokens remain.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].text, (std::vector<uint8_t>{'a', 0, 'b', 0}));
    EXPECT_EQ(merged[1].form, TokenForm::kField);
}

// Bytes and the text they are shown as; the flag chooses between reading single bytes and reading
// two-byte units.
struct EscapeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool twoByte;
    std::string shown;
};

TEST(TokenTextEscape, TextIsShownPrintableAndUnambiguous) {
    // Two-byte units have their low byte first, so 0x2D, 0x4E is U+4E2D. A pair such as D83D DE00
    // joins into one character, while half a pair is escaped by its number. Units are read whole:
    // 0x09, 0x01 is the letter U+0109 and not a tab. An odd last byte is no unit, so it is shown
    // in hex even when it would be printable.
    const std::vector<EscapeCase> cases = {
        {"printable ASCII", {'a', ' ', '~'}, false, "a ~"},
        {"named escapes", {'\n', '\r', '\t', '\\', '"'}, false, R"(\n\r\t\\\")"},
        {"other bytes", {0x00, 0x0B, 0x7F, 0xE9}, false, R"(\x00\x0b\x7f\xe9)"},
        {"two-byte ASCII and named escapes", {'A', 0, '\r', 0, '"', 0}, true, R"(A\r\")"},
        {"two-byte Latin and CJK", {0xE9, 0x00, 0x2D, 0x4E}, true, "\xC3\xA9\xE4\xB8\xAD"},
        {"two-byte surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, true, "\xF0\x9F\x98\x80"},
        {"two-byte controls", {0x01, 0x00, 0x85, 0x00, 0x0B, 0x00}, true, R"(\u{0001}\u{0085}\u{000B})"},
        {"two-byte lone surrogates", {0x00, 0xD8, 'x', 0, 0x00, 0xDC}, true, R"(\u{D800}x\u{DC00})"},
        {"two-byte noncharacter", {0xFE, 0xFF}, true, R"(\u{FFFE})"},
        {"two-byte odd last byte", {'a', 0, 0x41}, true, R"(a\x41)"},
        {"tab byte 09 high byte 01 is a letter", {0x09, 0x01}, true, "\xC4\x89"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::escapeText(c.bytes, c.twoByte), c.shown);
    }
}

TEST(TokenTextEscape, TwoByteTextIsDescribedAsUtf8) {
    const auto tokens = decodeOrFail(ExpectedTokens().text16(u"Caf\u00e9\r").bytes());
    ASSERT_EQ(tokens.size(), 1u);
    // The description counts bytes, not characters: five units make 10 bytes. The same token read
    // as single bytes, below, shows each zero high byte as an escape, so the caller has to say
    // which kind of text the stream holds.
    EXPECT_EQ(describeToken(tokens[0], true), "TokText 10 bytes \"Caf\xC3\xA9\\r\"");
    EXPECT_EQ(describeToken(tokens[0], false), R"(TokText 10 bytes "C\x00a\x00f\x00\xe9\x00\r\x00")");
}
}  // namespace
}  // namespace tarn::testing
