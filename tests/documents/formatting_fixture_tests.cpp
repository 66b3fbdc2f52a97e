// SPDX-License-Identifier: MIT
// The formatting of a document Works wrote, converted through the real reader and storage
// libraries: its one font registered once, and the paragraph and character tokens its property
// pages call for in the body and in the header and footer read as sub-streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/reader_driver.h"
#include "tarnwks/entry_points.h"
#include "testkit/expected_tokens.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDocument = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / "fe06-header-footer.wps";

// The formatting tokens of a token stream, in order: indents, tab stops, attributes, spacing,
// font, paragraph flag and colour.
std::vector<uint8_t> formattingTokens(const std::vector<host::FillRecord>& fills) {
    constexpr uint8_t kFormattingTags[] = {1, 2, 4, 5, 15, 18, 19};
    constexpr uint8_t kSpecialTag = 10;
    std::vector<uint8_t> stream;
    for (const host::FillRecord& fill : fills) stream.insert(stream.end(), fill.bytes.begin(), fill.bytes.end());
    std::vector<uint8_t> kept;
    size_t at = 0;
    while (at + 5 <= stream.size()) {
        const uint8_t tag = stream[at];
        uint32_t length = 0;
        std::memcpy(&length, stream.data() + at + 1, 4);  // the test hosts are little-endian
        if (length < 5 || length > stream.size() - at) {
            ADD_FAILURE() << "a token runs past the stream at " << at;
            break;
        }
        if (std::find(std::begin(kFormattingTags), std::end(kFormattingTags), tag) != std::end(kFormattingTags))
            kept.insert(kept.end(), stream.begin() + at, stream.begin() + at + length);
        size_t span = length;
        // A field token is followed by a reservation its length does not count.
        if (tag == kSpecialTag && length == 7) span += stream[at + 5] == 3 ? 20 : 80;
        at += span;
    }
    return kept;
}

class FormattingFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        TARN_SKIP_WITHOUT_FIXTURE(kDocument);
        std::string error;
        reader_ = host::ReaderLibrary::load(&error);
        ASSERT_TRUE(reader_) << error;
        ASSERT_TRUE(host_.provideStorageLibraryFile(&error)) << error;
    }
    void TearDown() override {
        if (!reader_) return;
        EXPECT_EQ(host_.allocator().liveBlocks(), 0u);
        EXPECT_EQ(host_.liveLibraryHandles(), 0u);
    }
    std::unique_ptr<host::ReaderLibrary> reader_;
    host::HostEnvironment host_;
};

TEST_F(FormattingFixtureTest, RegistersTimesNewRomanOnceAndWritesTheTokensItsPagesCallFor) {
    const host::Conversion conversion = host::convertDocument(reader_->entryPoints(), host_, kDocument.string());
    ASSERT_TRUE(conversion.finished());

    // One font table entry: index 0, "Times New Roman"; the host gives it id 1.
    ASSERT_EQ(host_.fonts().size(), 1u);
    const FontDescriptor& font = host_.fonts()[0].descriptor;
    uint8_t expectedDescriptor[kFontDescriptorSize] = {};
    std::memcpy(expectedDescriptor + kFontDescriptorNameOffset, "Times New Roman", 15);
    EXPECT_EQ(std::memcmp(&font, expectedDescriptor, kFontDescriptorSize), 0) << font.faceName;

    // Paragraph runs begin at 256 and 258 (the header and footer ranges, both with tab stops at
    // 4320 and 8640 and flag 2), at 260 and 334 (flag 2). Character runs of 10 points begin at
    // 256 and 260, with a run without a record sorted ahead of them, so that no character run
    // is the first of its page and no colour is announced.
    //
    // The body: the runs at 256 and 258 pass inside the ranges; the one at 260 compares with the
    // snapshot of the first run and differs only in having no stops, so it writes nothing; the
    // character run at 260 compares with the empty run taken at the first fill: its font.
    const std::vector<uint8_t> body = formattingTokens(conversion.fills);
    EXPECT_EQ(body, ExpectedTokens().font(0, 10).bytes()) << renderTokens(body);

    // The header starts afresh at the first paragraph run of the first page: every paragraph
    // token, then the font of the character run at 256.
    ASSERT_TRUE(conversion.header.has_value());
    const std::vector<uint8_t> header = formattingTokens(conversion.header->fills);
    EXPECT_EQ(header, ExpectedTokens()
                          .paraIndents(0, 0, 0, 0)
                          .tabStops({{2, 4320}, {1, 8640}})
                          .paraSpacing(0, 0)
                          .paraFlag(2)
                          .font(0, 10)
                          .bytes())
        << renderTokens(header);

    // The footer is a stream of its own, whose host knows nothing yet: the character run its
    // range begins in (the one at 256, 10 points) is announced at its first character, and its
    // paragraph run at 258 is compared with the empty state, not with the run at 256 the
    // footer's host never saw: the stops, and flag 2.
    ASSERT_TRUE(conversion.footer.has_value());
    const std::vector<uint8_t> footer = formattingTokens(conversion.footer->fills);
    EXPECT_EQ(footer, ExpectedTokens().font(0, 10).tabStops({{2, 4320}, {1, 8640}}).paraFlag(2).bytes())
        << renderTokens(footer);
}

}  // namespace
}  // namespace tarn::testing
