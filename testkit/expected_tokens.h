// SPDX-License-Identifier: MIT
// Token streams written out by hand for tests to compare the reader's bytes with: an encoder of
// its own, written from the token layouts and independent of the reader's writer.
//
//     ExpectedTokens().pageLayout().text("abc").paraEnd().text("def").bytes()
#ifndef TARN_TESTS_SUPPORT_EXPECTED_TOKENS_H
#define TARN_TESTS_SUPPORT_EXPECTED_TOKENS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::testing {

constexpr uint32_t kNone = 0xFFFFFFFFu;

class ExpectedTokens {
public:
    ExpectedTokens& text(std::string_view bytes);
    ExpectedTokens& text16(std::u16string_view units);
    ExpectedTokens& tab(uint8_t leader = 0);
    ExpectedTokens& lineBreak();
    ExpectedTokens& pageBreak();
    ExpectedTokens& paraEnd();
    ExpectedTokens& pageNumberField();
    ExpectedTokens& dateField();
    ExpectedTokens& reference(uint8_t which);
    // The six values in token order: page width, height, left, top, right and bottom margins
    // (twips; the page words 5, 4, 2, 0, 3 and 1 of the document).
    ExpectedTokens& pageLayout(std::array<uint32_t, 6> values = {}, uint32_t headerKind = kNone, uint32_t footerKind = kNone);
    ExpectedTokens& sectionOpen(uint32_t count, uint8_t flag, uint32_t value);
    ExpectedTokens& sectionClose();
    ExpectedTokens& textEncoding();
    ExpectedTokens& font(uint32_t idMinusOne, uint32_t points);
    ExpectedTokens& color(uint32_t colorWord);
    ExpectedTokens& colorReset();
    ExpectedTokens& charAttr(uint32_t code);
    ExpectedTokens& paraIndents(int32_t first, int32_t second, int32_t third, uint8_t alignment);
    ExpectedTokens& paraSpacing(int32_t first, int32_t second);
    ExpectedTokens& paraFlag(uint8_t flag);
    ExpectedTokens& tabStops(const std::vector<std::pair<uint8_t, uint32_t>>& stops);
    ExpectedTokens& object(uint32_t index, uint32_t valueAt10, uint32_t valueAt12);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    ExpectedTokens& token(uint8_t tag, const std::vector<uint8_t>& payload);
    std::vector<uint8_t> bytes_;
};

// The stream with every run of adjacent TokText tokens merged into one: two conversions that
// differ only in where their fills ended compare equal after it.
std::vector<uint8_t> mergeAdjacentText(const std::vector<uint8_t>& stream);

// The names the object tokens of a stream carry, in stream order.
std::vector<std::string> objectNames(const std::vector<uint8_t>& stream);

// A readable rendering of a token stream for failure messages: one token per line.
std::string renderTokens(const std::vector<uint8_t>& stream);

}  // namespace tarn::testing

#endif
