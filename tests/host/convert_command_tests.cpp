// tarn convert: many documents at once, some broken, their outputs named, written whole and
// kept inside the output directory, the report lines, the progress and summary lines, usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "host/batch_plan.h"
#include "host/batch_report.h"
#include "host/commands.h"
#include "host/output_files.h"
#include "tests/host/converter_test_support.h"
#include "tests/support/document_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command inside the test process. Callers read the exit code from code, standard output
// from out and standard error from err.
CommandResult tarnConvert(const host::CommandArgs& args) { return runCommand(&host::runConvertCommand, args); }

// Messages and report lines hold paths as UTF-8 text, so expected strings are built with the same
// conversion the host code uses.
std::string u8(const fs::path& path) { return host::pathToUtf8(path); }

// Every file below directory, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& directory) {
    // The result is sorted because directory iteration has no defined order. Callers can then
    // compare it with a list in byte order.
    std::vector<std::string> files;
    // Directories are left out, so an empty one does not show up in the result. A directory that
    // does not exist makes the iterator throw, which fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (!entry.is_directory()) files.push_back(u8(entry.path().lexically_relative(directory)));
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty last line, but an empty line in the middle is kept and counts.
    // "a\n\nb\n" gives three lines, so stray blank output would upset the size checks.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Documents broken in the ways a real archive holds them.
std::vector<uint8_t> brokenDocument(size_t kind) {
    // One valid file is the source for the truncated kind. The sizes and bytes of the other kinds
    // do not depend on it.
    const std::vector<uint8_t> good = DocumentBuilder(Variant::FE04).text("fine\r\n").compoundFile();
    // Any index is accepted and the four kinds repeat: 5 gives 5 % 4 = 1, the file cut to a third
    // of its bytes.
    switch (kind % 4) {
        case 0: return std::vector<uint8_t>(3000, 0x5A);                                       // not a compound file
        case 1: return std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 3);    // cut short
        case 2: return DocumentBuilder(Variant::FE04).text("x").setU16(0, 0x1234).compoundFile();  // no Works header
        default: return {};                                                                   // empty
    }
}

TEST(ConvertCommandTest, AThousandDocumentsSomeBroken) {
    const TemporaryDirectory scratch;
    const fs::path in = scratch / "in";
    const fs::path out = scratch / "out";
    std::map<std::string, std::string> expectedText;  // output path below out -> text
    std::vector<std::string> broken;                  // input paths
    for (size_t i = 0; i < 1000; ++i) {
        const std::string folder = "shelf-" + std::to_string(i % 10) + "/";
        // Upper-case extensions count as well.
        const std::string stem = folder + "doc-" + std::to_string(i);
        const fs::path file = in / (stem + (i % 5 == 0 ? ".WPS" : ".wps"));
        // The broken indices are 13, 110, 207 and so on up to 983, which makes 11 documents. Here
        // i / 97 runs from 0 to 10, so each of the four kinds occurs at least twice. The check
        // comes before the one for multiples of 11, so 110, which meets both, is broken and gets
        // no expected text.
        if (i % 97 == 13) {
            writeWholeFile(file, brokenDocument(i / 97));
            broken.push_back(u8(file));
            continue;
        }
        const std::string number = std::to_string(i);
        if (i % 11 == 0) {
            // The digits are ASCII, so widening them one by one to 16 bits is correct. The
            // accented letter is outside ASCII and must come out as the two UTF-8 bytes C3 A9, and
            // the paragraph's carriage return as a single line feed.
            writeWholeFile(file, DocumentBuilder(Variant::Chunk).text16(u"Chunk \u00E9 " + std::u16string(number.begin(), number.end()) + u"\r").compoundFile());
            expectedText[stem + ".txt"] = "Chunk \xC3\xA9 " + number + "\n";
        } else {
            // The byte 02 in the text must come out as the visible placeholder [page], and each CR
            // LF as one line feed.
            writeWholeFile(file, DocumentBuilder(Variant::FE04).text("Document " + number + "\r\npage \x02\r\n").compoundFile());
            expectedText[stem + ".txt"] = "Document " + number + "\npage [page]\n";
        }
    }
    // Neither this file nor the directory with a .wps name below may be taken as a document. If
    // either were, the totals of 1000 further down would be 1001 or more.
    writeWholeFile(in / "shelf-0" / "notes.txt", std::string_view("not a document, not listed"));
    fs::create_directories(in / "shelf-1" / "folder.wps");

    // The report is written beside the output directory, not in it, so that the listing of out
    // holds converted documents alone. With eight workers the finishing order is open, which is
    // why the checks below search for lines instead of indexing them.
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--report", u8(scratch / "report.jsonl"),
                                              "-j", "8", u8(in)});
    EXPECT_EQ(result.code, 1) << "some documents failed";
    ASSERT_GE(broken.size(), 10u);
    // With 11 broken documents this is 989, the number both the summary line and the report have
    // to agree on.
    const size_t good = 1000 - broken.size();

    std::vector<std::string> expectedFiles;
    // The map iterates its keys in byte order, the same order filesBelow sorts in, so the two
    // lists can be compared directly.
    for (const auto& [output, text] : expectedText) expectedFiles.push_back(output);
    ASSERT_EQ(filesBelow(out), expectedFiles) << "every good document's output and no other file, no partial one";
    for (const auto& [output, text] : expectedText) ASSERT_EQ(readWholeFile(out / output), text) << output;

    const std::vector<std::string> errors = linesOf(result.err);
    for (const std::string& input : broken) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The colon and space after the path keep one path from matching a longer one that begins
        // with it.
        const auto line = std::find_if(errors.begin(), errors.end(),
                                       [&](const std::string& l) { return l.rfind("tarn: " + input + ": ", 0) == 0; });
        EXPECT_NE(line, errors.end()) << "no failure line for " << input << " in:\n" << result.err;
    }
    ASSERT_FALSE(errors.empty());
    // Only the part before the elapsed time is compared, since the time differs from run to run.
    EXPECT_EQ(errors.back().rfind("tarn convert: 1000 documents, " + std::to_string(good) + " converted, " +
                                      std::to_string(broken.size()) + " failed, in ",
                                  0),
              0u)
        << errors.back();
    // One line for each failure plus the summary, 12 in all. A progress line or a second message
    // for the same document would break this count.
    EXPECT_EQ(errors.size(), broken.size() + 1) << result.err;

    const std::vector<std::string> report = linesOf(readWholeFile(scratch / "report.jsonl"));
    EXPECT_EQ(report.size(), 1000u);
    // Counting the ok lines, together with the total of 1000, leaves exactly the broken ones for
    // the loop below.
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& l) { return l.find("\"status\":\"ok\",\"error\":null") != std::string::npos; }),
              static_cast<ptrdiff_t>(good));
    for (const std::string& input : broken) {
        // The path can be put into the expected JSON as it is because these names hold no
        // character that needs escaping.
        const auto line = std::find_if(report.begin(), report.end(),
                                       [&](const std::string& l) { return l.rfind("{\"path\":\"" + input + "\"", 0) == 0; });
        ASSERT_NE(line, report.end()) << input;
        EXPECT_NE(line->find("\"status\":\"failed\",\"error\":\""), std::string::npos) << *line;
        EXPECT_NE(line->find("\"bytes_out\":0,"), std::string::npos) << *line;
    }
}

