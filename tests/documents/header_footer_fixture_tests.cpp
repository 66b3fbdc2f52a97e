// SPDX-License-Identifier: MIT
// The header and footer of a document Works wrote, read the way the platform's host reads
// them: announced by the page layout and by references, kept out of the body, and read as
// formatted sub-streams after the main text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/document_session.h"
#include "host/token_stream.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;
using host::Token;
using host::TokenTag;

const fs::path kDocument = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / "fe06-header-footer.wps";

std::vector<Token> tokensOf(const std::vector<host::FillRecord>& fills) {
    std::vector<uint8_t> bytes;
    for (const auto& f : fills) bytes.insert(bytes.end(), f.bytes.begin(), f.bytes.end());
    std::string error;
    auto tokens = host::mergeAdjacentTextTokens(host::decodeTokens(bytes, &error));
    EXPECT_EQ(error, "");
    return tokens;
}

std::vector<TokenTag> tagsOf(const std::vector<Token>& tokens) {
    std::vector<TokenTag> tags;
    for (const Token& t : tokens) tags.push_back(t.tag);
    return tags;
}

TEST(HeaderFooterFixtureTest, RangesStayOutOfTheBodyAndReadAsSubStreams) {
    TARN_SKIP_WITHOUT_FIXTURE(kDocument);
    host::DocumentSession session;
    host::Failure failure;
    ASSERT_TRUE(session.convert(kDocument.string(), &failure)) << host::failureText(failure);
    const host::Conversion& conversion = session.conversion();

    const std::vector<Token> main = tokensOf(conversion.fills);
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(main[0].tag, TokenTag::kPageLayout);
    EXPECT_EQ(main[0].numbers.at(7), host::kHeaderFooterRange) << "header kind";
    EXPECT_EQ(main[0].numbers.at(8), host::kHeaderFooterRange) << "footer kind";
    // Works 4 keeps this document's page in header bytes 100 to 127, as FE04 files do: a US
    // letter page (12240 by 15840 twips) with margins of 1800 and 1440, in the token's order.
    const std::vector<uint32_t> page(main[0].numbers.begin() + 1, main[0].numbers.begin() + 7);
    EXPECT_EQ(page, (std::vector<uint32_t>{12240, 15840, 1800, 1440, 1800, 1440}));

    // The references, then the body sentence and its two paragraph ends; no text of either range.
    std::vector<const Token*> references, texts;
    for (const Token& t : main) {
        if (t.tag == TokenTag::kSpecial && t.form == host::TokenForm::kReference) references.push_back(&t);
        if (t.tag == TokenTag::kText) texts.push_back(&t);
    }
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0]->numbers.at(0), 0u);
    EXPECT_EQ(references[1]->numbers.at(0), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0]->text.begin(), texts[0]->text.end()),
              "This is an example document made with Microsoft Works Word Processor 7.0");
    EXPECT_LT(references[1]->offset, texts[0]->offset);
    const auto tags = tagsOf(main);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), TokenTag::kParaEnd), 2);

    // Each sub-stream is one empty paragraph with its properties, read to 100.
    for (const auto* part : {&conversion.header, &conversion.footer}) {
        ASSERT_TRUE(part->has_value());
        const host::SubStreamRead& read = **part;
        EXPECT_EQ(read.mode, 2u);
        EXPECT_EQ(read.openResult, 0u);
        EXPECT_EQ(read.closeResult, 0u);
        ASSERT_FALSE(read.fills.empty());
        EXPECT_EQ(read.fills.back().percent, 100);
        const auto subTags = tagsOf(tokensOf(read.fills));
        EXPECT_EQ(std::count(subTags.begin(), subTags.end(), TokenTag::kParaEnd), 1);
        EXPECT_EQ(std::count(subTags.begin(), subTags.end(), TokenTag::kText), 0);
        EXPECT_EQ(subTags.back(), TokenTag::kParaEnd);
        EXPECT_NE(std::find(subTags.begin(), subTags.end(), TokenTag::kTabStops), subTags.end())
            << "the paragraph's tab stops come with it";
    }
}

}  // namespace
}  // namespace tarn::testing
