// SPDX-License-Identifier: MIT
// tarn html on documents the builder and Works wrote: the page, its objects written beside it
// and linked, and the failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool/commands.h"
#include "tool/output_files.h"
#include "tests/support/converter_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/document_builder.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

// Runs the html command in process through runCommand and checks what a caller could observe: the
// exit code, both output streams and the files left on disk. Each test builds a document with the
// test kit, or takes a saved fixture, and compares the page with literal markup or with a second
// run. For objects, objectDocument returns the table builder together with the file, so the bytes
// expected come from the same description that laid them out. Files a test makes by name go into a
// temporary directory of its own, which lets several tests list that directory to prove nothing
// extra was left.
CommandResult tarnHtml(const tool::CommandArgs& args) { return runCommand(&tool::runHtmlCommand, args); }

struct ObjectDocument {
    // Kept after the file is written, because expectedData() is asked for the bytes later.
    ObjectTableBuilder objects;
    TemporaryFile file;
};

// Two objects in the document stream and one in a storage of its own; leaveOutStorage drops
// that storage from the file, so the third object cannot be opened.
ObjectDocument objectDocument(bool leaveOutStorage = false) {
    ObjectTableBuilder objects;
    std::string picture;
    // The cast keeps the low byte, and as 13 is odd the sequence runs through all 256 values
    // before it repeats at i = 256. The picture thus holds zero bytes and line ends, which would
    // show up any reading that stops at a zero or translates newlines.
    for (int i = 0; i < 5000; ++i) picture += static_cast<char>(i * 13);
    // The order of these calls fixes the numbers the tests use: "tiny" is object 0, the picture
    // object 1 and the storage object 2.
    objects.inStream(1, 0, 0, "tiny").inStream(3, 0, 0, picture).inStorage(0, 0, 12, "ole object bytes");
    DocumentBuilder builder(Variant::FE04);
    // One \x07 mark for each object, in the same order. A hex escape takes in every hex digit
    // after it, so the character following \x07 must not be a digit or a letter from a to f.
    builder.text("one \x07, two \x07 and three \x07.\r\n");
    // This has to come before builder.stream() is taken below, as two of the objects live in that
    // stream.
    objects.placeInto(builder, 16384);
    CompoundFileWriter writer;
    writer.addStream("MN0", builder.stream());
    // Without the storage the table still lists object 2, so the command meets an entry it cannot
    // open while 0 and 1 stay readable.
    if (!leaveOutStorage) objects.addStorageStreams(writer);
    return {objects, writer.writeToTemporaryFile(".wps")};
}

// The walk is recursive but keeps just the last part of each path, so a stray file in a
// subdirectory shows up too. Sorting is needed because directory iteration has no defined order.
std::vector<fs::path> filesBelow(const fs::path& directory) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(HtmlCommandTest, APageTitledWithTheFileName) {
    const TemporaryDirectory scratch;
    // The name holds a two-byte UTF-8 character and an ampersand: in the title the first must come
    // through unchanged and the second must become &amp;.
    const fs::path file = scratch / "caf\xC3\xA9 & notes.wps";
    writeWholeFile(file, DocumentBuilder(Variant::FE04).text("Hello\r\n").compoundFile());
    const CommandResult result = tarnHtml({tool::pathToUtf8(file)});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("<title>caf\xC3\xA9 &amp; notes.wps</title>"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("<main>\n<p>Hello</p>\n</main>"), std::string::npos) << result.out;
}

TEST(HtmlCommandTest, ObjectsAreWrittenBesideThePageAndLinked) {
    const ObjectDocument document = objectDocument();
    const TemporaryDirectory scratch;
    const fs::path objects = scratch / "page files";
    const CommandResult result = tarnHtml({"--objects", tool::pathToUtf8(objects), document.file.path()});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> expected = document.objects.expectedData();
    // An assertion, not an expectation, since the loop and the file names below count on exactly
    // three objects.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(filesBelow(objects), (std::vector<fs::path>{"object-0.bin", "object-1.bin", "object-2.bin"}))
        << "the objects and nothing else, no temporary file left";
    // The path ends in "page files", which is 10 bytes. Those are cut off below and "page%20files"
    // put in their place, while everything before them is expected in the link as it stands.
    const std::string linkBase = tool::pathToUtf8(objects);
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(readWholeFile(objects / ("object-" + std::to_string(k) + ".bin")), expected[k]);
    }
    // The directory's space is percent-encoded in the link.
    const std::string href = std::string("href=\"") + linkBase.substr(0, linkBase.size() - 10) + "page%20files/object-1.bin\"";
    EXPECT_NE(result.out.find("<a class=\"object\" " + href + ">[object 1]</a>"), std::string::npos) << result.out;
}