TEST(ConvertCommandTest, OutputsAreNamedFromTheInputsPath) {
    using host::OutputFormat;
    // The root is removed because an output path has to stay relative to the output directory. For
    // a working directory /home/w, the input ../up/e.wps is expected at home/up/e.txt: resolved
    // first, then mirrored without its root.
    const fs::path cwd = fs::current_path().relative_path();
    struct Case {
        const char* input;
        OutputFormat format;
        fs::path expected;
    };
    // Only the last extension is replaced, so two.dots.wps keeps its inner dot. The inputs that
    // resolve to a directory, archive/.. and /, have no file name to build on and give an empty
    // path.
    const Case cases[] = {
        {"archive/a.wps", OutputFormat::kText, "archive/a.txt"},
        {"./archive/./b.WPS", OutputFormat::kHtml, "archive/b.html"},
        {"archive/x/../c.wps", OutputFormat::kText, "archive/c.txt"},
        {"no-extension", OutputFormat::kText, "no-extension.txt"},
        {"two.dots.wps", OutputFormat::kText, "two.dots.txt"},
        {"/abs/path/d.wps", OutputFormat::kText, "abs/path/d.txt"},
        {"../up/e.wps", OutputFormat::kText, (cwd.parent_path() / "up/e.txt").lexically_normal()},
        {"archive/..", OutputFormat::kText, ""},
        {"/", OutputFormat::kText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(host::outputPathFor(host::pathFromUtf8(c.input), c.format), c.expected);
    }
}

TEST(ConvertCommandTest, TwoInputsForOneOutputFailTheSecond) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "first" / "a.wps", DocumentBuilder(Variant::FE04).text("first").compoundFile());
    writeWholeFile(scratch / "second" / "a.wps", DocumentBuilder(Variant::FE04).text("second").compoundFile());
    const fs::path out = scratch / "out";
    // Files found in a directory argument are named relative to that argument, so both inputs map
    // to a.txt. The option is also given here in its --to=text form.
    const CommandResult result = tarnConvert({"--to=text", "--out", u8(out), u8(scratch / "first"), u8(scratch / "second")});
    EXPECT_EQ(result.code, 1);
    // The input named first keeps the output. The second is reported as a failure that names both
    // inputs, and its text must not replace what is there.
    EXPECT_EQ(readWholeFile(out / "a.txt"), "first");
    EXPECT_NE(result.err.find("tarn: " + u8(scratch / "second" / "a.wps") + ": its output " + u8(out / "a.txt") +
                              " is already the output of " + u8(scratch / "first" / "a.wps") + "\n"),
              std::string::npos)
        << result.err;
}

