// SPDX-License-Identifier: MIT
// The RTF writer over token streams written by hand: the file's tables and page, text in the
// code page and as Unicode escapes, paragraph and character formats, tab stops with their
// leaders, breaks, fields, the header and footer, and objects as pictures or placeholders.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "convert/rtf_writer.h"
#include "host/text_decoding.h"
#include "tests/support/converter_test_support.h"
#include "testkit/expected_tokens.h"
#include "testkit/format_documents.h"

namespace tarn::testing {
namespace {

// Turns a hand-written token stream into a whole RTF file. The faces are the document's registered
// fonts, in index order. With notes left null a test takes no messages about objects; the object
// tests pass a vector to read them.
std::string rtfOf(const ExpectedTokens& tokens, const std::vector<std::string>& faces = {},
                  const convert::RtfOptions& options = {}, std::vector<std::string>* notes = nullptr) {
    std::ostringstream out;
    convert::writeRtf(out, contentFromTokens(tokens.bytes(), faces), options, notes);
    return out.str();
}

// The main text's paragraphs: what follows "\sectd\n" up to the file's closing brace.
std::string bodyOf(const std::string& rtf) {
    // The marker is seven characters, the line feed included, and the two taken off the end are
    // the closing brace and its line feed. A header or footer group would stand after the same
    // marker, so the result is the main text alone only for documents without them.
    const size_t start = rtf.find("\\sectd\n");
    // The whole file goes into the returned text, so a comparison that fails for want of a body
    // prints what was written instead.
    if (start == std::string::npos || !rtf.ends_with("}\n")) return "no body in:\n" + rtf;
    return rtf.substr(start + 7, rtf.size() - start - 7 - 2);
}

// One stream and the exact body it must give. Each expected paragraph starts with \pard\plain,
// which clears what the paragraph before had set, then its own properties and a space; each run of
// characters then starts with \plain and states its whole format anew.
struct BodyCase {
    const char* name;
    ExpectedTokens tokens;
    std::string expected;
};

void expectBodies(const std::vector<BodyCase>& cases, const std::vector<std::string>& faces = {}) {
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bodyOf(rtfOf(c.tokens, faces)), c.expected);
    }
}

