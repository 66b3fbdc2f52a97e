// SPDX-License-Identifier: MIT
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

// Copies each character into one byte. The view's length decides the size, so no terminating zero
// is added.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Runs the text command through its function pointer and returns its exit code and both streams.
// The arguments hold only options and paths, without the word "text".
CommandResult tarnText(const tool::CommandArgs& args) { return runCommand(&tool::runTextCommand, args); }

// Golden texts of builder documents, read through the real libraries.
TEST(TextCommandTest, BuilderDocuments) {
    // One document with the options given before its path. `expected` is the whole of standard
    // output in UTF-8, compared for equality, so a missing or extra line end fails the case.
    struct Case {
        const char* name;
        DocumentBuilder document;
        tool::CommandArgs options;
        std::string expected;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x11dash"
    // would read "da" as part of the escape. The zero is appended as a character, since a plain
    // literal turned into a string would end there. Text without a closing line end, such as
    // "last", gets none in the output. In the header cases the 7 passed with offset 8192 is the
    // length of "Page &p".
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
        {"controls a terminal would obey: each one U+FFFD (the reader makes 0x05 a space)",
         DocumentBuilder(Variant::FE06).text(std::string("esc\x1B[31mred bs\x08x del\x7F nul") + '\0' + " c1\x81 bel\x05.\r\n"),
         {}, "esc\uFFFD[31mred bs\uFFFDx del\uFFFD nul\uFFFD c1\uFFFD bel .\n"},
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
        // The cases are const, so the options are copied before the path is added behind them.
        tool::CommandArgs args = c.options;
        args.push_back(file.path());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
        // A conversion that succeeds must also be silent: a warning on the error stream fails the
        // case.
        EXPECT_EQ(result.err, "");
    }
}

// Each 0x07 in the text takes the next object. The numbers printed count from 0, so the objects
// added with 1 and 2 appear as 0 and 1.
TEST(TextCommandTest, ObjectsStandInTheTextByTheirIndex) {
    ObjectTableBuilder objects;
    objects.inStream(1, 0, 0, "first").inStream(2, 0, 0, "second");
    DocumentBuilder builder(Variant::FE04);
    builder.text("see \x07 and \x07.\r\n");
    // This changes the builder, so it has to come before the compound file is written, or the file
    // would lack the objects.
    objects.placeInto(builder, 16384);
    const TemporaryFile file = builder.writeCompoundFile();
    const CommandResult result = tarnText({file.path()});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "see [object 0] and [object 1].\n");
}

const fs::path kWorksFixtures = fs::path(TARN_SHARED_FIXTURES_DIR) / "works";