TEST(ConvertCommandTest, AnOutputIsReplacedWholeAndNeverWrittenThroughALink) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "x.wps", DocumentBuilder(Variant::FE04).text("new").compoundFile());
    writeWholeFile(scratch / "in" / "y.wps", DocumentBuilder(Variant::FE04).text("why").compoundFile());
    const fs::path out = scratch / "out";
    // The old text is longer than the new one, so writing over it without truncating would leave a
    // tail behind "new". This call also creates the output directory, which the symbolic link
    // below needs.
    writeWholeFile(out / "x.txt", std::string_view("an older and much longer text"));
    writeWholeFile(scratch / "outside.txt", std::string_view("keep"));
    fs::create_symlink(scratch / "outside.txt", out / "y.txt");
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(readWholeFile(out / "x.txt"), "new");
    // Following the link would have put "why" into this file outside the output directory. The
    // link itself has to be replaced by a regular file, which the next two checks confirm.
    EXPECT_EQ(readWholeFile(scratch / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(out / "y.txt"));
    EXPECT_EQ(readWholeFile(out / "y.txt"), "why");
}

TEST(ConvertCommandTest, AWriteThatFailsLeavesNothingBehind) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "x.wps", DocumentBuilder(Variant::FE04).text("x").compoundFile());
    const fs::path out = scratch / "out";
    // A directory where the output goes: the renaming into place fails after the text is written.
    writeWholeFile(out / "x.txt" / "keep", std::string_view("k"));
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("tarn: " + u8(scratch / "in" / "x.wps") + ": cannot write " + u8(out / "x.txt") + ": "),
              std::string::npos)
        << result.err;
    // filesBelow lists files of any name, so a leftover temporary file would appear here. The
    // directory in the way must also survive with its content.
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"x.txt/keep"}) << "the temporary file is gone";
}

TEST(ConvertCommandTest, ALinkedDirectoryInTheOutputTreeIsRefused) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "sub" / "a.wps", DocumentBuilder(Variant::FE04).text("a").compoundFile());
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    fs::create_directories(scratch / "elsewhere");
    // The document sub/a.wps would be written to out/sub/a.txt, which through this link lands in
    // elsewhere. The empty directory at the end shows that nothing went through.
    fs::create_directory_symlink(scratch / "elsewhere", out / "sub");
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find(u8(out / "sub") + " is a symbolic link"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

TEST(ConvertCommandTest, DocumentsFromAListToPages) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "a.wps", DocumentBuilder(Variant::FE04).text("alpha").compoundFile());
    writeWholeFile(scratch / "b.wps", DocumentBuilder(Variant::FE04).text("beta").compoundFile());
    // Lines may end in CR LF; blank lines are skipped. The paths are absolute, so they are
    // mirrored whole below the output directory.
    writeWholeFile(scratch / "list", u8(scratch / "a.wps") + "\r\n\r\n" + u8(scratch / "b.wps") + "\n");
    const fs::path out = scratch / "out";
    const CommandResult result = tarnConvert({"--to", "html", "--out", u8(out), "--files-from", u8(scratch / "list"),
                                              "--report", "-", "-j", "2"});
    EXPECT_EQ(result.code, 0) << result.err;
    // relative_path drops the root of the absolute scratch path, which gives the place below out
    // where the listed documents are mirrored.
    const fs::path mirrored = out / scratch.path().relative_path();
    EXPECT_NE(readWholeFile(mirrored / "a.html").find("<p>alpha</p>"), std::string::npos);
    EXPECT_NE(readWholeFile(mirrored / "b.html").find("<title>b.wps</title>"), std::string::npos);
    // Two workers may finish in either order, so only the number of lines is checked. It also
    // shows that the blank line in the list did not count as a document.
    EXPECT_EQ(linesOf(result.out).size(), 2u) << "the report on standard output:\n" << result.out;
}