// Calls appendRtfText directly, without tables or paragraphs around the text, and then sends
// two-byte text through the full writer to show that both ways escape alike.
TEST(RtfWriterTest, TextInTheCodePageAndAsUnicodeEscapes) {
    struct Case {
        const char* name;
        std::u32string text;
        std::string expected;
    };
    const Case cases[] = {
        {"ASCII as it is", U"Plain text, 100% (ok).", "Plain text, 100% (ok)."},
        {"RTF's own characters escaped", U"a\\b{c}d", "a\\\\b\\{c\\}d"},
        {"a tab and line ends", U"a\tb\nc", "a\\tab b\\line c"},
        {"the code page's upper half, Latin-1 and 0x80 to 0x9F", U"caf\u00e9 \u20ac \u201cq\u201d \u00ff",
         "caf\\'e9 \\'80 \\'93q\\'94 \\'ff"},
        {"outside the code page: the number, a space, the fallback", U"\u4e2d\u0100", "\\u20013 ?\\u256 ?"},
        {"above U+7FFF the number is negative", U"\uFFFD\uAC00", "\\u-3 ?\\u-21504 ?"},
        {"above U+FFFF a surrogate pair", U"\U0001D11E", "\\u-10188 ?\\u-8930 ?"},
        {"controls, noncharacters and lone surrogates dropped",
         std::u32string(U"a\u0001b\u007Fc\u0081d\uFFFEe") + char32_t(0xD800) + U"f", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The function appends and does not clear, so each case starts with an empty string.
        convert::appendRtfText(out, c.text);
        EXPECT_EQ(out, c.expected);
    }
    // Two-byte text from the stream comes the same way.
    expectBodies({{"two-byte text", ExpectedTokens().textEncoding().text16(u"\u00e9\u4e2d{").paraEnd(),
                   "\\pard\\plain \\plain \\'e9\\u20013 ?\\{\\par\n"}});
}

// UTF-8 text is looked through eight bytes at a time: a character that is escaped, dropped or
// more than one byte is found at every place of a stretch longer than a word, next to another or
// alone, and comes out as the one-character-at-a-time version writes it.
TEST(RtfWriterTest, EveryCharacterThatNeedsALookIsFoundWhereverItStands) {
    // The last one, '|' (0x7C), needs no escape but lies between '{' (0x7B) and '}' (0x7D), so a
    // test on whole words that takes in a neighbour's value would show here.
    const std::u32string characters[] = {U"\\", U"{", U"}", U"\t", U"\n", U"\u0001", U"\u007F",
                                         U"\u00e9", U"\u4e2d", U"\U0001D11E", U"|"};
    for (const std::u32string& c : characters)
        for (size_t at = 1; at < 20; ++at)
            for (size_t count : {1, 2, 9}) {
                // Positions 1 to 19 in 24 letters put the character at every offset within an
                // eight-byte word and leave at least five letters after it. Inserting again at the
                // same place makes a run of 1, 2 or 9, and nine is longer than a word.
                std::u32string text(24, U'a');
                for (size_t k = 0; k < count; ++k) text.insert(at, c);
                SCOPED_TRACE(std::to_string(static_cast<uint32_t>(c[0])) + " at " + std::to_string(at) + ", " +
                             std::to_string(count));
                std::string utf8, expected, written;
                for (char32_t unit : text) host::appendUtf8(utf8, unit);
                convert::appendRtfText(expected, text);
                // The string_view picks the overload for UTF-8, while the line above it calls the
                // one for code points, whose output is the reference here.
                convert::appendRtfText(written, std::string_view(utf8));
                EXPECT_EQ(written, expected);
            }
}

// Three colours over four runs and three faces, one with RTF's own characters in its name and one
// empty, which takes the default face's name. The last check gives a page 100 wide with side
// margins of 9000 each, which leaves no room for text, so no paper size may appear.
TEST(RtfWriterTest, TheFileTablesAndPage) {
    const std::string rtf = rtfOf(ExpectedTokens()
                                      .pageLayout({12240, 15840, 1700, 1440, 1800, 1400})
                                      .color(0x0000FF)
                                      .text("a")
                                      .color(0x00FF00)
                                      .text("b")
                                      .color(0x0000FF)
                                      .text("c")
                                      .color(0)
                                      .text("d"),
                                  {"Arial", "Odd; {name}", ""});
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n", 0), 0u) << rtf;
    // Font 0 is the default face; the document's faces follow, a semicolon dropped from a name.
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset0 Arial;}"
                       "{\\f2\\fnil\\fcharset0 Odd \\{name\\};}{\\f3\\fnil\\fcharset0 Times New Roman;}}\n"),
              std::string::npos)
        << rtf;
    // Each colour once, in the order of first use; black is the default colour.
    EXPECT_NE(rtf.find("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\n"), std::string::npos) << rtf;
    // The layout's numbers come as width, height, left, top, right, bottom, but RTF is given left,
    // right, top, bottom. All four margins differ here, so two that changed places would fail the
    // check.
    EXPECT_NE(rtf.find("\\paperw12240\\paperh15840\\margl1700\\margr1800\\margt1440\\margb1400\n\\sectd\n"),
              std::string::npos)
        << rtf;
    // \cf counts the colour table's entries from 1, so the third run returns to \cf1 instead of
    // adding an entry. Black needs no \cf because \plain has already gone back to the default. The
    // stream has no paragraph end, yet the last paragraph is closed with \par.
    EXPECT_EQ(bodyOf(rtf), "\\pard\\plain \\plain\\cf1 a\\plain\\cf2 b\\plain\\cf1 c\\plain d\\par\n");
    // A page that cannot be one is not stated.
    EXPECT_EQ(rtfOf(ExpectedTokens().pageLayout({100, 100, 9000, 0, 9000, 0}).text("x")).find("\\paperw"),
              std::string::npos);
}

