// SPDX-License-Identifier: MIT
// The table of token sizes against the tokens themselves: each writer, run into a context,
// writes exactly its token's named size, with that size in the length word, and the bytes of
// the independent encoder of the tests. And the rooms the pumps keep: the largest combination a
// room claims to cover, written into a buffer of exactly that room, fits it with nothing over.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/formatting/property_emission.h"
#include "reader/core/token_sizes.h"
#include "reader/core/tokens.h"
#include "testkit/expected_tokens.h"
#include "reader/text/pump_rooms.h"

namespace tarn::testing {
namespace {

// A context whose output cursor is a buffer of the given size.
class TokenContext {
public:
    explicit TokenContext(size_t capacity) : context_(std::make_unique<ReaderContext>()), buffer_(capacity, 0) {
        context_->out = buffer_.data();
        context_->outEnd = buffer_.data() + buffer_.size();
    }
    ReaderContext& operator*() { return *context_; }
    ReaderContext* operator->() { return context_.get(); }
    std::vector<uint8_t> written() const {
        return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + (context_->out - buffer_.data()));
    }

private:
    std::unique_ptr<ReaderContext> context_;
    std::vector<uint8_t> buffer_;
};

uint32_t lengthWordOf(const std::vector<uint8_t>& token) {
    return static_cast<uint32_t>(token[1]) | static_cast<uint32_t>(token[2]) << 8 | static_cast<uint32_t>(token[3]) << 16 |
           static_cast<uint32_t>(token[4]) << 24;
}

std::vector<std::pair<uint8_t, uint32_t>> stopsOf(uint32_t count) {
    std::vector<std::pair<uint8_t, uint32_t>> stops;
    for (uint32_t i = 0; i < count; ++i) stops.push_back({static_cast<uint8_t>(i % 4), 360 * (i + 1)});
    return stops;
}

// Writes count stops of the shape stopsOf gives.
void writeStops(ReaderContext& context, uint32_t count) {
    std::vector<uint32_t> types, positions;
    for (const auto& [type, position] : stopsOf(count)) {
        types.push_back(type);
        positions.push_back(position);
    }
    writeTabStops(context, count, types.data(), positions.data());
}

const std::string kLongText(kTextBlockSize, 'x');
const uint32_t kSixValues[6] = {12240, 15840, 1800, 1440, 1800, 1440};

struct TokenCase {
    const char* name;
    std::function<void(ReaderContext&)> write;
    uint32_t namedSize;    // what the table says the token takes in the buffer
    uint32_t lengthWord;   // what its length word counts (a field's reservation is not counted)
    std::vector<uint8_t> expected;  // the same token from the tests' own encoder
};

std::vector<TokenCase> tokenCases() {
    return {
        {"text of one byte", [](ReaderContext& c) { writeText(c, reinterpret_cast<const uint8_t*>("a"), 1); },
         textTokenSize(1), textTokenSize(1), ExpectedTokens().text("a").bytes()},
        {"text of a whole block",
         [](ReaderContext& c) { writeText(c, reinterpret_cast<const uint8_t*>(kLongText.data()), kTextBlockSize); },
         textTokenSize(kTextBlockSize), textTokenSize(kTextBlockSize), ExpectedTokens().text(kLongText).bytes()},
        {"paragraph indents", [](ReaderContext& c) { writeParaIndents(c, 720, -360, 1440, 2); }, kParaIndentsTokenSize,
         kParaIndentsTokenSize, ExpectedTokens().paraIndents(720, -360, 1440, 2).bytes()},
        {"one tab stop", [](ReaderContext& c) { writeStops(c, 1); }, tabStopsTokenSize(1), tabStopsTokenSize(1),
         ExpectedTokens().tabStops(stopsOf(1)).bytes()},
        {"the most tab stops", [](ReaderContext& c) { writeStops(c, kMaxTabStops); }, kMaxTabStopsTokenSize,
         kMaxTabStopsTokenSize, ExpectedTokens().tabStops(stopsOf(kMaxTabStops)).bytes()},
        {"more tab stops than a run holds", [](ReaderContext& c) { writeStops(c, kMaxTabStops + 1); }, kMaxTabStopsTokenSize,
         kMaxTabStopsTokenSize, ExpectedTokens().tabStops(stopsOf(kMaxTabStops)).bytes()},
        {"tab", [](ReaderContext& c) { writeTab(c, 1); }, kTabTokenSize, kTabTokenSize, ExpectedTokens().tab(1).bytes()},
        {"character attribute", [](ReaderContext& c) { writeCharAttr(c, 0x8001); }, kCharAttrTokenSize, kCharAttrTokenSize,
         ExpectedTokens().charAttr(0x8001).bytes()},
        {"paragraph spacing", [](ReaderContext& c) { writeParaSpacing(c, 240, 120); }, kParaSpacingTokenSize,
         kParaSpacingTokenSize, ExpectedTokens().paraSpacing(240, 120).bytes()},
        {"section open", [](ReaderContext& c) { writeSectionOpen(c, 2, 1, 720); }, kSectionOpenTokenSize,
         kSectionOpenTokenSize, ExpectedTokens().sectionOpen(2, 1, 720).bytes()},
        {"section close", [](ReaderContext& c) { writeSectionClose(c); }, kSectionCloseTokenSize, kSectionCloseTokenSize,
         ExpectedTokens().sectionClose().bytes()},
        {"footer reference", [](ReaderContext& c) { writeReference(c, 1); }, kReferenceTokenSize, kReferenceTokenSize,
         ExpectedTokens().reference(1).bytes()},
        {"page number field", [](ReaderContext& c) { writeField(c, kFieldPageNumber); }, kPageNumberFieldBytes,
         kFieldTokenSize, ExpectedTokens().pageNumberField().bytes()},
        {"date field", [](ReaderContext& c) { writeField(c, kFieldDate); }, kDateFieldBytes, kFieldTokenSize,
         ExpectedTokens().dateField().bytes()},
        {"page break", [](ReaderContext& c) { writePageBreak(c); }, kPageBreakTokenSize, kPageBreakTokenSize,
         ExpectedTokens().pageBreak().bytes()},
        {"paragraph end", [](ReaderContext& c) { writeParaEnd(c); }, kParaEndTokenSize, kParaEndTokenSize,
         ExpectedTokens().paraEnd().bytes()},
        {"line break", [](ReaderContext& c) { writeLineBreak(c); }, kLineBreakTokenSize, kLineBreakTokenSize,
         ExpectedTokens().lineBreak().bytes()},
        {"font", [](ReaderContext& c) { writeFont(c, 3, 10); }, kFontTokenSize, kFontTokenSize,
         ExpectedTokens().font(3, 10).bytes()},
        {"page layout", [](ReaderContext& c) { writePageLayoutToken(c, kSixValues, kKindRange, kKindString); },
         kPageLayoutTokenSize, kPageLayoutTokenSize,
         ExpectedTokens().pageLayout({12240, 15840, 1800, 1440, 1800, 1440}, kKindRange, kKindString).bytes()},
        {"paragraph flag", [](ReaderContext& c) { writeParaFlag(c, 2); }, kParaFlagTokenSize, kParaFlagTokenSize,
         ExpectedTokens().paraFlag(2).bytes()},
        {"colour set", [](ReaderContext& c) { writeColorSet(c, 0xFF0000); }, kColorSetTokenSize, kColorSetTokenSize,
         ExpectedTokens().color(0xFF0000).bytes()},
        {"colour reset", [](ReaderContext& c) { writeColorReset(c); }, kColorResetTokenSize, kColorResetTokenSize,
         ExpectedTokens().colorReset().bytes()},
        {"object 0", [](ReaderContext& c) { writeObjectToken(c, 0, 7, 9); }, objectTokenSize(1), objectTokenSize(1),
         ExpectedTokens().object(0, 7, 9).bytes()},
        {"object 10", [](ReaderContext& c) { writeObjectToken(c, 10, 7, 9); }, objectTokenSize(2), objectTokenSize(2),
         ExpectedTokens().object(10, 7, 9).bytes()},
        {"object with the largest index", [](ReaderContext& c) { writeObjectToken(c, UINT32_MAX, 7, 9); },
         kMaxObjectTokenSize, kMaxObjectTokenSize, ExpectedTokens().object(UINT32_MAX, 7, 9).bytes()},
        {"text encoding", [](ReaderContext& c) { writeTextEncoding(c); }, kTextEncodingTokenSize, kTextEncodingTokenSize,
         ExpectedTokens().textEncoding().bytes()},
    };
}

// And the named size is the least room the writer needs: in a buffer of exactly that size it
// writes the token, in one byte less nothing (the fill marked as overflowed), so a room built
// from the names is never short.
TEST(TokenSizesTest, EachWriterWritesItsNamedSize) {
    for (const TokenCase& token : tokenCases()) {
        SCOPED_TRACE(token.name);
        TokenContext context(token.namedSize);
        token.write(*context);
        const std::vector<uint8_t> written = context.written();
        EXPECT_EQ(context->outOverflow, 0u);
        EXPECT_EQ(written.size(), token.namedSize);
        ASSERT_GE(written.size(), kTokenHeaderSize);
        EXPECT_EQ(lengthWordOf(written), token.lengthWord);
        EXPECT_EQ(written, token.expected);

        TokenContext oneShort(token.namedSize - 1);
        token.write(*oneShort);
        EXPECT_EQ(oneShort->outOverflow, 1u);
        EXPECT_TRUE(oneShort.written().empty());
    }
}

// A context whose current paragraph and character runs write the most a run start can: the
// first paragraph run with every tab stop, and a character run from red in one font to blue in
// another with every attribute switched on.
void prepareLargestRunStarts(ReaderContext& context) {
    context.paraPageIdx = 1;
    ParaRun& para = context.paraRuns[0];
    para.fc = kSingleByteTextStart;
    para.tabCount = kMaxTabStops;
    for (uint32_t i = 0; i < kMaxTabStops; ++i) {
        para.tabPositions[i] = 100 * (i + 1);
        para.tabTypes[i] = i % 4;
    }
    context.paraRunIdx = 0;
    context.fontIds[1] = 8;
    context.charPageIdx = 2;
    context.charRuns[0] = CharRun{kSingleByteTextStart, 0, 12, 0x0000FF, 0, 0, 0, 0};
    context.charRuns[1] = CharRun{kSingleByteTextStart + 1, 1, 10, 0xFF0000, 1, 1, 1, 1};
    context.charRunIdx = 1;
}

// Each room against the largest combination it claims to cover, written into a buffer of
// exactly the room: it fits, and where the room is that combination's sum, fills it.
struct RoomCase {
    const char* name;
    std::function<void(ReaderContext&)> write;
    uint32_t room;
    uint32_t expectedBytes;
};

std::vector<RoomCase> roomCases() {
    const auto largestCharacter = [](ReaderContext& c) {
        // Both run starts at their largest, the largest token a character stands for, both range
        // references, the section close and the flush of a two-byte character.
        prepareLargestRunStarts(c);
        emitParaProperties(c);
        emitCharProperties(c);
        writeObjectToken(c, UINT32_MAX, 0, 0);
        writeReference(c, 0);
        writeReference(c, 1);
        writeSectionClose(c);
        writeText(c, reinterpret_cast<const uint8_t*>("ab"), kMaxCharacterBytes);
    };
    return {
        {"the largest character", largestCharacter, kCharacterRoom, kCharacterRoom},
        {"tab", [](ReaderContext& c) { writeTab(c, 0); }, kMaxCharacterTokenBytes, kTabTokenSize},
        {"line break", [](ReaderContext& c) { writeLineBreak(c); }, kMaxCharacterTokenBytes, kLineBreakTokenSize},
        {"page break and layout",
         [](ReaderContext& c) {
             writePageBreak(c);
             writePageLayoutToken(c, kSixValues, kKindNone, kKindNone);
         },
         kMaxCharacterTokenBytes, kPageBreakTokenSize + kPageLayoutTokenSize},
        {"page number field", [](ReaderContext& c) { writeField(c, kFieldPageNumber); }, kMaxCharacterTokenBytes,
         kPageNumberFieldBytes},
        {"date field", [](ReaderContext& c) { writeField(c, kFieldDate); }, kMaxCharacterTokenBytes, kDateFieldBytes},
        {"object with the largest index", [](ReaderContext& c) { writeObjectToken(c, UINT32_MAX, 0, 0); },
         kMaxCharacterTokenBytes, kMaxCharacterTokenBytes},
        {"main stream's fill start",
         [](ReaderContext& c) {
             writeTextEncoding(c);
             writePageLayoutToken(c, kSixValues, kKindRange, kKindRange);
             writeSectionOpen(c, 2, 1, 720);
         },
         kMaxFillStartBytes, kMainFillStartBytes},
        {"sub-stream's fill start",
         [](ReaderContext& c) {
             prepareLargestRunStarts(c);
             writeSectionClose(c);
             emitParaProperties(c);
             emitCharProperties(c);
         },
         kMaxFillStartBytes, kSubStreamFillStartBytes},
        {"the largest header-string byte",
         [](ReaderContext& c) {
             writeField(c, kFieldDate);
             writeText(c, reinterpret_cast<const uint8_t*>("&&"), kMaxCharacterBytes);
         },
         kStringByteRoom, kStringByteRoom},
    };
}

TEST(TokenSizesTest, EachRoomHoldsTheLargestCombinationItCovers) {
    for (const RoomCase& room : roomCases()) {
        SCOPED_TRACE(room.name);
        TokenContext context(room.room);
        room.write(*context);
        EXPECT_EQ(context->outOverflow, 0u);
        EXPECT_EQ(context.written().size(), room.expectedBytes);
    }
}

}  // namespace
}  // namespace tarn::testing
