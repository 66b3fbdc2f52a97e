// Documents whose own header costs them text, converted by the real libraries: the warnings
// the tool gives beside the conversion, and none for documents that convert whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/document_session.h"
#include "host/document_warnings.h"
#include "tests/support/document_builder.h"

namespace tarn::testing {
namespace {

// Converts small built documents through host::DocumentSession and checks the warnings that
// host::documentWarnings then gives for the same file. The conversion comes first, because the
// ranges it announced are handed to documentWarnings together with the path. The helper
// warningsFor keeps that order for the built documents, and the last test repeats it for stored
// files. Expected positions count from the start of the stream, with the text at byte 256.
constexpr uint32_t kText = 256;

std::vector<std::string> warningsFor(const DocumentBuilder& builder) {
    const TemporaryFile file = builder.writeCompoundFile();
    host::DocumentSession session;
    std::string problem;
    EXPECT_TRUE(session.convert(file.path(), &problem)) << problem;
    // Takes the announced ranges from the session that has just converted this file, so the
    // session and the temporary file must both still be alive here.
    return host::documentWarnings(file.path(), session.conversion().announced);
}

// The number covers all bytes from 256 to the stream's end, so it is taken from the built stream
// and not from the text's length.
std::string noText(const DocumentBuilder& builder) {
    return "the document's header gives no text although its stream holds " +
           std::to_string(builder.stream().size() - kText) + " bytes after the text start";
}

TEST(DocumentWarningsTest, TextTheHeaderLeavesOut) {
    const DocumentBuilder endBeforeStart = DocumentBuilder().text("Some body text\r\n").setU32(38, 100);
    const DocumentBuilder farPastIt = DocumentBuilder().text("Some body text\r\n").statedTextLength(0x80000000u);
    const DocumentBuilder noLength = DocumentBuilder(Variant::FE06).text("Some body text\r\n").statedTextLength(0);
    // Three ways for a header to give no text: an end (100) before the start (256), a length far
    // beyond the stream, and a length of zero. They share one message.
    for (const DocumentBuilder* builder : {&endBeforeStart, &farPastIt, &noLength})
        EXPECT_EQ(warningsFor(*builder), std::vector<std::string>{noText(*builder)});
}

TEST(DocumentWarningsTest, RangesThatNeverEnd) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        std::vector<std::string> warnings;
    };
    // Ranges are placed by counting characters: "Head\r\nBody" is ten long, so a footer at 256 +
    // 10 is reported at position 266. A carriage return standing right at the start already ends
    // an FE04 range, so that case expects no warning.
    const Case cases[] = {
        {"FE04 header without a carriage return after it",
         DocumentBuilder().text("Body\r\nHeader to the end").headerRangeStart(kText + 6),
         {"the header range announced at position 262 never ends: the text after it is missing"}},
        {"FE04 footer without a carriage return after it",
         DocumentBuilder().text("Head\r\nBody then footer").headerRangeStart(kText).footerRangeStart(kText + 10),
         {"the footer range announced at position 266 never ends: the text after it is missing"}},
        {"FE06 header whose end lies past the text",
         DocumentBuilder(Variant::FE06).text("Top\r\nBody").headerRangeStart(kText).footerRangeStart(0xFFFFFFFF).rangeEnds(100, 0xFFFFFF00),
         {"the header range announced at position 256 never ends: the text after it is missing"}},
        {"FE04 header and footer that end", DocumentBuilder().text("Top\r\nBottom\r\nBody").headerRangeStart(kText).footerRangeStart(kText + 5), {}},
        {"FE04 range of a carriage return alone", DocumentBuilder().text("\r\nBody").headerRangeStart(kText), {}},
        {"FE04 header on a first page without header",
         DocumentBuilder().text("Top\r\nBody").headerRangeStart(kText).pageSetup({0, 0, 0, 0, 0, 0, 0, 1, 0}), {}},
        {"FE06 header and footer that end",
         DocumentBuilder(Variant::FE06).text("Top\r\nBottom\r\nBody").headerRangeStart(kText).footerRangeStart(kText + 5).rangeEnds(5, 13), {}},
        {"range start outside the text", DocumentBuilder().text("Body").headerRangeStart(9000).footerRangeStart(0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected list is a check too: ranges that end, or that start outside the text,
        // must stay silent.
        EXPECT_EQ(warningsFor(c.document), c.warnings);
    }
}

TEST(DocumentWarningsTest, NoneForTheSampleAndTheFixtures) {
    std::vector<std::filesystem::path> files = {std::filesystem::path(TARN_SOURCE_DIR) / "samples" / "sample.wps"};
    // A missing fixtures folder is no failure; the sample alone is then tested.
    const std::filesystem::path works = std::filesystem::path(TARN_SHARED_FIXTURES_DIR) / "works";
    if (std::filesystem::exists(works))
        for (const auto& entry : std::filesystem::directory_iterator(works))
            if (entry.path().extension() == ".wps") files.push_back(entry.path());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        host::DocumentSession session;
        std::string problem;
        // Stops here if the conversion fails, because the next line relies on the announced ranges
        // of a finished conversion.
        ASSERT_TRUE(session.convert(file.string(), &problem)) << problem;
        EXPECT_TRUE(host::documentWarnings(file.string(), session.conversion().announced).empty());
    }
}

}  // namespace
}  // namespace tarn::testing
