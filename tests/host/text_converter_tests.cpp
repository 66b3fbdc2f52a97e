// tarn text and what it stands on: the text decodings, the plain-text writer over token streams
// written by hand, and the command over documents the builder writes and documents Works wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/commands.h"
#include "host/plain_text_writer.h"
#include "host/text_decoding.h"
#include "tests/host/converter_test_support.h"
#include "tests/support/compound_file_writer.h"
#include "tests/support/document_builder.h"
#include "tests/support/expected_tokens.h"
#include "tests/support/object_table_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

// The length comes from the view, so zero bytes survive when the argument is a std::string built
// with an explicit length. A bare literal converts to a view that stops at its first zero byte.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Damaged input is replaced, not rejected, and the count of U+FFFD is part of the contract: one
// for each lone UTF-16 unit or odd last byte, and one for each byte of a bad UTF-8 sequence.
TEST(TextDecodingTest, EachEncodingAndItsDamage) {
    enum Encoding { kWindows1252, kUtf16, kUtf8 };
    struct Case {
        const char* name;
        Encoding encoding;
        // A std::string and not a char pointer, since the UTF-16 cases hold zero bytes. Those
        // cases pass their length, which must be changed along with the literal.
        std::string bytes;
        std::u32string expected;
    };
    // UTF-16 units are little-endian: 3D D8 00 DE is D83D DE00, and 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600. Some literals are split, as in "\xD8" "A\0", because a hex escape takes in every
    // hex digit after it and would swallow the A.
    const Case cases[] = {
        {"code page: ASCII, the 0x80 row, Latin-1", kWindows1252, "A\x80\x9F\xA0\xE9\xFF", U"A\u20AC\u0178\u00A0\u00E9\u00FF"},
        {"code page: unassigned bytes as C1 controls", kWindows1252, "\x81\x8D\x8F\x90\x9D", U"\u0081\u008D\u008F\u0090\u009D"},
        {"UTF-16: a surrogate pair is one character", kUtf16, std::string("A\0\x3D\xD8\x00\xDE", 6), U"A\U0001F600"},
        {"UTF-16: a high surrogate before a letter", kUtf16, std::string("\x00\xD8" "A\0", 4), U"\uFFFD" U"A"},
        {"UTF-16: a low surrogate alone", kUtf16, std::string("\x00\xDC", 2), U"\uFFFD"},
        {"UTF-16: a pair in the wrong order", kUtf16, std::string("\x00\xDE\x3D\xD8", 4), U"\uFFFD\uFFFD"},
        {"UTF-16: a high surrogate last", kUtf16, std::string("B\0\x3D\xD8", 4), U"B\uFFFD"},
        {"UTF-16: an odd byte at the end", kUtf16, std::string("B\0C", 3), U"B\uFFFD"},
        {"UTF-8: well formed", kUtf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600"},
        {"UTF-8: an overlong slash", kUtf8, "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"UTF-8: an encoded surrogate", kUtf8, "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"UTF-8: beyond U+10FFFF", kUtf8, "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"UTF-8: a sequence cut short", kUtf8, "x\xE2\x82", U"x\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytesOf(c.bytes);
        // The UTF-8 decoder is given the string itself, the other two the byte vector made from
        // it.
        const std::u32string decoded = c.encoding == kWindows1252 ? host::decodeWindows1252(bytes)
                                       : c.encoding == kUtf16     ? host::decodeUtf16Le(bytes)
                                                                  : host::decodeUtf8Lossy(c.bytes);
        EXPECT_EQ(decoded, c.expected);
    }
    EXPECT_EQ(host::toUtf8(U"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(host::toUtf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD") << "no surrogate is ever written";
}

// Runs of text go on across tokens and fills: decoded piece by piece wherever the pieces end,
// a run gives the characters it gives decoded whole.
TEST(TextDecodingTest, ARunInPiecesDecodesAsTheRunWhole) {
    // The runs put the hard spots, such as half a unit, half a pair or a stray unit, where some
    // cut falls inside them. Each length is given by hand to keep the zero bytes.
    const std::string runs[] = {
        std::string("A\0\x3D\xD8\x00\xDE" "B\0", 8),        // a pair
        std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6),         // a lone high surrogate, then a pair
        std::string("\x00\xDC\x00\xD8", 4),                   // a lone low surrogate, a high one last
        std::string("C\0\x3D\xD8" "D", 5),                    // a high surrogate and an odd byte last
        std::string("\xE9\x00\x2D\x4E\x00", 5),              // text and an odd byte
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(::testing::PrintToString(run));
        const std::vector<uint8_t> bytes = bytesOf(run);
        const std::u32string whole = host::decodeUtf16Le(bytes);
        // Tries every pair of cuts with first <= second, so the run arrives as three pieces, some
        // of them empty. For 8 bytes that makes 45 pairs. With "A", then the pair in bytes 2 to 5,
        // cuts at 3 and 5 split both units of the pair.
        for (size_t first = 0; first <= bytes.size(); ++first) {
            for (size_t second = first; second <= bytes.size(); ++second) {
                // A new decoder for each pair of cuts, so nothing pending from one can reach the
                // next. The argument true selects two-byte text, which is why the result is held
                // against decodeUtf16Le.
                host::TextRunDecoder decoder(true);
                std::u32string pieces;
                const std::span<const uint8_t> all(bytes);
                decoder.feed(all.first(first), pieces);
                decoder.feed(all.subspan(first, second - first), pieces);
                decoder.feed(all.subspan(second), pieces);
                // Without finish, a high surrogate or an odd byte at the very end would stay
                // pending, since more input could still complete it, and its U+FFFD would be
                // missing.
                decoder.finish(pieces);
                EXPECT_EQ(pieces, whole) << "cut at " << first << " and " << second;
            }
        }
        // One decoder takes the same run twice. The run DC00 D800 shows why this matters: a D800
        // kept past finish would join the DC00 that opens the second pass into U+10000, and the
        // result would no longer be the whole text twice.
        host::TextRunDecoder again(true);
        std::u32string twice;
        again.feed(bytes, twice);
        again.finish(twice);
        again.feed(bytes, twice);
        again.finish(twice);
        EXPECT_EQ(twice, whole + whole) << "a finished run leaves nothing for the next";
    }
}

// Only the main text is handed over, and the parts are left at their default, so headers and
// footers play no role in the tests that use this.
std::string plainTextOf(const ExpectedTokens& tokens) {
    return host::renderPlainText(contentFromTokens(tokens.bytes()));
}

TEST(PlainTextWriterTest, WhatEachTokenStandsFor) {
    struct Case {
        const char* name;
        ExpectedTokens tokens;
        std::string expected;
    };
    // The token streams are built by hand, so these cases need no document and no library. The
    // last two differ only in the font token between the halves of a pair: text tokens in a row
    // form one run and give U+1F600, while the font token ends the run and leaves two U+FFFD.
    const Case cases[] = {
        {"paragraph ends, line breaks, tabs and page breaks",
         ExpectedTokens().text("a").paraEnd().text("b").lineBreak().text("c").tab('.').text("d").pageBreak().text("e"),
         "a\nb\nc\td\fe"},
        {"fields", ExpectedTokens().text("p ").pageNumberField().text(", ").dateField(), "p [page], [date]"},
        {"objects by their index", ExpectedTokens().text("x").object(0, 1, 2).object(12, 0, 0), "x[object 0][object 12]"},
        {"formatting, layout and references stand for nothing",
         ExpectedTokens()
             .pageLayout({1800, 1800, 1440, 15840, 1440, 12240})
             .sectionOpen(1, 0, 720)
             .reference(0)
             .font(0, 12)
             .color(0xFF)
             .charAttr(0x8001)
             .paraIndents(720, 0, -360, 2)
             .tabStops({{1, 4320}})
             .paraSpacing(240, 0)
             .paraFlag(2)
             .text("x")
             .colorReset()
             .sectionClose(),
         "x"},
        {"single-byte text is Windows-1252", ExpectedTokens().text("caf\xE9 \x80 \x93q\x94"), "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"two-byte text after the encoding token", ExpectedTokens().text("\xE9").textEncoding().text16(u"\u00E9\u4E2D"),
         "\xC3\xA9\xC3\xA9\xE4\xB8\xAD"},
        {"a surrogate pair split between two texts (two fills) is one character",
         ExpectedTokens().textEncoding().text16(u"\xD83D").text16(u"\xDE00"), "\xF0\x9F\x98\x80"},
        {"a pair parted by a run start is two lone surrogates",
         ExpectedTokens().textEncoding().text16(u"\xD83D").font(0, 10).text16(u"\xDE00"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainTextOf(c.tokens), c.expected);
    }
}

// A part that lacks a final line end gets one before the next part: "Page [page]" and "Body" are
// parted by an added newline. The footer's own paragraph end is not doubled, so "End" is followed
// by one newline only.
TEST(PlainTextWriterTest, HeaderAndFooterOnLinesOfTheirOwnWhenAsked) {
    const std::vector<uint8_t> main = ExpectedTokens().text("Body").bytes();
    const std::vector<uint8_t> header = ExpectedTokens().text("Page ").pageNumberField().bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().text("End").paraEnd().bytes();
    const std::vector<uint8_t> empty;
    struct Case {
        const char* name;
        // Null stands for a document without the part, a pointer to an empty vector for a part
        // without tokens; both must print nothing. The pointers refer to the vectors above, which
        // have to outlive the table.
        const std::vector<uint8_t>* header;
        const std::vector<uint8_t>* footer;
        host::PlainTextParts parts;
        std::string expected;
    };
    const Case cases[] = {
        {"neither asked", &header, &footer, {false, false}, "Body"},
        {"header", &header, &footer, {true, false}, "Page [page]\nBody"},
        {"footer", &header, &footer, {false, true}, "Body\nEnd\n"},
        {"both", &header, &footer, {true, true}, "Page [page]\nBody\nEnd\n"},
        {"asked but the document has none", nullptr, nullptr, {true, true}, "Body"},
        {"empty ones add no line", &empty, &empty, {true, true}, "Body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The content carries the header and footer even when they are not asked for, so the first
        // case proves that the parts argument decides what is printed.
        EXPECT_EQ(host::renderPlainText(contentFromTokens(main, {}, c.header, c.footer), c.parts), c.expected);
    }
}

// Runs the text command on the given arguments and returns its exit code, its output and its error
// text apart, so a test can check each by itself.
CommandResult tarnText(const host::CommandArgs& args) { return runCommand(&host::runTextCommand, args); }

// Golden texts of builder documents, read through the real libraries.
TEST(TextCommandTest, BuilderDocuments) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        host::CommandArgs options;
        std::string expected;
    };
    // In the first case 0x0B becomes a newline, 0x0C a form feed, 0x02 and 0x03 the page and date
    // fields, 0x11 a hyphen and 0x1F a space. "last" has no paragraph end and so gets no newline.
    // In the header cases the 7 given to headerString is the length of "Page &p", stored at the
    // same offset, 8192; the two calls must agree.
    const Case cases[] = {
        {"FE04 paragraphs, breaks, tabs, fields and rewritten controls",
         DocumentBuilder(Variant::FE04)
             .text("Title\r\nline one\x0Bline two\tend\r\n\x0C" "page \x02 of \x03\r\n")
             .text("en\x11" "dash\x1F" "space\r\nlast"),
         {},
         "Title\nline one\nline two\tend\n\fpage [page] of [date]\nen-dash space\nlast"},
        {"FE06 text in the code page", DocumentBuilder(Variant::FE06).text("Gr\xFC\xDF" "e \x80 5\r\n"), {},
         "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5\n"},
        {"chunk variant: two-byte text, a pair and a lone surrogate",
         DocumentBuilder(Variant::Chunk).text16(u"Gr\u00FC\u00DFe \U0001F600\r\xD800x\r"), {},
         "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\n\xEF\xBF\xBDx\n"},
        {"a stored header string, asked for",
         DocumentBuilder(Variant::FE04).text("Body\r\n").headerString(8192, 7).setBytes(8192, "Page &p"),
         {"--header"}, "Page [page]\nBody\n"},
        {"a stored header string, not asked for",
         DocumentBuilder(Variant::FE04).text("Body\r\n").headerString(8192, 7).setBytes(8192, "Page &p"), {},
         "Body\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile file = c.document.writeCompoundFile();
        // The options are copied because the case is const, and the path goes after them.
        host::CommandArgs args = c.options;
        args.push_back(file.path());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
        // A good document must leave the error output empty too; a warning beside the right text
        // fails the case.
        EXPECT_EQ(result.err, "");
    }
}

TEST(TextCommandTest, ObjectsStandInTheTextByTheirIndex) {
    ObjectTableBuilder objects;
    // The first arguments, 1 and 2, do not appear in the text: the placeholders count the objects
    // from 0 in their order.
    objects.inStream(1, 0, 0, "first").inStream(2, 0, 0, "second");
    DocumentBuilder builder(Variant::FE04);
    builder.text("see \x07 and \x07.\r\n");
    // The table has to go into the builder before the compound file is written from it.
    objects.placeInto(builder, 16384);
    const TemporaryFile file = builder.writeCompoundFile();
    const CommandResult result = tarnText({file.path()});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "see [object 0] and [object 1].\n");
}

const fs::path kWorksFixtures = fs::path(TARN_SHARED_FIXTURES_DIR) / "works";

TEST(TextCommandTest, DocumentsWorksWrote) {
    // The skip returns from the test at once, so a checkout without the fixtures neither fails nor
    // reaches the cases below.
    if (!fs::is_directory(kWorksFixtures)) GTEST_SKIP() << "fixtures not present: " << kWorksFixtures;
    const std::string sentence = "This is an example document made with Microsoft Works Word Processor 7.0";
    struct Case {
        const char* file;
        host::CommandArgs options;
        std::string expected;
    };
    // With both options the second text adds up as one newline from the header's empty paragraph,
    // the sentence with its two newlines, and one newline from the footer's.
    const Case cases[] = {
        // The header and footer ranges (one empty paragraph each) stay out of the body.
        {"fe06-header-footer.wps", {}, sentence + "\n\n"},
        {"fe06-header-footer.wps", {"--header", "--footer"}, "\n" + sentence + "\n\n\n"},
        {"chunk-wks.wps", {}, sentence + "\n\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::CommandArgs args = c.options;
        args.push_back((kWorksFixtures / c.file).string());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(TextCommandTest, UsageAndUnreadableFiles) {
    const TemporaryFile notADocument(bytesOf("plain words, no compound file"), ".wps");
    // Each row gives the arguments, the exit code and the message. Code 2 is for wrong arguments
    // and 1 for a file that cannot be read. Arguments are judged first: a.wps is not created here,
    // yet its rows expect 2 and not the 1 of a missing file.
    expectFailures(&host::runTextCommand, {
        {"no file", {}, 2, "FILE is missing"},
        {"two files", {"a.wps", "b.wps"}, 2, "one FILE only"},
        {"unknown option", {"--frobnicate", "a.wps"}, 2, "unknown option '--frobnicate'"},
        {"a flag with a value", {"--header=yes", "a.wps"}, 2, "--header takes no value"},
        {"missing file", {"/nonexistent/a.wps"}, 1, "tarn: /nonexistent/a.wps: no such file"},
        {"not a document", {notADocument.path()}, 1, "tarn: " + notADocument.path() + ": not a readable Works document"},
    });
    const CommandResult help = tarnText({"--help"});
    EXPECT_EQ(help.code, 0);
    // A search from the end that may only match at position 0 is a test for a prefix: the help has
    // to open with its usage line.
    EXPECT_EQ(help.out.rfind("usage: tarn text", 0), 0u);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
