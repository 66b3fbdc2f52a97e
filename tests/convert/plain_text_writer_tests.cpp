// SPDX-License-Identifier: MIT
// The plain-text writer over token streams written by hand: what each token stands for, and the
// header and footer on lines of their own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/plain_text_writer.h"
#include "host/text_decoding.h"
#include "tests/support/converter_test_support.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

std::string plainTextOf(const ExpectedTokens& tokens) {
    return convert::renderPlainText(contentFromTokens(tokens.bytes()));
}

TEST(PlainTextWriterTest, WhatEachTokenStandsFor) {
    struct Case {
        const char* name;
        ExpectedTokens tokens;
        std::string expected;
    };
    const Case cases[] = {
        {"paragraph ends, line breaks, tabs and page breaks",
         ExpectedTokens().text("a").paraEnd().text("b").lineBreak().text("c").tab('.').text("d").pageBreak().text("e"),
         "a\nb\nc\td\fe"},
        {"fields", ExpectedTokens().text("p ").pageNumberField().text(", ").dateField(), "p [page], [date]"},
        {"objects by their index", ExpectedTokens().text("x").object(0, 1, 2).object(12, 0, 0), "x[object 0][object 12]"},
        {"formatting, layout and references stand for nothing",
         ExpectedTokens()
             .pageLayout({12240, 15840, 1800, 1440, 1800, 1440})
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

TEST(PlainTextWriterTest, HeaderAndFooterOnLinesOfTheirOwnWhenAsked) {
    const std::vector<uint8_t> main = ExpectedTokens().text("Body").bytes();
    const std::vector<uint8_t> header = ExpectedTokens().text("Page ").pageNumberField().bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().text("End").paraEnd().bytes();
    const std::vector<uint8_t> empty;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* header;
        const std::vector<uint8_t>* footer;
        convert::PlainTextParts parts;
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
        EXPECT_EQ(convert::renderPlainText(contentFromTokens(main, {}, c.header, c.footer), c.parts), c.expected);
    }
}

// A document read a second time (without its damaged formatting) gives only what the first
// reading had not: the text the first reading wrote goes out once, and a second reading that
// gives less, or other text where the first reading ended, is told apart.
TEST(PlainTextWriterTest, ASecondReadingGivesOnlyWhatTheFirstHadNot) {
    const std::u32string first(70000, U'a');  // more than one piece goes out before the second reading
    const std::u32string whole = first + U"\u00e9 and the rest";
    struct Case {
        const char* name;
        std::u32string second;
        bool alike;
    };
    const Case cases[] = {
        {"the same text and more", whole, true},
        {"exactly the same text", first, true},
        {"less text", first.substr(0, 69999), false},
        {"other text where the first ended", first.substr(0, 69990) + U"bbbbbbbbbb and the rest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        convert::PlainTextWriter writer(out);
        writer.text(first);
        writer.readAgain();
        writer.text(c.second.substr(0, 123));  // in pieces that do not end where the first reading did
        writer.text(c.second.substr(123));
        writer.flush();
        EXPECT_EQ(writer.readAgainAlike(), c.alike);
        if (c.alike) {
            EXPECT_EQ(out.str(), host::toUtf8(c.second));
        }
    }
}


// Text reaches the writer as UTF-8 (ContentSink::textUtf8), converted in bulk; a sink that
// takes only code points gets the same pieces decoded. Both give the bytes the character path
// gives, controls replaced alike, for runs in several tokens and in both encodings.
TEST(PlainTextWriterTest, Utf8PiecesWriteWhatCharactersWrite) {
    // Hands the writer its text as code points only: the decoded default of textUtf8.
    struct CharacterPath : convert::ContentSink {
        convert::PlainTextWriter& writer;
        std::vector<std::u32string> pieces;
        explicit CharacterPath(convert::PlainTextWriter& w) : writer(w) {}
        void text(std::u32string_view characters) override {
            pieces.emplace_back(characters);
            writer.text(characters);
        }
        void token(const host::Token& token) override { writer.token(token); }
    };
    struct Utf8Path : convert::ContentSink {
        convert::PlainTextWriter& writer;
        std::vector<std::string> pieces;
        explicit Utf8Path(convert::PlainTextWriter& w) : writer(w) {}
        void text(std::u32string_view) override { ADD_FAILURE() << "a decoder hands UTF-8"; }
        void textUtf8(std::string_view utf8) override {
            pieces.emplace_back(utf8);
            writer.textUtf8(utf8);
        }
        void token(const host::Token& token) override { writer.token(token); }
    };
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    struct Case {
        const char* name;
        ExpectedTokens tokens;
    };
    const Case cases[] = {
        {"every byte of the code page, controls among them, in one token", ExpectedTokens().text(everyByte)},
        {"a run in three tokens, cut inside ASCII words",
         ExpectedTokens().text("plain text \x1B[31m").text("red\x7F and C1 \x81\x8D\x8F\x90\x9D").text(" end\x80").paraEnd().text("next")},
        {"two-byte text: a pair cut between tokens, lone halves, C1 and DEL",
         ExpectedTokens()
             .textEncoding()
             .text16(u"ab\xD83D")
             .text16(u"\xDE00 c\x0085\x007F\x001B")
             .text16(u"\xDC00 d\xD800")
             .tab()
             .text16(u"\x00E9\x4E2D\x20AC e")},
        {"two-byte text: an odd byte held across tokens", ExpectedTokens().textEncoding().text(std::string_view("A\0B", 3)).text(std::string_view("\0C\0", 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const convert::DocumentContent content = contentFromTokens(c.tokens.bytes());
        std::ostringstream byCharacters, byUtf8;
        convert::PlainTextWriter characterWriter(byCharacters), utf8Writer(byUtf8);
        CharacterPath characterPath(characterWriter);
        Utf8Path utf8Path(utf8Writer);
        content.main.replay(characterPath);
        content.main.replay(utf8Path);
        characterWriter.flush();
        utf8Writer.flush();
        EXPECT_EQ(byUtf8.str(), byCharacters.str());
        ASSERT_EQ(utf8Path.pieces.size(), characterPath.pieces.size()) << "the same pieces";
        for (size_t i = 0; i < utf8Path.pieces.size(); ++i) {
            EXPECT_FALSE(utf8Path.pieces[i].empty());
            EXPECT_EQ(host::decodeUtf8Lossy(utf8Path.pieces[i]), characterPath.pieces[i]);
        }
    }
}

}  // namespace
}  // namespace tarn::testing