// A registered face's index is moved up by one, since \f0 is the default: font 1 is \f2. Sizes are
// in half points, so 14 becomes \fs28. In an attribute 0x8000 means on, and the low bits are 1
// bold, 2 italic, 4 strikethrough and 8 underline. Several changes between two texts give one new
// run, or none when the format ends as it was.
TEST(RtfWriterTest, CharacterFormats) {
    expectBodies(
        {
            {"face and size", ExpectedTokens().font(1, 14).text("a"), "\\pard\\plain \\plain\\f2\\fs28 a\\par\n"},
            {"a font the document did not register is the default",
             ExpectedTokens().font(0xFFFFFFFF, 9).text("a"), "\\pard\\plain \\plain\\fs18 a\\par\n"},
            {"attributes on and off",
             ExpectedTokens().charAttr(0x8001).text("b").charAttr(0x8002).text("i").charAttr(1).charAttr(2)
                 .charAttr(0x8008).text("u").charAttr(8).charAttr(0x8004).text("s"),
             "\\pard\\plain \\plain\\b b\\plain\\b\\i i\\plain\\ul u\\plain\\strike s\\par\n"},
            {"said again in each paragraph",
             ExpectedTokens().charAttr(0x8001).text("a").paraEnd().text("b"),
             "\\pard\\plain \\plain\\b a\\par\n\\pard\\plain \\plain\\b b\\par\n"},
            {"a change that changes nothing says nothing",
             ExpectedTokens().text("a").charAttr(0x8001).charAttr(1).text("b"), "\\pard\\plain \\plain ab\\par\n"},
        },
        {"Arial", "Courier New"});
}

// The indents are left, right and first line, then the alignment: 1 right, 2 centred, 3 justified.
// Stop types are 0 left, 1 right, 2 centred, 3 decimal; of the two stops at 1440 the first given
// stays. A leader belongs to the tab in the token stream but to the stop in RTF, and stops precede
// the text, so a paragraph's opening cannot be settled until its tabs have been seen.
TEST(RtfWriterTest, ParagraphFormatsAndTabStops) {
    expectBodies({
        {"indents, alignment and spacing",
         ExpectedTokens().paraIndents(720, 360, -360, 2).paraSpacing(120, 240).text("a").paraEnd(),
         "\\pard\\plain\\li720\\ri360\\fi-360\\qc\\sb120\\sa240 \\plain a\\par\n"},
        {"right and justified", ExpectedTokens().paraIndents(0, 0, 0, 1).text("r").paraEnd().paraIndents(0, 0, 0, 3).text("j"),
         "\\pard\\plain\\qr \\plain r\\par\n\\pard\\plain\\qj \\plain j\\par\n"},
        {"an unknown alignment is left", ExpectedTokens().paraIndents(0, 0, 0, 9).text("a"), "\\pard\\plain \\plain a\\par\n"},
        // Sorted, empty slots and a second stop at one place dropped; the leader the paragraph's
        // tabs draw goes with every stop.
        {"stops of each type with the tabs' leader",
         ExpectedTokens().tabStops({{3, 5040}, {0, 0}, {0, 1440}, {1, 2880}, {2, 4320}, {1, 1440}})
             .text("a").tab('.').text("b").tab('.').text("c").paraEnd(),
         "\\pard\\plain\\tldot\\tx1440\\tldot\\tqr\\tx2880\\tldot\\tqc\\tx4320\\tldot\\tqdec\\tx5040 "
         "\\plain a\\tab b\\tab c\\par\n"},
        {"each leader", ExpectedTokens().tabStops({{0, 720}}).tab('-').paraEnd().tabStops({{0, 720}}).tab('_').paraEnd()
                            .tabStops({{0, 720}}).tab('=').paraEnd().tabStops({{0, 720}}).tab().paraEnd(),
         "\\pard\\plain\\tlhyph\\tx720 \\plain \\tab \\par\n\\pard\\plain\\tlul\\tx720 \\plain \\tab \\par\n"
         "\\pard\\plain\\tleq\\tx720 \\plain \\tab \\par\n\\pard\\plain\\tx720 \\plain \\tab \\par\n"},
        {"stops hold for their paragraph only, the indents go on",
         ExpectedTokens().paraIndents(360, 0, 0, 0).tabStops({{0, 1440}}).text("a").paraEnd().text("b"),
         "\\pard\\plain\\li360\\tx1440 \\plain a\\par\n\\pard\\plain\\li360 \\plain b\\par\n"},
        {"the format at a paragraph's first content holds for it",
         ExpectedTokens().paraIndents(0, 0, 0, 2).text("a").paraIndents(0, 0, 0, 1).paraEnd(),
         "\\pard\\plain\\qc \\plain a\\par\n"},
        {"an empty paragraph", ExpectedTokens().paraEnd(), "\\pard\\plain \\par\n"},
    });
}