TEST(ConvertCommandTest, ReportLinesAreJsonWhateverTheNames) {
    const TemporaryDirectory scratch;
    // The quote, the backslash and the line break each need escaping in JSON. An unescaped line
    // break would split the record, and the count of two lines below would fail.
    const std::string strange = "we\"ird\\name\nwith a line.wps";
    const std::string notUtf8 = "latin-\xE9.wps";
    writeWholeFile(scratch / "in" / strange, DocumentBuilder(Variant::FE04).text("x").compoundFile());
    writeWholeFile(scratch / "in" / notUtf8, std::string_view("broken"));
    const CommandResult result =
        tarnConvert({"--to", "text", "--out", u8(scratch / "out"), "--report", "-", u8(scratch / "in")});
    std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    // Lines come in the order the documents finish; sorted, "latin-" comes before "we".
    std::sort(lines.begin(), lines.end());
    const std::string base = u8(scratch / "in") + "/";
    // The lone byte E9 is not valid UTF-8, so the report shows the replacement character, bytes EF
    // BF BD, in its place.
    EXPECT_EQ(lines[0].rfind("{\"path\":\"" + base + "latin-\xEF\xBF\xBD.wps\",\"output\":\"", 0), 0u) << lines[0];
    // The six bytes read are the word "broken". The document that converts, checked below, writes
    // one byte, its text "x".
    EXPECT_NE(lines[0].find("\"status\":\"failed\",\"error\":\"not a readable Works document\",\"bytes_in\":6,"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"path\":\"" + base + "we\\\"ird\\\\name\\nwith a line.wps\"", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\"status\":\"ok\",\"error\":null,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"bytes_out\":1,\"seconds\":"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].back(), '}');
}

TEST(ConvertCommandTest, UsageAndUnusableFiles) {
    const TemporaryDirectory scratch;
    const std::string out = u8(scratch / "out");
    writeWholeFile(scratch / "a file", std::string_view("x"));
    // Bad usage gives exit code 2, while the unusable files and directories further down give 1.
    // None of these cases needs x.wps to exist. "8x" must be refused as a whole, not read as 8.
    expectFailures(&host::runConvertCommand, {
        {"no --to", {"--out", out, "x.wps"}, 2, "--to is missing"},
        {"an unknown format", {"--to", "pdf", "--out", out, "x.wps"}, 2, "--to wants text or html"},
        {"no --out", {"--to", "text", "x.wps"}, 2, "--out is missing"},
        {"no documents", {"--to", "text", "--out", out}, 2, "no FILE, DIRECTORY or --files-from given"},
        {"no workers", {"--to", "text", "--out", out, "-j", "0", "x.wps"}, 2, "-j wants a number of workers"},
        {"workers not a number", {"--to", "text", "--out", out, "--jobs", "8x", "x.wps"}, 2, "-j wants a number"},
        {"header with pages", {"--to", "html", "--header", "--out", out, "x.wps"}, 2, "--header and --footer go with"},
        {"an unknown option", {"--to", "text", "--out", out, "--fast", "x.wps"}, 2, "unknown option '--fast'"},
    });
    EXPECT_FALSE(fs::exists(out)) << "bad usage makes nothing";
    expectFailures(&host::runConvertCommand, {
        {"a list that is not there", {"--to", "text", "--out", out, "--files-from", "/nonexistent/list"}, 1,
         "tarn: /nonexistent/list: cannot read the list of documents\n"},
        {"an output directory that is a file", {"--to", "text", "--out", u8(scratch / "a file"), "x.wps"}, 1,
         "exists and is not a directory"},
        {"a report that cannot be written", {"--to", "text", "--out", out, "--report", "/nonexistent/r.jsonl", "x.wps"},
         1, "tarn: /nonexistent/r.jsonl: cannot write the report\n"},
    });
    // Help that was asked for is a success, so it goes to standard output with exit code 0.
    const CommandResult help = tarnConvert({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: tarn convert", 0), 0u);
}

TEST(ConvertCommandTest, ProgressAndSummaryLines) {
    struct Case {
        host::BatchTally tally;
        const char* progress;
        const char* summary;
    };
    // The tally holds total, done, failed and seconds, and done includes the failures: 500 done
    // with 3 failed gives 497 converted. The bar has 24 places, so 500 of 1000 fills 12, and 500
    // in 2.0 seconds is 250 documents/s. With zero seconds the rate is left out, as there is
    // nothing to divide by. With no documents the bar counts as full.
    const Case cases[] = {
        {{1000, 500, 3, 2.0}, "[############------------] 500/1000 done, 3 failed, 250 documents/s",
         "tarn convert: 1000 documents, 497 converted, 3 failed, in 2.00 s (250 documents/s)"},
        {{1, 1, 0, 0.0}, "[########################] 1/1 done, 0 failed",
         "tarn convert: 1 document, 1 converted, 0 failed, in 0.00 s"},
        {{0, 0, 0, 0.5}, "[########################] 0/0 done, 0 failed, 0 documents/s",
         "tarn convert: 0 documents, 0 converted, 0 failed, in 0.50 s (0 documents/s)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::progressLine(c.tally), c.progress);
        EXPECT_EQ(host::summaryLine(c.tally), c.summary);
    }
}

}  // namespace
}  // namespace tarn::testing