TEST(HtmlCommandTest, AnObjectFileReplacesALinkAndDoesNotWriteThroughIt) {
    const ObjectDocument document = objectDocument();
    const TemporaryDirectory scratch;
    const fs::path objects = scratch / "objects";
    const fs::path outside = scratch / "outside.txt";
    writeWholeFile(outside, std::string_view("keep me"));
    fs::create_directory(objects);
    // The link sits at the very name object 0 will get. Opening that name for writing would follow
    // it and put "tiny" into outside.txt, so the checks below look at both ends: the outside file
    // unchanged, and a regular file where the link was.
    fs::create_symlink(outside, objects / "object-0.bin");
    const CommandResult result = tarnHtml({"--objects", objects.string(), document.file.path()});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(readWholeFile(outside), "keep me");
    EXPECT_FALSE(fs::is_symlink(objects / "object-0.bin"));
    EXPECT_EQ(readWholeFile(objects / "object-0.bin"), "tiny");
}

TEST(HtmlCommandTest, AnObjectThatCannotBeReadIsNamedAndLeftUnlinked) {
    const ObjectDocument document = objectDocument(/*leaveOutStorage=*/true);
    const TemporaryDirectory scratch;
    const CommandResult result = tarnHtml({"--objects", (scratch / "o").string(), document.file.path()});
    // The exit code reports the failure although the page is still written to standard output with
    // the objects that could be read.
    EXPECT_EQ(result.code, 1);
    // Compared whole, so a message about object 0 or 1 would fail the test as well.
    EXPECT_EQ(result.err, "tarn: " + document.file.path() + ": object 2 cannot be opened; it is not linked\n");
    EXPECT_NE(result.out.find("<span class=\"object\">[object 2]</span>"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("object-1.bin\">[object 1]</a>"), std::string::npos) << "the others are";
    EXPECT_FALSE(fs::exists(scratch / "o" / "object-2.bin"));
}

TEST(HtmlCommandTest, UsageAndFailures) {
    const TemporaryDirectory scratch;
    const TemporaryFile sample = DocumentBuilder(Variant::FE04).text("x").writeCompoundFile();
    writeWholeFile(scratch / "a file", std::string_view("x"));
    // Code 2 is for a command line that is wrong in itself, code 1 for one that is well formed but
    // fails on the files. An option at the end with no value and one with an empty value after "="
    // are told apart by their messages.
    expectFailures(&tool::runHtmlCommand, {
        {"--objects without its directory", {sample.path(), "--objects"}, 2, "--objects wants a value"},
        {"--objects with an empty one", {"--objects=", sample.path()}, 2, "--objects wants a directory"},
        {"a missing file", {"/nonexistent.wps"}, 1, "tarn: /nonexistent.wps: no such file\n"},
        {"objects into a file", {"--objects", (scratch / "a file").string(), sample.path()}, 1,
         "tarn: " + (scratch / "a file").string() + ": exists and is not a directory\n"},
    });
    EXPECT_EQ(tarnHtml({"--help"}).code, 0);
}

// One page from one document: several are tarn convert's, and the refusal says so. -o writes
// the page whole or not at all.
TEST(HtmlCommandTest, OneDocumentAndAnOutputFile) {
    const TemporaryDirectory scratch;
    const TemporaryFile sample = DocumentBuilder(Variant::FE04).text("words\r\n").writeCompoundFile();
    expectFailures(&tool::runHtmlCommand, {
        {"two files", {sample.path(), sample.path()}, 2, "for several, tarn convert --to html --out DIR"},
    });
    const std::string page = (scratch / "page.html").string();
    const CommandResult written = tarnHtml({"-o", page, sample.path()});
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(readWholeFile(page), tarnHtml({sample.path()}).out);
    // A "-" as the output name stands for standard output, so this must give the same bytes as the
    // page in the file.
    EXPECT_EQ(tarnHtml({"--output=-", sample.path()}).out, readWholeFile(page));

    // The page from the first run is already at this name, so a failed run that truncated it early
    // would be noticed.
    const CommandResult failed = tarnHtml({"-o", page, "/nonexistent.wps"});
    EXPECT_EQ(failed.code, 1);
    // Two messages in a fixed order: first why the input failed, then what that means for the
    // output file.
    EXPECT_EQ(failed.err, "tarn: /nonexistent.wps: no such file\ntarn: " + page +
                              ": not written, as a document cannot be converted\n");
    EXPECT_EQ(readWholeFile(page), tarnHtml({sample.path()}).out) << "the page that was there stays";
    // The one entry is page.html, so neither the successful write nor the failed one left a
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

TEST(HtmlCommandTest, FormattingThroughTheReader) {
    const TemporaryFile file = formattedDocument().writeCompoundFile();
    const CommandResult result = tarnHtml({file.path()});
    ASSERT_EQ(result.code, 0) << result.err;
    // Deliberately stops inside the style attribute. Each use either closes it with "> or first
    // adds declarations, as in ;font-weight:bold">, so the shared font part is written once.
    const std::string times =
        "<span style=\"font-family:&#39;Times New Roman&#39;, &quot;Liberation Serif&quot;, serif;font-size:12pt";
    // The tab cells follow from the stops c216 and r432. The left cell is 108pt wide, the centred
    // one runs from 108 to 324 with its middle at 216, and the right one from 324 to 432, ending
    // on its stop: 108 + 216 + 108 = 432.
    const std::string expected =
        "<main>\n"
        "<p>" + times + "\">Plain </span>" + times + ";font-weight:bold\">bold</span>" + times + "\"> </span>" +
        times + ";color:#FF0000\">red</span>" + times + "\"> </span>" + times + ";font-style:italic\">italic</span>" +
        times + "\"> </span>" + times + ";text-decoration-line:underline\">under</span>" + times + "\"> </span>" +
        times + ";text-decoration-line:line-through\">strike</span></p>\n"
        "<p style=\"text-align:center\"><span style=\"font-family:&#39;Arial&#39;, &quot;Liberation Sans&quot;, "
        "sans-serif;font-size:18pt\">Centred title</span></p>\n"
        "<p class=\"tabbed\"><span class=\"tab-line\" data-stops=\"c216 r432\">"
        "<span class=\"tab-cell\" style=\"min-width:108pt\"><span class=\"tab-text\">" + times + "\">L</span></span></span>"
        "<span class=\"tab-cell tab-center\" style=\"min-width:216pt\"><span class=\"tab-lead\">&#9;</span>"
        "<span class=\"tab-text tab-stop\">" + times + "\">C</span></span></span>"
        "<span class=\"tab-cell tab-right\" style=\"min-width:108pt\"><span class=\"tab-lead\">&#9;</span>"
        "<span class=\"tab-text tab-stop\">" + times + "\">R</span></span></span></span></p>\n"
        "<p style=\"margin-left:72pt;text-indent:18pt;margin-top:12pt\">" + times +
        "\">Indented, page <span class=\"field\">[page]</span>.</span></p>\n"
        "</main>\n";
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
}

TEST(HtmlCommandTest, TheHeaderAndFooterOfADocumentWorksWrote) {
    const fs::path file = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / "fe06-header-footer.wps";
    // Where the fixture is absent the test is skipped, not failed.
    if (!fs::exists(file)) GTEST_SKIP() << "fixture not present: " << file;
    const CommandResult result = tarnHtml({file.string()});
    ASSERT_EQ(result.code, 0) << result.err;
    // Each holds one empty paragraph with the usual header stops, so neither is drawn; the body
    // is in Times New Roman.
    EXPECT_NE(result.out.find("<body>\n<main>\n"
                              "<p><span style=\"font-family:&#39;Times New Roman&#39;, &quot;Liberation Serif&quot;, "
                              "serif;font-size:10pt\">This is an "
                              "example document made with Microsoft Works Word Processor 7.0</span></p>\n<p><br></p>\n"
                              "</main>\n</body>"),
              std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace tarn::testing