TEST(RtfWriterTest, BreaksAndFields) {
    expectBodies({
        {"a line break", ExpectedTokens().text("a").lineBreak().text("b").paraEnd(), "\\pard\\plain \\plain a\\line b\\par\n"},
        // A page break inside a paragraph ends it there; its text goes on in one of the same
        // format, which starts the page.
        {"a page break inside a paragraph",
         ExpectedTokens().paraIndents(0, 0, 0, 2).text("a").pageBreak().text("b").paraEnd(),
         "\\pard\\plain\\qc \\plain a\\par\n\\pard\\plain\\qc \\page \\plain b\\par\n"},
        {"a page break that starts a paragraph", ExpectedTokens().text("a").paraEnd().pageBreak().text("b").paraEnd(),
         "\\pard\\plain \\plain a\\par\n\\pard\\plain \\page \\plain b\\par\n"},
        {"fields computed by the word processor, the placeholder their result until then",
         ExpectedTokens().pageNumberField().dateField().paraEnd(),
         "\\pard\\plain \\plain {\\field{\\*\\fldinst PAGE }{\\fldrslt [page]}}"
         "{\\field{\\*\\fldinst DATE \\\\@ \"yyyy-MM-dd\" }{\\fldrslt [date]}}\\par\n"},
    });
}

