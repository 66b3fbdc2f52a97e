// SPDX-License-Identifier: MIT
// The plain-text writer over token streams written by hand: what each token stands for, and the
// header and footer on lines of their own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convert/plain_text_writer.h"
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

}  // namespace
}  // namespace tarn::testing
