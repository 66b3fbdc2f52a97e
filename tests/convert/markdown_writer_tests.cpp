// SPDX-License-Identifier: MIT
// The Markdown writer over token streams written by hand: escaping of every character Markdown
// reads as markup, at the start of a line and inside one; emphasis where CommonMark's rules let
// * stand and inline HTML where they do not; breaks; and what Markdown drops.
#include <gtest/gtest.h>

#include <string>

#include "convert/markdown_writer.h"
#include "tests/support/converter_test_support.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

// Each table case takes this path: the builder gives up its token bytes, contentFromTokens wraps
// them as document content, and renderMarkdown turns that content into one string. The tests
// differ only in the tokens they build and the text they expect, so they keep no shared state and
// can run in any order. The header and footer test calls renderMarkdown itself, because it has to
// pass more than the body's tokens.
std::string markdownOf(const ExpectedTokens& tokens) { return convert::renderMarkdown(contentFromTokens(tokens.bytes())); }

// The expected text is the whole output, compared byte for byte, so it includes the blank line
// that closes a paragraph: a lone "a" is expected as "a\n\n". The name serves only to label a
// failure.
struct MarkdownCase {
    const char* name;
    ExpectedTokens tokens;
    std::string expected;
};

// The trace puts the case's name into the failure message, since all cases fail at the same source
// line. EXPECT_EQ rather than ASSERT_EQ lets the rest of the table run after a mismatch.
void expectMarkdown(const std::vector<MarkdownCase>& cases) {
    for (const MarkdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markdownOf(c.tokens), c.expected);
    }
}

// One paragraph of text, as the document holds it.
ExpectedTokens paragraph(std::string_view text) { return ExpectedTokens().text(text).paraEnd(); }

// These characters get a backslash wherever they stand. Escaping the brackets is enough to stop a
// link or an image, so the parentheses and the exclamation mark stay bare. The C++ literals double
// every backslash: the text \* is expected as three backslashes and a star, two for the backslash
// itself and one to escape the star.
TEST(MarkdownWriterTest, CharactersThatAreMarkupAnywhereAreEscaped) {
    expectMarkdown({
        {"emphasis and code", paragraph("a *b* _c_ `d`"), "a \\*b\\* \\_c\\_ \\`d\\`\n\n"},
        {"links and images", paragraph("[t](u) ![i](j)"), "\\[t\\](u) !\\[i\\](j)\n\n"},
        {"inline HTML and autolinks", paragraph("<b>x</b> <http://a>"), "\\<b\\>x\\</b\\> \\<http://a\\>\n\n"},
        {"character references", paragraph("&amp; &#42;"), "\\&amp; \\&\\#42;\n\n"},
        {"backslashes", paragraph("a\\b \\* \\"), "a\\\\b \\\\\\* \\\\\n\n"},
        {"the extensions' markup: tables, strike-through, mathematics, citations, superscripts",
         paragraph("|a| ~b~ $c$ @d ^e^"), "\\|a\\| \\~b\\~ \\$c\\$ \\@d \\^e\\^\n\n"},
        {"a hash inside a line", paragraph("x # y"), "x \\# y\n\n"},
        {"punctuation that is no markup stays", paragraph("a.b-c+d=e!f(g)h:i;j'k\"l{m}"), "a.b-c+d=e!f(g)h:i;j'k\"l{m}\n\n"},
    });
}