TEST(TextCommandTest, DocumentsWorksWrote) {
    // Only a missing directory skips the test. If the directory is there but one of the files is
    // not, its case fails.
    if (!fs::is_directory(kWorksFixtures)) GTEST_SKIP() << "fixtures not present: " << kWorksFixtures;
    const std::string sentence = "This is an example document made with Microsoft Works Word Processor 7.0";
    struct Case {
        const char* file;
        tool::CommandArgs options;
        std::string expected;
    };
    // With both options the header's empty paragraph comes first and the footer's last: one line
    // end before the sentence, and three after it instead of two.
    const Case cases[] = {
        // The header and footer ranges (one empty paragraph each) stay out of the body.
        {"fe06-header-footer.wps", {}, sentence + "\n\n"},
        {"fe06-header-footer.wps", {"--header", "--footer"}, "\n" + sentence + "\n\n\n"},
        {"chunk-wks.wps", {}, sentence + "\n\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tool::CommandArgs args = c.options;
        args.push_back((kWorksFixtures / c.file).string());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(TextCommandTest, UsageAndUnreadableFiles) {
    // The name ends in .wps but the content is no compound file, so the refusal expected below
    // rests on the bytes and not on the extension.
    const TemporaryFile notADocument(bytesOf("plain words, no compound file"), ".wps");
    // Each row gives a name, the arguments, the exit code and the message. Code 2 is for arguments
    // the command cannot accept and 1 for files it cannot read or write. The row with the missing
    // folder has an unreadable document as input too, and still expects the complaint about the
    // output.
    expectFailures(&tool::runTextCommand, {
        {"-o without its file", {"a.wps", "-o"}, 2, "-o wants a value"},
        {"-o with an empty one", {"--output=", "a.wps"}, 2, "-o wants a file"},
        {"a file named like an option", {"-a.wps"}, 2, "unknown option '-a.wps'"},
        {"-o into a folder that is not there", {"-o", "/nonexistent/out.txt", notADocument.path()}, 1,
         "tarn: cannot write /nonexistent/out.txt: "},
        {"unknown option", {"--frobnicate", "a.wps"}, 2, "unknown option '--frobnicate'"},
        {"a flag with a value", {"--header=yes", "a.wps"}, 2, "--header takes no value"},
        {"missing file", {"/nonexistent/a.wps"}, 1, "tarn: /nonexistent/a.wps: no such file"},
        {"not a document", {notADocument.path()}, 1, "tarn: " + notADocument.path() + ": not a compound file"},
    });
    const CommandResult help = tarnText({"--help"});
    EXPECT_EQ(help.code, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the help begins with the usage line.
    EXPECT_EQ(help.out.rfind("usage: tarn text", 0), 0u);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

TEST(TextCommandTest, SeveralDocumentsOneAfterAnotherEachFailureSaidTheRestConverted) {
    const TemporaryFile first = DocumentBuilder(Variant::FE04).text("first\r\n").writeCompoundFile();
    const TemporaryFile second = DocumentBuilder(Variant::FE06).text("second\r\n").writeCompoundFile();
    const TemporaryFile notADocument(bytesOf("plain words"), ".wps");
    // The first path is given twice, and its text must come out twice, in the order of the
    // arguments.
    const CommandResult all = tarnText({first.path(), second.path(), first.path()});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.out, "first\nsecond\nfirst\n");
    EXPECT_EQ(all.err, "");

    // The failures stand before and between good documents. Both texts still come out, the
    // messages keep the order of the arguments, and one failure is enough to make the exit code 1.
    const CommandResult some = tarnText({"/nonexistent/a.wps", first.path(), notADocument.path(), second.path()});
    EXPECT_EQ(some.code, 1);
    EXPECT_EQ(some.out, "first\nsecond\n");
    EXPECT_EQ(some.err, "tarn: /nonexistent/a.wps: no such file\ntarn: " + notADocument.path() +
                            ": not a compound file\n");
}

TEST(TextCommandTest, AnOutputFileIsWrittenWholeOrNotAtAll) {
    // The directory holds nothing but the output file, which lets the count of its entries further
    // down show anything left behind.
    const TemporaryDirectory scratch;
    const TemporaryFile first = DocumentBuilder(Variant::FE04).text("first\r\n").writeCompoundFile();
    const TemporaryFile second = DocumentBuilder(Variant::FE04).text("second\r\n").writeCompoundFile();
    const std::string output = (scratch / "out.txt").string();
    // The last spelling puts a document before the option, so options and paths may be mixed. It
    // already holds the first path, and the loop adds that path only to the others.
    const tool::CommandArgs spellings[] = {
        {"-o", output}, {"-o" + output}, {"--output", output}, {"--output=" + output}, {first.path(), "-o", output},
    };
    for (const tool::CommandArgs& spelling : spellings) {
        SCOPED_TRACE(spelling.front());
        // Put back for every spelling. Otherwise the result of the one before would still be there
        // and hide a run that wrote nothing.
        writeWholeFile(output, std::string_view("what was there"));
        tool::CommandArgs args = spelling;
        if (spelling.front() != first.path()) args.push_back(first.path());
        args.push_back(second.path());
        const CommandResult result = tarnText(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readWholeFile(output), "first\nsecond\n");
    }

    // One document that cannot be read: the others are tried, and the file stays as it was,
    // with nothing beside it.
    writeWholeFile(output, std::string_view("what was there"));
    const CommandResult failed = tarnText({"-o", output, first.path(), "/nonexistent/a.wps", second.path()});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "tarn: /nonexistent/a.wps: no such file\ntarn: " + output +
                              ": not written, as a document cannot be converted\n");
    EXPECT_EQ(readWholeFile(output), "what was there");
    // The one entry is out.txt itself; a partial or temporary file left beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);

    // "-" is standard output.
    const CommandResult dash = tarnText({"-o", "-", first.path()});
    EXPECT_EQ(dash.code, 0);
    EXPECT_EQ(dash.out, "first\n");
    // The path is relative, so this looks in the current directory for a file really named "-".
    EXPECT_FALSE(fs::exists("-"));
}

// A file whose name starts with '-' is an option unless "--" ends the options before it.
TEST(TextCommandTest, DoubleDashEndsTheOptions) {
    const TemporaryDirectory scratch;
    const std::vector<uint8_t> bytes = DocumentBuilder(Variant::FE04).text("dashed\r\n").compoundFile();
    writeWholeFile(scratch / "-dashed.wps", bytes);
    // The argument must itself begin with '-', which a path with a directory in front would not.
    // The test therefore runs inside the scratch directory. The current directory belongs to the
    // whole process, so it is restored before any result is checked.
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());
    const CommandResult ended = tarnText({"--", "-dashed.wps"});
    // The same name without "--" is refused as an option, although the file exists and has just
    // been converted.
    const CommandResult option = tarnText({"-dashed.wps"});
    fs::current_path(before);
    EXPECT_EQ(ended.code, 0) << ended.err;
    EXPECT_EQ(ended.out, "dashed\n");
    EXPECT_EQ(option.code, 2);
}

}  // namespace
}  // namespace tarn::testing