// Both groups stand between \sectd and the first paragraph of the body. The header is centred and
// the body is not, which shows that the header's format does not carry over; the footer has no
// paragraph end of its own and still gets \par.
TEST(RtfWriterTest, TheHeaderAndFooterAreRtfsOwn) {
    // Kept in a named vector because its address is passed on below, and the ExpectedTokens it is
    // built from is gone at the end of this statement.
    const std::vector<uint8_t> header = ExpectedTokens().paraIndents(0, 0, 0, 2).text("Head ").pageNumberField().paraEnd().bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().text("Foot").bytes();
    std::ostringstream out;
    convert::writeRtf(out, contentFromTokens(ExpectedTokens().text("Body").paraEnd().bytes(), {}, &header, &footer), {});
    EXPECT_NE(out.str().find("\\sectd\n{\\header \\pard\\plain\\qc \\plain Head {\\field{\\*\\fldinst PAGE }{\\fldrslt "
                             "[page]}}\\par\n}\n{\\footer \\pard\\plain \\plain Foot\\par\n}\n\\pard\\plain \\plain Body\\par\n}\n"),
              std::string::npos)
        << out.str();
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Of the six objects two are embedded and four become placeholders, each for its own cause. The
// JPEG holds zero bytes, so its string is given its length, 41; without that it would end at the
// first zero, inside the APP0 marker's length.
TEST(RtfWriterTest, ObjectsThatArePicturesAreEmbedded) {
    // A JPEG's markers up to its frame: SOI, an APP0 of 16 bytes, SOF0 with height 3 and width 4.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                           "\xFF\xC0\x00\x11\x08\x00\x03\x00\x04\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9",
                           41);
    std::vector<host::ObjectRead> objects(5);
    objects[0] = {"0", true, false, true, kTinyPng.size(), bytesOf(kTinyPng)};
    objects[1] = {"1", true, false, true, jpeg.size(), bytesOf(jpeg)};
    objects[2] = {"2", true, false, true, 5, bytesOf("BM...")};
    // Has a complete PNG signature, yet its second flag makes it unreadable, so the flags are
    // decided on before the bytes are looked at. The test below embeds the same eight bytes with
    // that flag off.
    objects[3] = {"3", true, true, true, 8, bytesOf(kTinyPng.substr(0, 8))};
    objects[4] = {"4", false, false, false, 0, {}};
    convert::RtfOptions options;
    options.objects = &objects;
    std::vector<std::string> notes;
    ExpectedTokens tokens;
    // One more reference than there are objects, so the last index lies past the end of the list.
    for (uint32_t k = 0; k < 6; ++k) tokens.object(k, 0, 0);
    const std::string body = bodyOf(rtfOf(tokens, {}, options, &notes));
    // The goal sizes are in twips at 15 to a pixel, which is 1440 to the inch at 96 pixels: 2 by 1
    // pixels give 30 by 15.
    EXPECT_NE(body.find("{\\pict\\pngblip\\picw2\\pich1\\picwgoal30\\pichgoal15\n89504e470d0a1a0a0000000d49484452"),
              std::string::npos)
        << body;
    // The first digits are the end of the PNG's IEND chunk, so the picture was written to its last
    // byte and the JPEG follows directly. A JPEG frame states height before width: 3 and 4 there
    // become \picw4\pich3, and the goals 60 and 45.
    EXPECT_NE(body.find("4e44ae426082}{\\pict\\jpegblip\\picw4\\pich3\\picwgoal60\\pichgoal45\nffd8ffe00010"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("ffd9}[object 2][object 3][object 4][object 5]\\par\n"), std::string::npos) << body;
    // One note for each placeholder, in the order the objects stand in the text, and none for the
    // two pictures that were embedded.
    EXPECT_EQ(notes, (std::vector<std::string>{"object 2 is not a PNG or JPEG picture; written as its placeholder",
                                               "object 3 cannot be read; written as its placeholder",
                                               "object 4 cannot be read; written as its placeholder",
                                               "object 5 was not read; written as its placeholder"}));
}

TEST(RtfWriterTest, PicturesAreToldByTheirSignature) {
    using convert::PictureKind;
    // A PNG needs all eight bytes of its signature and a JPEG its first three; one byte fewer, or
    // no bytes at all, is no picture.
    EXPECT_EQ(convert::pictureKindOf(bytesOf(kTinyPng)), PictureKind::kPng);
    EXPECT_EQ(convert::pictureKindOf(bytesOf(kTinyPng.substr(0, 8))), PictureKind::kPng);
    EXPECT_EQ(convert::pictureKindOf(bytesOf(kTinyPng.substr(0, 7))), PictureKind::kNone);
    EXPECT_EQ(convert::pictureKindOf(bytesOf("\xFF\xD8\xFF")), PictureKind::kJpeg);
    EXPECT_EQ(convert::pictureKindOf(bytesOf("\xFF\xD8")), PictureKind::kNone);
    EXPECT_EQ(convert::pictureKindOf({}), PictureKind::kNone);
    // A picture cut short says no size, and none is claimed.
    std::vector<host::ObjectRead> objects = {{"0", true, false, true, 8, bytesOf(kTinyPng.substr(0, 8))}};
    convert::RtfOptions options;
    options.objects = &objects;
    EXPECT_NE(rtfOf(ExpectedTokens().object(0, 0, 0), {}, options).find("{\\pict\\pngblip\n89504e470d0a1a0a}"),
              std::string::npos);
}

// Whether an RTF file's groups close in order and it is 7-bit ASCII: every { and } that is not
// escaped opens or closes a group, and the file is one group.
std::string groupProblem(const std::string& rtf) {
    // Gives an empty string for a sound file and otherwise the first problem found. The depth is
    // the number of groups open after the byte just read.
    int depth = 0;
    for (size_t at = 0; at < rtf.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(rtf[at]);
        if (c >= 0x80) return "byte " + std::to_string(at) + " is not ASCII";
        if (c == '\\') {
            ++at;  // the escaped character, or a control word's first letter
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) return "a } at byte " + std::to_string(at) + " closes no group";
        // Depth 0 is allowed only at the last two bytes, the closing brace and the line feed after
        // it. This also catches a file whose first byte opens no group.
        if (depth == 0 && at + 2 < rtf.size()) return "the file's group ends at byte " + std::to_string(at);
    }
    return depth == 0 ? "" : std::to_string(depth) + " groups not closed";
}

TEST(RtfWriterTest, StreamsDrawnAtRandomGiveOneGroupOfAscii) {
    // The seed is fixed, so each run draws the same streams and a failure can be repeated.
    std::mt19937 random(20261224);
    // n must not be 0. The remainder gives the same number with every standard library, which
    // uniform_int_distribution does not promise.
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    using Add = void (*)(ExpectedTokens&, uint32_t);
    // The texts carry braces, backslashes and a lone surrogate, which would upset the groups if
    // they went out unescaped. Other kinds go past what the document defines: fonts up to 4 with
    // two faces registered, objects with none supplied, and alignments and stop types of 4.
    // Lambdas that capture nothing convert to the plain function pointers the array holds.
    const Add kinds[] = {
        [](ExpectedTokens& t, uint32_t r) { t.text(r % 2 ? "{a}\\b\xE9" : "\\par}}{"); },
        [](ExpectedTokens& t, uint32_t) { t.textEncoding().text16(u"\u4e2d{\\}\U0001D11E\xD800"); },
        [](ExpectedTokens& t, uint32_t) { t.paraEnd(); },
        [](ExpectedTokens& t, uint32_t) { t.lineBreak(); },
        [](ExpectedTokens& t, uint32_t r) { t.tab(".-_="[r % 4]); },
        [](ExpectedTokens& t, uint32_t) { t.pageBreak(); },
        [](ExpectedTokens& t, uint32_t r) { r % 2 ? t.pageNumberField() : t.dateField(); },
        [](ExpectedTokens& t, uint32_t r) { t.object(r % 20, 0, 0); },
        [](ExpectedTokens& t, uint32_t r) { t.charAttr((r % 2 ? 0x8000 : 0) | (1u << (r % 4))); },
        [](ExpectedTokens& t, uint32_t r) { t.font(r % 5, r % 100); },
        [](ExpectedTokens& t, uint32_t r) { r % 2 ? t.color(r * 2654435761u & 0xFFFFFF) : t.colorReset(); },
        [](ExpectedTokens& t, uint32_t r) { t.paraIndents(static_cast<int32_t>(r % 2000) - 1000, 0, 0, r % 5); },
        [](ExpectedTokens& t, uint32_t r) { t.tabStops({{static_cast<uint8_t>(r % 5), r % 9000}, {1, 720}}); },
    };
    for (int stream = 0; stream < 200; ++stream) {
        ExpectedTokens main, header;
        const uint32_t length = pick(40);
        // The kind is drawn before its argument, an order the language fixes since C++17, so the
        // streams do not depend on the compiler. A length of 0 leaves both parts empty, and that
        // file must be one group too.
        for (uint32_t i = 0; i < length; ++i) kinds[pick(std::size(kinds))](main, random());
        for (uint32_t i = 0; i < length % 5; ++i) kinds[pick(std::size(kinds))](header, random());
        std::ostringstream out;
        // The face names hold braces and a backslash, so the font table is put to the same test as
        // the text.
        convert::writeRtf(out, contentFromTokens(main.bytes(), {"A{", "B}\\"}, &header.bytes()), {});
        SCOPED_TRACE(renderTokens(main.bytes()));
        EXPECT_EQ(groupProblem(out.str()), "") << out.str();
    }
}

}  // namespace
}  // namespace tarn::testing