// The dash, the plus, the equals sign and the mark after a number are escaped only where they
// could open a block or underline a heading. For a number the backslash goes before the mark and
// not the digit, because Markdown shows a backslash before a digit as it is: "2024) year" becomes
// 2024\) year. One escape at the front disarms a whole run of = or -. A line break starts a new
// line, so the same check applies after it.
TEST(MarkdownWriterTest, WhatStartsABlockIsEscapedAtEveryLineStart) {
    expectMarkdown({
        {"a heading", paragraph("# Title"), "\\# Title\n\n"},
        {"bullets and a thematic break", paragraph("- a"), "\\- a\n\n"},
        {"a plus bullet", paragraph("+ b"), "\\+ b\n\n"},
        {"a star bullet", paragraph("* c"), "\\* c\n\n"},
        {"an ordered list with a full stop", paragraph("1. one"), "1\\. one\n\n"},
        {"an ordered list with a parenthesis, many digits", paragraph("2024) year"), "2024\\) year\n\n"},
        {"digits and a full stop inside a line stay", paragraph("in 1. May"), "in 1. May\n\n"},
        {"a quote", paragraph("> said"), "\\> said\n\n"},
        {"a setext underline", ExpectedTokens().text("Title").lineBreak().text("===").paraEnd(), "Title\\\n\\===\n\n"},
        {"a setext dash underline", ExpectedTokens().text("Title").lineBreak().text("---").paraEnd(), "Title\\\n\\---\n\n"},
        {"a fence", paragraph("```c"), "\\`\\`\\`c\n\n"},
        {"after a line break too", ExpectedTokens().text("a").lineBreak().text("1. b").lineBreak().text("- c").paraEnd(),
         "a\\\n1\\. b\\\n\\- c\n\n"},
        {"a dash inside a line stays", paragraph("a - b"), "a - b\n\n"},
    });
}

// Each leading space or tab becomes a decimal reference, 32 or 9. A reference counts as text, so
// the dash in "  - x" no longer stands where a bullet could begin and needs no backslash.
TEST(MarkdownWriterTest, WhiteSpaceThatBeginsALineIsKeptAsText) {
    expectMarkdown({
        // Four spaces would make code, and any would be dropped: as references they are text.
        {"spaces", paragraph("    code?"), "&#32;&#32;&#32;&#32;code?\n\n"},
        {"a tab", ExpectedTokens().tab().text("x").paraEnd(), "&#9;x\n\n"},
        {"a tab inside a line stays a tab", ExpectedTokens().text("a").tab().text("b").paraEnd(), "a\tb\n\n"},
        {"after a line break", ExpectedTokens().text("a").lineBreak().text("  b").paraEnd(), "a\\\n&#32;&#32;b\n\n"},
        {"a bullet after the spaces is none",
         paragraph("  - x"), "&#32;&#32;- x\n\n"},
    });
}

// In charAttr, 0x8001 starts bold and 1 ends it; 0x8002 and 2 do the same for italic. Emphasis
// still on at the end of a paragraph is closed by the writer, as the cases without an ending token
// show.
TEST(MarkdownWriterTest, BoldAndItalic) {
    // A run of stars opens only if no white space follows it and closes only if none precedes it,
    // so the spaces of " b " move outside the stars. Next to punctuation on the inner side, a
    // letter on the outer side also stops the run from working, hence the tags. Tags also keep
    // adjacent emphases apart: **a** followed directly by *b* would merge into a run of three
    // stars.
    expectMarkdown({
        {"bold", ExpectedTokens().charAttr(0x8001).text("b").charAttr(1).text(" plain").paraEnd(), "**b** plain\n\n"},
        {"italic", ExpectedTokens().charAttr(0x8002).text("i").charAttr(2).paraEnd(), "*i*\n\n"},
        {"both", ExpectedTokens().charAttr(0x8001).charAttr(0x8002).text("bi").paraEnd(), "***bi***\n\n"},
        {"white space at the edges goes outside",
         ExpectedTokens().text("a").charAttr(0x8001).text(" b ").charAttr(1).text("c").paraEnd(), "a **b** c\n\n"},
        {"emphasis of white space alone is none", ExpectedTokens().text("a").charAttr(0x8001).text("  ").charAttr(1).text("b").paraEnd(),
         "a  b\n\n"},
        {"inside a word", ExpectedTokens().text("un").charAttr(0x8001).text("bold").charAttr(1).text("ed").paraEnd(),
         "un**bold**ed\n\n"},
        {"punctuation inside before a space", ExpectedTokens().charAttr(0x8001).text("Note.").charAttr(1).text(" Then").paraEnd(),
         "**Note.** Then\n\n"},
        {"punctuation inside at the paragraph's end", ExpectedTokens().text("See ").charAttr(0x8002).text("(this)").paraEnd(),
         "See *(this)*\n\n"},
        // ** after "d" and before "." would neither close nor open: inline HTML says it.
        {"punctuation inside against a letter outside",
         ExpectedTokens().text("Ends ").charAttr(0x8001).text("bold.").charAttr(1).text("then").paraEnd(),
         "Ends <strong>bold.</strong>then\n\n"},
        {"an escaped character inside against a letter outside",
         ExpectedTokens().text("x").charAttr(0x8002).text("*y").charAttr(2).paraEnd(), "x<em>\\*y</em>\n\n"},
        {"one emphasis right after another", ExpectedTokens().charAttr(0x8001).text("a").charAttr(1).charAttr(0x8002).text("b").paraEnd(),
         "**a**<em>b</em>\n\n"},
        {"markup inside emphasis is escaped", ExpectedTokens().charAttr(0x8001).text("a_b").paraEnd(), "**a\\_b**\n\n"},
        {"a line break ends the emphasis and it opens again",
         ExpectedTokens().charAttr(0x8001).text("a").lineBreak().text("b").paraEnd(), "**a**\\\n**b**\n\n"},
    });
}

