// SPDX-License-Identifier: MIT
// Tokens kept packed: every token comes back as the decoder gave it, those no shape fits as well,
// and what the common ones cost; a stream kept this way costs about its text.
#include <gtest/gtest.h>

#include "convert/document_content.h"
#include "convert/packed_tokens.h"
#include "host/token_stream.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

using host::Token;
using host::TokenForm;
using host::TokenTag;

std::vector<Token> decoded(const ExpectedTokens& tokens) {
    std::string error;
    std::vector<Token> list = host::decodeTokens(tokens.bytes(), &error);
    EXPECT_EQ(error, "");
    return list;
}

Token unpackedAgain(const Token& token, size_t* packedSize) {
    std::vector<uint8_t> packed = {0xAA};  // a byte before, so that positions other than 0 are used
    convert::packToken(token, packed);
    *packedSize = packed.size() - 1;
    size_t at = 1;
    Token back;
    back.offset = 99;
    convert::unpackToken(packed, &at, back);
    EXPECT_EQ(at, packed.size()) << "the whole packing is read, and no more";
    EXPECT_EQ(back.offset, 0u);
    return back;
}

// Each token of the layouts, with the bytes its packing may take at most.
TEST(PackedTokensTest, EveryTokenComesBackAsItWasAndTheCommonOnesTakeAByte) {
    struct Case {
        const char* name;
        ExpectedTokens tokens;
        size_t mostBytes;
    };
    const Case cases[] = {
        {"date field", ExpectedTokens().dateField(), 1},
        {"page-number field", ExpectedTokens().pageNumberField(), 1},
        {"paragraph end", ExpectedTokens().paraEnd(), 1},
        {"line break", ExpectedTokens().lineBreak(), 1},
        {"page break", ExpectedTokens().pageBreak(), 1},
        {"tab", ExpectedTokens().tab(), 1},
        {"tab with a leader", ExpectedTokens().tab('='), 1},
        {"attribute on", ExpectedTokens().charAttr(0x8008), 1},
        {"attribute off", ExpectedTokens().charAttr(4), 1},
        {"colour reset", ExpectedTokens().colorReset(), 1},
        {"colour", ExpectedTokens().color(0x00FF8040), 5},
        {"header reference", ExpectedTokens().reference(0), 1},
        {"footer reference", ExpectedTokens().reference(1), 1},
        {"text encoding", ExpectedTokens().textEncoding(), 1},
        {"paragraph flag", ExpectedTokens().paraFlag(2), 1},
        {"section close", ExpectedTokens().sectionClose(), 1},
        {"section open", ExpectedTokens().sectionOpen(2, 1, 720), 5},
        {"font", ExpectedTokens().font(3, 12), 3},
        {"indents, one negative", ExpectedTokens().paraIndents(720, 0, -360, 2), 8},
        {"indents at the extremes", ExpectedTokens().paraIndents(-2147483647 - 1, 2147483647, -1, 255), 17},
        {"spacing", ExpectedTokens().paraSpacing(240, -12), 4},
        {"tab stops", ExpectedTokens().tabStops({{0, 720}, {1, 4320}, {3, 0xFFFFFFFF}}), 14},
        {"no tab stops", ExpectedTokens().tabStops({}), 2},
        {"page layout", ExpectedTokens().pageLayout({12240, 15840, 1800, 1440, 1800, 1440}, 1, 2), 19},
        {"object", ExpectedTokens().object(12, 3, 0xFFFF), 34},
        {"one byte of text", ExpectedTokens().text("x"), 2},
        {"63 bytes of text", ExpectedTokens().text(std::string(63, 'y')), 64},
        {"64 bytes of text", ExpectedTokens().text(std::string(64, 'z')), 66},
        {"16 KiB of text", ExpectedTokens().text(std::string(16384, 'w')), 16384 + 4},
        {"no text", ExpectedTokens().text(""), 1},
        {"two-byte text", ExpectedTokens().text16(u"\U0001F600x"), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Token> tokens = decoded(c.tokens);
        ASSERT_EQ(tokens.size(), 1u);
        size_t packedSize = 0;
        EXPECT_EQ(unpackedAgain(tokens[0], &packedSize), tokens[0]);
        EXPECT_LE(packedSize, c.mostBytes);
    }
}

// A token the layouts would refuse keeps every field too: whoever keeps tokens need not know
// which ones the decoder lets through.
TEST(PackedTokensTest, TokensNoShapeFitsComeBackWhole) {
    const auto token = [](TokenTag tag, TokenForm form, uint32_t length, std::vector<uint32_t> numbers) {
        Token t;
        t.tag = tag;
        t.form = form;
        t.length = length;
        t.numbers = std::move(numbers);
        return t;
    };
    Token textWithNumbers = token(TokenTag::kText, TokenForm::kOnly, 11, {2, 7});
    textWithNumbers.text = {'a', 'b'};
    Token stopsAndName = token(TokenTag::kTabStops, TokenForm::kOnly, 14, {1});
    stopsAndName.tabStops = {{3, 9}};
    stopsAndName.objectName = "5";
    Token fieldWithoutFiller = token(TokenTag::kSpecial, TokenForm::kField, 7, {5, 0});
    Token fieldWithFiller = fieldWithoutFiller;
    fieldWithFiller.reservation = 80;
    const Token cases[] = {
        token(TokenTag::kCharAttr, TokenForm::kOnly, 9, {0x8010}),
        token(TokenTag::kTab, TokenForm::kOnly, 6, {'*'}),
        token(TokenTag::kParaEnd, TokenForm::kOnly, 6, {}),
        token(TokenTag::kFont, TokenForm::kOnly, 13, {1}),
        token(TokenTag::kColor, TokenForm::kColorSet, 10, {1, 0xFF}),
        token(static_cast<TokenTag>(9), TokenForm::kOnly, 5, {}),
        textWithNumbers,
        stopsAndName,
        fieldWithoutFiller,
        fieldWithFiller,
    };
    // Compared field by field: a token off the layouts cannot be described.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const Token& c = cases[i];
        size_t packedSize = 0;
        const Token back = unpackedAgain(c, &packedSize);
        EXPECT_TRUE(back.tag == c.tag && back.form == c.form);
        EXPECT_EQ(back.length, c.length);
        EXPECT_EQ(back.reservation, c.reservation);
        EXPECT_EQ(back.numbers, c.numbers);
        EXPECT_EQ(back.text, c.text);
        EXPECT_TRUE(back.tabStops == c.tabStops);
        EXPECT_EQ(back.objectName, c.objectName);
    }
}

