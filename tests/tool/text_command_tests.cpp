// tarn text over documents the builder writes and documents Works wrote, and its usage and
// failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commands.h"
#include "tests/support/converter_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/document_builder.h"
#include "testkit/expected_tokens.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

CommandResult tarnText(const host::CommandArgs& args) { return runCommand(&host::runTextCommand, args); }

// Golden texts of builder documents, read through the real libraries.
TEST(TextCommandTest, BuilderDocuments) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        host::CommandArgs options;
        std::string expected;
    };
    const Case cases[] = {
        {"FE04 paragraphs, breaks, tabs, fields and rewritten controls",
         DocumentBuilder(Variant::FE04)
             .text("Title\r\nline one\x0Bline two\tend\r\n\x0C" "page \x02 of \x03\r\n")
             .text("en\x11" "dash\x1F" "space\r\nlast"),
         {},
         "Title\nline one\nline two\tend\n\fpage [page] of [date]\nen-dash space\nlast"},
        {"FE06 text in the code page", DocumentBuilder(Variant::FE06).text("Gr\xFC\xDF" "e \x80 5\r\n"), {},
         "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5\n"},
        {"chunk variant: two-byte text, a pair and a lone surrogate",
         DocumentBuilder(Variant::Chunk).text16(u"Gr\u00FC\u00DFe \U0001F600\r\xD800x\r"), {},
         "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\n\xEF\xBF\xBDx\n"},
        {"a stored header string, asked for",
         DocumentBuilder(Variant::FE04).text("Body\r\n").headerString(8192, 7).setBytes(8192, "Page &p"),
         {"--header"}, "Page [page]\nBody\n"},
        {"a stored header string, not asked for",
         DocumentBuilder(Variant::FE04).text("Body\r\n").headerString(8192, 7).setBytes(8192, "Page &p"), {},
         "Body\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile file = c.document.writeCompoundFile();
        host::CommandArgs args = c.options;
        args.push_back(file.path());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST(TextCommandTest, ObjectsStandInTheTextByTheirIndex) {
    ObjectTableBuilder objects;
    objects.inStream(1, 0, 0, "first").inStream(2, 0, 0, "second");
    DocumentBuilder builder(Variant::FE04);
    builder.text("see \x07 and \x07.\r\n");
    objects.placeInto(builder, 16384);
    const TemporaryFile file = builder.writeCompoundFile();
    const CommandResult result = tarnText({file.path()});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "see [object 0] and [object 1].\n");
}

const fs::path kWorksFixtures = fs::path(TARN_SHARED_FIXTURES_DIR) / "works";

TEST(TextCommandTest, DocumentsWorksWrote) {
    if (!fs::is_directory(kWorksFixtures)) GTEST_SKIP() << "fixtures not present: " << kWorksFixtures;
    const std::string sentence = "This is an example document made with Microsoft Works Word Processor 7.0";
    struct Case {
        const char* file;
        host::CommandArgs options;
        std::string expected;
    };
    const Case cases[] = {
        // The header and footer ranges (one empty paragraph each) stay out of the body.
        {"fe06-header-footer.wps", {}, sentence + "\n\n"},
        {"fe06-header-footer.wps", {"--header", "--footer"}, "\n" + sentence + "\n\n\n"},
        {"chunk-wks.wps", {}, sentence + "\n\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::CommandArgs args = c.options;
        args.push_back((kWorksFixtures / c.file).string());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(TextCommandTest, UsageAndUnreadableFiles) {
    const TemporaryFile notADocument(bytesOf("plain words, no compound file"), ".wps");
    expectFailures(&host::runTextCommand, {
        {"no file", {}, 2, "FILE is missing"},
        {"two files", {"a.wps", "b.wps"}, 2, "one FILE only"},
        {"unknown option", {"--frobnicate", "a.wps"}, 2, "unknown option '--frobnicate'"},
        {"a flag with a value", {"--header=yes", "a.wps"}, 2, "--header takes no value"},
        {"missing file", {"/nonexistent/a.wps"}, 1, "tarn: /nonexistent/a.wps: no such file"},
        {"not a document", {notADocument.path()}, 1, "tarn: " + notADocument.path() + ": not a compound file"},
    });
    const CommandResult help = tarnText({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: tarn text", 0), 0u);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