// A line break is written only between two pieces of text in one paragraph. A page break ends the
// paragraph it falls in, and the blank line before --- matters: directly under text, the dashes
// would make that text a heading. Placeholders have their brackets escaped like any other text.
TEST(MarkdownWriterTest, BreaksParagraphsAndPlaceholders) {
    expectMarkdown({
        {"paragraphs", ExpectedTokens().text("a").paraEnd().text("b").paraEnd(), "a\n\nb\n\n"},
        {"empty paragraphs are dropped", ExpectedTokens().paraEnd().text("a").paraEnd().paraEnd().paraEnd().text("b"),
         "a\n\nb\n\n"},
        {"a last paragraph without its end", ExpectedTokens().text("a"), "a\n\n"},
        {"line breaks", ExpectedTokens().text("a").lineBreak().text("b").paraEnd(), "a\\\nb\n\n"},
        // A backslash that ends a paragraph is a backslash, not a break.
        {"line breaks at a paragraph's end are dropped", ExpectedTokens().text("a").lineBreak().lineBreak().paraEnd(),
         "a\n\n"},
        {"a line break at a paragraph's start is dropped", ExpectedTokens().lineBreak().text("a").paraEnd(), "a\n\n"},
        {"two line breaks", ExpectedTokens().text("a").lineBreak().lineBreak().text("b").paraEnd(), "a\\\n\\\nb\n\n"},
        {"a page break inside a paragraph",
         ExpectedTokens().text("a").pageBreak().text("b").paraEnd(), "a\n\n---\n\nb\n\n"},
        {"a page break between paragraphs", ExpectedTokens().text("a").paraEnd().pageBreak().text("b").paraEnd(),
         "a\n\n---\n\nb\n\n"},
        {"fields and objects as their placeholders",
         ExpectedTokens().pageNumberField().text(" ").dateField().text(" ").object(2, 0, 0).paraEnd(),
         "\\[page\\] \\[date\\] \\[object 2\\]\n\n"},
    });
}

TEST(MarkdownWriterTest, WhatMarkdownCannotCarryIsDropped) {
    // The formatting tokens come before the text, so anything they wrote would show up in front of
    // "x". The control characters' literals are split because b, c and d are hex digits and would
    // otherwise be read as part of the \x escape.
    expectMarkdown({
        {"fonts, sizes, colours, underline, strike-through, paragraph formats, tab stops, the page",
         ExpectedTokens()
             .pageLayout({12240, 15840, 1800, 1440, 1800, 1440})
             .font(0, 18)
             .color(0xFF)
             .charAttr(0x8008)
             .charAttr(0x8004)
             .paraIndents(720, 360, -360, 2)
             .paraSpacing(240, 120)
             .tabStops({{1, 4320}})
             .text("x")
             .tab('.')
             .text("y")
             .paraEnd(),
         "x\ty\n\n"},
        {"controls; a tab stays", ExpectedTokens().text("a\x01" "b\x7F" "c\x81" "d").paraEnd(), "abcd\n\n"},
    });
    // The header and the footer are not written.
    const std::vector<uint8_t> header = ExpectedTokens().text("Head").paraEnd().bytes();
    // Header and footer are named variables because their addresses are passed below and must stay
    // valid during the call.
    const std::vector<uint8_t> footer = ExpectedTokens().text("Foot").paraEnd().bytes();
    // The content does receive a header and a footer, so the result shows that they are left out,
    // not that they were absent.
    EXPECT_EQ(convert::renderMarkdown(contentFromTokens(paragraph("Body").bytes(), {}, &header, &footer)), "Body\n\n");
}