// The kept main text of a document dense in fields and formatting costs a few bytes for each
// character it stands for, where the token stream costs up to 87 and token objects hundreds.
TEST(PackedTokensTest, AStreamKeptCostsAboutItsText) {
    struct Case {
        const char* name;
        ExpectedTokens repeated;
        size_t characters;  // that one repetition stands for in the document's text
        size_t mostBytesEach;
    };
    const Case cases[] = {
        {"date fields", ExpectedTokens().dateField(), 1, 1},
        // The paragraph end stands for a carriage return and a line feed.
        {"a word and a paragraph end", ExpectedTokens().text("words").paraEnd(), 7, 7},
        {"a letter in bold and one not", ExpectedTokens().charAttr(0x8001).text("a").charAttr(1).text("b"), 2, 6},
        {"a font and a colour for each word",
         ExpectedTokens().font(1, 12).color(0xFF).text("word ").colorReset().font(0, 10).text("word "), 10, 22},
        {"a paragraph of 16 bytes with tab stops",
         ExpectedTokens().paraIndents(720, 0, 0, 0).tabStops({{0, 1440}, {1, 2880}}).text("fourteen bytes").paraEnd(),
         16, 34},
    };
    constexpr size_t kRepetitions = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Token> tokens = decoded(c.repeated);
        convert::StreamContent stream;
        for (size_t i = 0; i < kRepetitions; ++i)
            for (const Token& token : tokens) stream.append(token);
        EXPECT_LE(stream.packedBytes(), c.mostBytesEach * kRepetitions);
        // Held in blocks of 256 KiB: at most one more than the bytes need.
        EXPECT_LE(stream.heldBytes(), stream.packedBytes() + (size_t{1} << 18) + 4096);
        size_t seen = 0;
        stream.forEachToken([&](const Token& token) {
            EXPECT_EQ(token, tokens[seen % tokens.size()]);
            ++seen;
            return true;
        });
        EXPECT_EQ(seen, kRepetitions * tokens.size());
        EXPECT_LE(stream.packedBytes(), 3 * c.characters * kRepetitions) << "more than three bytes a character";
    }
}

}  // namespace
}  // namespace tarn::testing
