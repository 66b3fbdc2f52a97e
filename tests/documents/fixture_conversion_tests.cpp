// SPDX-License-Identifier: MIT
// Documents written by Works itself, converted through the real reader library and the real
// storage library, as a host would convert them.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/document_session.h"
#include "host/reader_driver.h"
#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/expected_tokens.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kWorks = fs::path(TARN_SHARED_FIXTURES_DIR) / "works";

#define REQUIRE_FIXTURE(path) TARN_SKIP_WITHOUT_FIXTURE(path)

class FixtureConversionTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but gtest still calls TearDown, which
    // therefore touches only host_ and not reader_, which may be null. The storage library has to
    // be in place before the first conversion.
    void SetUp() override {
        std::string error;
        reader_ = host::ReaderLibrary::load(&error);
        ASSERT_TRUE(reader_) << error;
        ASSERT_TRUE(host_.provideStorageLibraryFile(&error)) << error;
    }
    // Holds each test to returning what it took from the host: a context still allocated when the
    // body ends shows up as live blocks.
    void TearDown() override {
        EXPECT_EQ(host_.allocator().liveBlocks(), 0u);
        EXPECT_EQ(host_.liveLibraryHandles(), 0u);
    }
    host::Conversion convert(const fs::path& file, uint32_t capacity = 0) {
        host::ConversionOptions options;
        options.bufferCapacity = capacity;
        return host::convertDocument(reader_->entryPoints(), host_, file.string(), options);
    }
    // Declared before host_ so that it is destroyed after it: the reader library outlives the host
    // environment.
    std::unique_ptr<host::ReaderLibrary> reader_;
    host::HostEnvironment host_;
};

// Joins the fills of the main text in order; header and footer sub-streams are not included.
std::vector<uint8_t> allBytes(const host::Conversion& conversion) {
    std::vector<uint8_t> bytes;
    for (const auto& fill : conversion.fills) bytes.insert(bytes.end(), fill.bytes.begin(), fill.bytes.end());
    return bytes;
}

TEST_F(FixtureConversionTest, ChunkDocumentConvertsInOneFill) {
    const fs::path file = kWorks / "chunk-wks.wps";
    REQUIRE_FIXTURE(file);
    const host::Conversion conversion = convert(file);
    ASSERT_EQ(conversion.initResult, kTarnOk);
    ASSERT_EQ(conversion.fills.size(), 1u);
    EXPECT_EQ(conversion.fills[0].percent, 100);
    const std::u16string sentence = u"This is an example document made with Microsoft Works Word Processor 7.0";
    // 72 characters at two bytes each; a slip in retyping the sentence is caught here, before the
    // token comparison.
    ASSERT_EQ(sentence.size() * 2, 144u);
    const auto expected =
        ExpectedTokens().textEncoding().pageLayout().text16(sentence).paraEnd().paraEnd().paraEnd().paraEnd().bytes();
    // Compared without merging text tokens, so the sentence has to arrive as one token.
    EXPECT_EQ(allBytes(conversion), expected) << renderTokens(allBytes(conversion));
}

// Calls the entry points directly because the parsed positions are read from the context itself,
// which convertDocument does not hand out. The text starts at 256, so an end of 258 lies 2 past
// that start, and the footer begins where the header ends.
TEST_F(FixtureConversionTest, FE06RangeEndsCountFromTheTextStart) {
    const fs::path file = kWorks / "fe06-header-footer.wps";
    REQUIRE_FIXTURE(file);
    const host::ReaderEntryPoints& e = reader_->entryPoints();
    uint32_t status = 1;
    void* handle = e.allocateContext(host_.cookie(), host_.callback(), &status, host_.services(), 0);
    ASSERT_NE(handle, nullptr);
    const std::string path = file.string();
    ASSERT_EQ(e.initDoc(handle, 0, 0, path.c_str()), kTarnOk);
    const ReaderContext& context = *static_cast<ReaderContext*>(handle);
    // EXPECT from here on, so that a wrong value still lets freeContext run and TearDown report no
    // leftover blocks.
    EXPECT_EQ(context.isFE06, 1u);
    EXPECT_EQ(context.headerCp, 256u);
    EXPECT_EQ(context.footerCp, 258u);
    EXPECT_EQ(context.headerEndCp, 258u);
    EXPECT_EQ(context.footerEndCp, 260u);
    EXPECT_EQ(context.textTotal, 79);
    EXPECT_EQ(context.sectionOn, 1u);
    EXPECT_EQ(context.sectionValue, 720u);
    EXPECT_EQ(e.freeContext(handle), 0u);
}

// Where a fill ends depends on the host's capacity; what all fills carry together does not.
TEST_F(FixtureConversionTest, EveryCapacityGivesTheSameTokens) {
    bool any = false;
    for (const char* name : {"chunk-wks.wps", "fe06-header-footer.wps"}) {
        const fs::path file = kWorks / name;
        if (!fs::exists(file)) continue;
        any = true;
        SCOPED_TRACE(name);
        // A fill boundary can split a run of text into two tokens; merging adjacent ones on both
        // sides removes that difference.
        const auto expected = mergeAdjacentText(allBytes(convert(file)));
        // Steps by one through both limits, so boundaries fall at as many places in the stream as
        // possible.
        for (uint32_t capacity = kTarnMinimumBufferCapacity; capacity <= kTarnDefaultBufferCapacity; ++capacity) {
            const host::Conversion conversion = convert(file, capacity);
            ASSERT_TRUE(conversion.finished()) << capacity;
            ASSERT_EQ(mergeAdjacentText(allBytes(conversion)), expected) << capacity;
        }
    }
    // Either file alone is enough for the test to count; the second skip covers a directory that
    // exists but holds neither.
    if (!any) {
        TARN_SKIP_WITHOUT_FIXTURE(kWorks);
        GTEST_SKIP() << "no Works fixtures in " << kWorks;
    }
}

TEST_F(FixtureConversionTest, SessionReportsUnreadableFilesInOneLine) {
    struct Case {
        std::string path;
        std::string problem;
    };
    const Case cases[] = {
        {"/nonexistent/doc.wps", "no such file"},
        {"/", "not a regular file"},
    };
    for (const Case& c : cases) {
        // A new session and failure for each case, so nothing carries over from the one before.
        host::DocumentSession session;
        host::Failure failure;
        EXPECT_FALSE(session.convert(c.path, &failure));
        EXPECT_EQ(host::failureText(failure), c.problem);
    }
}

}  // namespace
}  // namespace tarn::testing