// Text is looked through eight bytes at a time, and escaped in stretches between the bytes that
// need a look: a character that is dropped, replaced, escaped or more than one byte of UTF-8 is
// found at every place of a stretch longer than a word, next to another or alone.
TEST(MarkdownWriterTest, EveryCharacterThatNeedsALookIsFoundWhereverItStands) {
    // The two strings pair one input byte with its output, which may be empty, the same length or
    // longer.
    struct Character {
        const char* name;
        std::string document;  // single-byte text
        std::string written;
    };
    const Character characters[] = {
        {"a control", "\x01", ""},   {"DEL", "\x7F", ""},       {"a C1 control", "\x81", ""},
        {"a line feed", "\n", " "},  {"e acute", "\xE9", "\xC3\xA9"}, {"a star", "*", "\\*"},
        {"a backslash", "\\", "\\\\"}, {"a full stop", ".", "."},
    };
    // Positions 1 to 19 cover every offset within an eight-byte word, and a run of 9 is longer
    // than a word. Starting at 1 keeps an "a" in front, so no rule for the start of a line
    // applies, and at least five letters always follow.
    for (const Character& c : characters)
        for (size_t at = 1; at < 20; ++at)
            for (size_t count : {1, 2, 9}) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) + ", " + std::to_string(count) + " of them");
                std::string document(24, 'a'), written(24, 'a');
                // The same index serves both strings even as their lengths drift apart, since the
                // letters before it never change. Two stars at 3 give aaa**a... and aaa\*\*a...
                for (size_t k = 0; k < count; ++k) {
                    document.insert(at, c.document);
                    written.insert(at, c.written);
                }
                EXPECT_EQ(markdownOf(paragraph(document)), written + "\n\n");
            }
}

// Each case sends textEncoding before its text16. U+1D11E is a surrogate pair in the u"" literal
// and must come out as one four-byte sequence, not as two of three bytes. The closing question
// mark of the emphasised word meets a letter, so the tags are used here as they are for
// single-byte text.
TEST(MarkdownWriterTest, TwoByteTextIsUtf8AndEscapedTheSame) {
    expectMarkdown({
        {"scripts", ExpectedTokens().textEncoding().text16(u"caf\u00e9 \u4e2d\u6587 \U0001D11E").paraEnd(),
         "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9D\x84\x9E\n\n"},
        {"markup", ExpectedTokens().textEncoding().text16(u"*x* [y]").paraEnd(), "\\*x\\* \\[y\\]\n\n"},
        {"Unicode punctuation inside emphasis against a letter",
         ExpectedTokens().textEncoding().charAttr(0x8001).text16(u"\u00bfs\u00ed?").charAttr(1).text16(u"x").paraEnd(),
         "<strong>\xC2\xBFs\xC3\xAD?</strong>x\n\n"},
        // The ideographic space and the no-break space are white space to emphasis: they stay
        // outside it, three bytes and two of UTF-8 taken as one character each.
        {"Unicode white space at the edges of emphasis",
         ExpectedTokens().textEncoding().text16(u"a").charAttr(0x8001).text16(u"\u3000\u4e2d\u00a0").charAttr(1)
             .text16(u"b").paraEnd(),
         "a\xE3\x80\x80**\xE4\xB8\xAD**\xC2\xA0" "b\n\n"},
        // Controls and noncharacters above ASCII are dropped, the characters around them kept.
        {"C1 controls and noncharacters dropped", ExpectedTokens().textEncoding().text16(u"x\u0085y\ufffez").paraEnd(),
         "xyz\n\n"},
    });
}

}  // namespace
}  // namespace tarn::testing
