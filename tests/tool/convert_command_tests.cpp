// SPDX-License-Identifier: MIT
// tarn convert: many documents at once, some broken, their outputs named, written whole and
// kept inside the output directory, the report lines, the progress and summary lines, usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

#include "tool/batch_plan.h"
#include "tool/batch_report.h"
#include "tool/progress_line.h"
#include "tool/commands.h"
#include "tool/output_files.h"
#include "tests/support/converter_test_support.h"
#include "testkit/document_builder.h"
#include "testkit/object_table_builder.h"
#include "testkit/compound_file_writer.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

// Runs whole batches in process: documents built in a scratch folder go through the convert
// command, and the tests compare the files below the output folder, the exit code, the lines on
// standard error and the JSON report. Helpers list a tree, split text into lines and pick fields
// out of report lines. Comparing the complete list of files also catches one that should not be
// there. Workers finish in no fixed order, so report lines are looked up or sorted before they are
// compared. Path naming, progress and summary lines are tested by calling their functions
// directly.
CommandResult tarnConvert(const tool::CommandArgs& args) { return runCommand(&tool::runConvertCommand, args); }

std::string u8(const fs::path& path) { return tool::pathToUtf8(path); }

// Every file below directory, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& directory) {
    // Paths are made relative by their text alone, so a linked file is listed under its own name,
    // not its target's. Links to directories count as directories here: they are neither listed
    // nor entered.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (!entry.is_directory()) files.push_back(u8(entry.path().lexically_relative(directory)));
    // Directory iteration has no defined order. Sorting by bytes means that the lists the tests
    // expect must be in byte order too.
    std::sort(files.begin(), files.end());
    return files;
}

// A newline at the end of the text makes no extra empty line, so the size of the result is the
// number of lines: "a\nb\n" gives 2.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Documents broken in the ways a real archive holds them.
std::vector<uint8_t> brokenDocument(size_t kind) {
    const std::vector<uint8_t> good = DocumentBuilder(Variant::FE04).text("fine\r\n").compoundFile();
    // The remainder lets a caller pass a rising number and go through the four kinds in turn.
    switch (kind % 4) {
        case 0: return std::vector<uint8_t>(3000, 0x5A);                                       // not a compound file
        case 1: return std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 3);    // cut short
        case 2: return DocumentBuilder(Variant::FE04).text("x").setU16(0, 0x1234).compoundFile();  // no Works header
        default: return {};                                                                   // empty
    }
}

// One bad document must cost neither the others nor the bookkeeping. Output files, failure lines
// and report lines are each checked against the same two collections, so a document that is lost
// or told twice shows up in one of the counts.
TEST(ConvertCommandTest, AThousandDocumentsSomeBroken) {
    const TemporaryDirectory scratch;
    const fs::path in = scratch / "in";
    const fs::path out = scratch / "out";
    std::map<std::string, std::string> expectedText;  // output path below out -> text
    std::vector<std::string> broken;                  // input paths
    for (size_t i = 0; i < 1000; ++i) {
        const std::string folder = "shelf-" + std::to_string(i % 10) + "/";  // below in/, which out/ keeps
        // Upper-case extensions count as well.
        const std::string stem = folder + "doc-" + std::to_string(i);
        const fs::path file = in / (stem + (i % 5 == 0 ? ".WPS" : ".wps"));
        // True for 13, 110, 207 and so on up to 983, which makes 11 broken documents and 989 good
        // ones. i / 97 then runs from 0 to 10, so each kind of damage comes up at least twice.
        if (i % 97 == 13) {
            writeWholeFile(file, brokenDocument(i / 97));
            broken.push_back(u8(file));
            continue;
        }
        const std::string number = std::to_string(i);
        if (i % 11 == 0) {
            // The iterator range widens each digit to a 16-bit unit, which is right for ASCII. The
            // closing \r of this variant comes out as a newline.
            writeWholeFile(file, DocumentBuilder(Variant::Chunk).text16(u"Chunk \u00E9 " + std::u16string(number.begin(), number.end()) + u"\r").compoundFile());
            expectedText["in/" + stem + ".txt"] = "Chunk \xC3\xA9 " + number + "\n";
        } else {
            // The character 2 in the text comes out as [page], and each CR LF as a single newline.
            writeWholeFile(file, DocumentBuilder(Variant::FE04).text("Document " + number + "\r\npage \x02\r\n").compoundFile());
            expectedText["in/" + stem + ".txt"] = "Document " + number + "\npage [page]\n";
        }
    }
    // Neither of these may count as a document: a file with another extension, and a directory
    // whose name ends like a document's. Were one taken, the totals below would be 1001.
    writeWholeFile(in / "shelf-0" / "notes.txt", std::string_view("not a document, not listed"));
    fs::create_directories(in / "shelf-1" / "folder.wps");

    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--report", u8(scratch / "report.jsonl"),
                                              "-j", "8", u8(in)});
    EXPECT_EQ(result.code, 1) << "some documents failed";
    // Guards the test itself: with no broken documents the loops over them would check nothing.
    ASSERT_GE(broken.size(), 10u);
    const size_t good = 1000 - broken.size();

    // The map is ordered by its keys, so this list is already in the byte order filesBelow
    // returns.
    std::vector<std::string> expectedFiles;
    for (const auto& [output, text] : expectedText) expectedFiles.push_back(output);
    ASSERT_EQ(filesBelow(out), expectedFiles) << "every good document's output and no other file, no partial one";
    for (const auto& [output, text] : expectedText) ASSERT_EQ(readWholeFile(out / output), text) << output;

    const std::vector<std::string> errors = linesOf(result.err);
    for (const std::string& input : broken) {
        // rfind with position 0 can match only at the start, so comparing its result with 0 asks
        // whether the line begins with this text. The same idiom is used for the other line
        // checks.
        const auto line = std::find_if(errors.begin(), errors.end(),
                                       [&](const std::string& l) { return l.rfind("tarn: " + input + ": ", 0) == 0; });
        EXPECT_NE(line, errors.end()) << "no failure line for " << input << " in:\n" << result.err;
    }
    ASSERT_FALSE(errors.empty());
    // The comparison stops before the time and the rate, which differ from run to run.
    EXPECT_EQ(errors.back().rfind("tarn convert: 1000 documents, " + std::to_string(good) + " converted, " +
                                      std::to_string(broken.size()) + " failed, in ",
                                  0),
              0u)
        << errors.back();
    // One line for each broken document and the summary, 12 in all: no progress line or other note
    // may reach standard error here.
    EXPECT_EQ(errors.size(), broken.size() + 1) << result.err;

    const std::vector<std::string> report = linesOf(readWholeFile(scratch / "report.jsonl"));
    EXPECT_EQ(report.size(), 1000u);
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& l) { return l.find("\"status\":\"ok\",\"error\":null") != std::string::npos; }),
              static_cast<ptrdiff_t>(good));
    for (const std::string& input : broken) {
        // The quote that closes the path is part of the prefix, so a longer path that starts alike
        // does not match.
        const auto line = std::find_if(report.begin(), report.end(),
                                       [&](const std::string& l) { return l.rfind("{\"path\":\"" + input + "\"", 0) == 0; });
        ASSERT_NE(line, report.end()) << input;
        EXPECT_NE(line->find("\"status\":\"failed\",\"error\":\""), std::string::npos) << *line;
        // A failed document still has its line in the report, with 0 bytes written, so the report
        // covers all 1000 inputs.
        EXPECT_NE(line->find("\"bytes_out\":0,"), std::string::npos) << *line;
    }
}

TEST(ConvertCommandTest, AListsPathsNameTheirOutputs) {
    using convert::OutputFormat;
    struct Case {
        const char* input;
        OutputFormat format;
        fs::path expected;
    };
    const Case cases[] = {
        {"archive/a.wps", OutputFormat::kText, "archive/a.txt"},
        {"./archive/./b.WPS", OutputFormat::kHtml, "archive/b.html"},
        {"archive/x/../c.wps", OutputFormat::kText, "archive/c.txt"},
        {"no-extension", OutputFormat::kText, "no-extension.txt"},
        {"two.dots.wps", OutputFormat::kText, "two.dots.txt"},
        {"f.wps", OutputFormat::kRtf, "f.rtf"},
        {"g.wps", OutputFormat::kMarkdown, "g.md"},
        {"h.wps", OutputFormat::kDocx, "h.docx"},
        {"i.wps", OutputFormat::kOdt, "i.odt"},
        // Absolute, or climbing out: nothing of the path can be kept below the output directory.
        {"/abs/path/d.wps", OutputFormat::kText, "d.txt"},
        {"../up/e.wps", OutputFormat::kText, "e.txt"},
        {"archive/..", OutputFormat::kText, ""},
        {"/", OutputFormat::kText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(tool::outputPathFor(tool::pathFromUtf8(c.input), c.format), c.expected);
    }
}

TEST(ConvertCommandTest, ADirectoryKeepsItsNameAFileTakesItsBaseName) {
    const TemporaryDirectory scratch;
    // The two folders hold documents of the same names: each keeps its own below the output.
    for (const char* shelf : {"shelf-1", "shelf-2"})
        for (const char* name : {"a.wps", "sub/b.wps"})
            writeWholeFile(scratch / "archive" / shelf / name,
                           DocumentBuilder(Variant::FE04).text(std::string(shelf) + " " + name).compoundFile());
    // Given as a single file further down, so loose/deep must not appear below the output
    // directory.
    writeWholeFile(scratch / "loose" / "deep" / "single.wps", DocumentBuilder(Variant::FE04).text("single").compoundFile());
    const fs::path out = scratch / "out";
    // A trailing separator changes nothing, as with cp -r.
    const CommandResult result =
        tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "archive" / "shelf-1"),
                     u8(scratch / "archive" / "shelf-2") + "/", u8(scratch / "loose" / "deep" / "single.wps")});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"shelf-1/a.txt", "shelf-1/sub/b.txt", "shelf-2/a.txt",
                                                         "shelf-2/sub/b.txt", "single.txt"}));
    // Each document's text is its own shelf and name, so the contents show that the output came
    // from shelf-2 and not from the document of the same name in shelf-1.
    EXPECT_EQ(readWholeFile(out / "shelf-2" / "sub" / "b.txt"), "shelf-2 sub/b.wps");
    EXPECT_EQ(readWholeFile(out / "single.txt"), "single");
}

// With --parents, operands keep their relative paths as a list's paths do: two batches of
// arguments from xargs land where one list would put them.
TEST(ConvertCommandTest, WithParentsOperandsKeepTheirRelativePaths) {
    const TemporaryDirectory scratch;
    for (const char* name : {"shelf-1/a.wps", "shelf-2/a.wps", "shelf-2/sub/b.wps"})
        writeWholeFile(scratch / "archive" / name, DocumentBuilder(Variant::FE04).text(name).compoundFile());
    const fs::path out = scratch / "out";
    // The operands are relative, so the run has to start in the archive folder. The current
    // directory belongs to the whole process: it is put back before scratch is removed, or later
    // tests would start in a folder that is gone.
    const fs::path before = fs::current_path();
    fs::current_path(scratch / "archive");
    // The leading "./" leaves no trace in the output path. The directory shelf-2/sub keeps shelf-2
    // in front of it, where without --parents it would give sub/b.txt.
    const CommandResult result =
        tarnConvert({"--to", "text", "--parents", "--out", u8(out), "./shelf-1/a.wps", "shelf-2/a.wps", "shelf-2/sub"});
    fs::current_path(before);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"shelf-1/a.txt", "shelf-2/a.txt", "shelf-2/sub/b.txt"}));
    EXPECT_EQ(readWholeFile(out / "shelf-2" / "a.txt"), "shelf-2/a.wps");
}

// --objects: each page's objects in a folder of their own beside it, a picture under its
// picture's extension, every link relative to the page.
TEST(ConvertCommandTest, ObjectsGoIntoAFolderBesideEachPage) {
    const TemporaryDirectory scratch;
    ObjectTableBuilder objects;
    // The eight bytes of the PNG signature and filler that is no picture data: the .png extension
    // has to come from the signature. The object "tiny" has no such start and gets .bin.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');
    objects.inStream(1, 0, 0, "tiny").inStream(3, 0, 0, png);
    DocumentBuilder builder(Variant::FE04);
    // Two object characters, one for each object in the table, in the same order.
    builder.text("one \x07 and two \x07.\r\n");
    objects.placeInto(builder, 16384);
    CompoundFileWriter writer;
    // placeInto adds to the builder, so the stream is taken from it only after that.
    writer.addStream("MN0", builder.stream());
    writeWholeFile(scratch / "in" / "my notes.wps", writer.build());
    writeWholeFile(scratch / "in" / "plain.wps", DocumentBuilder(Variant::FE04).text("no objects").compoundFile());
    const fs::path out = scratch / "out";
    const CommandResult result = tarnConvert({"--to", "html", "--objects", "--out", u8(out), u8(scratch / "in")});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"in/my notes.html", "in/my notes.objects/object-0.bin",
                                                         "in/my notes.objects/object-1.png", "in/plain.html"}))
        << "a folder only for a document with objects, nothing else left";
    EXPECT_EQ(readWholeFile(out / "in" / "my notes.objects" / "object-1.png"), png);
    const std::string page = readWholeFile(out / "in" / "my notes.html");
    // The folder has a real space in its name on disk, but in the page's link the space has to be
    // written as %20.
    EXPECT_NE(page.find("\"my%20notes.objects/object-1.png\""), std::string::npos) << page;
    // Only pages can link to object files, so --objects with text is bad usage, exit code 2, and
    // not an option passed over in silence.
    EXPECT_EQ(tarnConvert({"--to", "text", "--objects", "--out", u8(out), u8(scratch / "in")}).code, 2);
}

TEST(ConvertCommandTest, TwoDocumentsForOneOutputFailTheSecond) {
    // Each case: the documents (below the scratch folder), what the run is given, the output
    // the first keeps and the failure line of the second, with SCRATCH and OUT for the folders.
    struct Case {
        const char* name;
        std::vector<std::string> documents;
        std::vector<std::string> operands;  // below the scratch folder
        std::vector<std::string> listed;    // absolute, in a list
        const char* kept;                   // below out, holding the first document's text
        const char* refusal;
    };
    // A folder operand claims its name below the output directory. In the third case the folder
    // a.txt therefore collides with the file a.wps, whose output would be a.txt as well. In the
    // fourth the two documents come from one walk, and a.WPS is first because 'W' sorts before
    // 'w'.
    const Case cases[] = {
        {"two folders of one name", {"first/docs/a.wps", "second/docs/a.wps"}, {"first/docs", "second/docs"}, {},
         "docs/a.txt",
         "tarn: SCRATCH/second/docs/a.wps: its output folder OUT/docs is already the output of SCRATCH/first/docs"},
        {"two files of one name", {"first/a.wps", "second/a.wps"}, {"first/a.wps", "second/a.wps"}, {}, "a.txt",
         "tarn: SCRATCH/second/a.wps: its output OUT/a.txt is already the output of SCRATCH/first/a.wps"},
        {"a folder and a file of one output name", {"first/a.txt/b.wps", "second/a.wps"}, {"first/a.txt", "second/a.wps"},
         {}, "a.txt/b.txt",
         "tarn: SCRATCH/second/a.wps: its output OUT/a.txt is already the output of SCRATCH/first/a.txt"},
        {"names that differ in the extension's case", {"docs/a.WPS", "docs/a.wps"}, {"docs"}, {}, "docs/a.txt",
         "tarn: SCRATCH/docs/a.wps: its output OUT/docs/a.txt is already the output of SCRATCH/docs/a.WPS"},
        {"absolute paths in a list", {"first/a.wps", "second/a.wps"}, {}, {"first/a.wps", "second/a.wps"}, "a.txt",
         "tarn: SCRATCH/second/a.wps: its output OUT/a.txt is already the output of SCRATCH/first/a.wps"},
        {"a listed path and an operand", {"first/a.wps", "second/a.wps"}, {"first/a.wps"}, {"second/a.wps"}, "a.txt",
         "tarn: SCRATCH/second/a.wps: its output OUT/a.txt is already the output of SCRATCH/first/a.wps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory scratch;
        for (const std::string& document : c.documents)
            writeWholeFile(scratch / document, DocumentBuilder(Variant::FE04).text(document).compoundFile());
        const fs::path out = scratch / "out";
        // With three workers the second document may be converted before the first, yet the one
        // given first must keep the output: the choice may not depend on timing.
        tool::CommandArgs args = {"--to=text", "--out", u8(out), "-j", "3"};
        for (const std::string& operand : c.operands) args.push_back(u8(scratch / operand));
        // The list goes to the run as a file of absolute paths, one to a line. When operands are
        // given too, the last case shows that the operand counts as first.
        if (!c.listed.empty()) {
            std::string list;
            for (const std::string& listed : c.listed) list += u8(scratch / listed) + "\n";
            writeWholeFile(scratch / "list", list);
            args.insert(args.end(), {"--files-from", u8(scratch / "list")});
        }
        const CommandResult result = tarnConvert(args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(filesBelow(out), std::vector<std::string>{c.kept}) << "the second writes nothing";
        // Each document's text is its own path below scratch, so the contents tell whose output
        // was kept. documents[0] must therefore be the expected winner in every case.
        EXPECT_EQ(readWholeFile(out / c.kept), c.documents[0]);
        std::string refusal = c.refusal;
        // Puts the real folders in for the two words, SCRATCH first. Each inner loop runs until
        // its word is no longer found, so the path of the scratch folder must not hold either
        // word.
        for (const auto& [word, folder] : {std::pair<std::string, fs::path>{"SCRATCH", scratch.path()}, {"OUT", out}})
            for (size_t at; (at = refusal.find(word)) != std::string::npos;) refusal.replace(at, word.size(), u8(folder));
        // The newline is part of the search, so the refusal has to end where the line ends.
        EXPECT_NE(result.err.find(refusal + "\n"), std::string::npos) << result.err;
    }
}

TEST(ConvertCommandTest, AnOutputIsReplacedWholeAndNeverWrittenThroughALink) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "x.wps", DocumentBuilder(Variant::FE04).text("new").compoundFile());
    writeWholeFile(scratch / "in" / "y.wps", DocumentBuilder(Variant::FE04).text("why").compoundFile());
    const fs::path out = scratch / "out";
    // The old text is longer than the new one on purpose: writing over it in place without cutting
    // it off would leave its tail behind.
    writeWholeFile(out / "in" / "x.txt", std::string_view("an older and much longer text"));
    writeWholeFile(scratch / "outside.txt", std::string_view("keep"));
    // The output's name is already taken by a link that leads out of the output directory. Writing
    // through it would change outside.txt; the run has to put a plain file in the place of the
    // link.
    fs::create_symlink(scratch / "outside.txt", out / "in" / "y.txt");
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(readWholeFile(out / "in" / "x.txt"), "new");
    EXPECT_EQ(readWholeFile(scratch / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(out / "in" / "y.txt"));
    EXPECT_EQ(readWholeFile(out / "in" / "y.txt"), "why");
}

TEST(ConvertCommandTest, AWriteThatFailsLeavesNothingBehind) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "x.wps", DocumentBuilder(Variant::FE04).text("x").compoundFile());
    const fs::path out = scratch / "out";
    // A directory where the output goes: the renaming into place fails after the text is written.
    writeWholeFile(out / "in" / "x.txt" / "keep", std::string_view("k"));
    // The file inside the directory serves as a witness: it must still be there, and alone, after
    // the failed run.
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 1);
    // The line names both the document and the output. What follows the last colon is the system's
    // own reason, which is left out of the comparison.
    EXPECT_NE(result.err.find("tarn: " + u8(scratch / "in" / "x.wps") + ": cannot write " + u8(out / "in" / "x.txt") + ": "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"in/x.txt/keep"}) << "the temporary file is gone";
}

TEST(ConvertCommandTest, ALinkedDirectoryInTheOutputTreeIsRefused) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "sub" / "a.wps", DocumentBuilder(Variant::FE04).text("a").compoundFile());
    const fs::path out = scratch / "out";
    fs::create_directories(out / "in");
    fs::create_directories(scratch / "elsewhere");
    // The link stands in the middle of the output path in/sub/a.txt. Following it would write
    // a.txt into elsewhere, outside the output directory, so the document fails instead.
    fs::create_directory_symlink(scratch / "elsewhere", out / "in" / "sub");
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find(u8(out / "in" / "sub") + " is a symbolic link"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

TEST(ConvertCommandTest, DocumentsFromAListToPages) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "a.wps", DocumentBuilder(Variant::FE04).text("alpha").compoundFile());
    writeWholeFile(scratch / "b.wps", DocumentBuilder(Variant::FE04).text("beta").compoundFile());
    // Lines may end in CR LF; blank lines are skipped. The paths are absolute, so their outputs
    // take their base names.
    writeWholeFile(scratch / "list", u8(scratch / "a.wps") + "\r\n\r\n" + u8(scratch / "b.wps") + "\n");
    const fs::path out = scratch / "out";
    // With "--report -" the report goes to standard output, which must then hold nothing but
    // report lines. Two documents make two lines; the blank line of the list makes none.
    const CommandResult result = tarnConvert({"--to", "html", "--out", u8(out), "--files-from", u8(scratch / "list"),
                                              "--report", "-", "-j", "2"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(readWholeFile(out / "a.html").find("<p>alpha</p>"), std::string::npos);
    // The page's title is the document's file name with its extension, while the output's own name
    // has the extension replaced.
    EXPECT_NE(readWholeFile(out / "b.html").find("<title>b.wps</title>"), std::string::npos);
    EXPECT_EQ(linesOf(result.out).size(), 2u) << "the report on standard output:\n" << result.out;
}

// The formats people edit again: each document to its file, as its own subcommand writes it,
// and an RTF object that is no picture a warning on standard error and in the report.
TEST(ConvertCommandTest, DocumentsToRtfAndMarkdown) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in/a.wps", DocumentBuilder(Variant::FE04).text("alpha *star*\r\n").compoundFile());
    ObjectTableBuilder objects;
    objects.inStream(1, 0, 0, "not a picture");
    DocumentBuilder withObject(Variant::FE04);
    withObject.text("an object \x07.\r\n");
    // The table goes into the builder before compoundFile is called below, which has to see it.
    objects.placeInto(withObject, 16384);
    writeWholeFile(scratch / "in/b.wps", withObject.compoundFile());
    for (const char* format : {"rtf", "md"}) {
        SCOPED_TRACE(format);
        const fs::path out = scratch / (std::string("out-") + format);
        const CommandResult result =
            tarnConvert({"--to", format, "--out", u8(out), "--report", "-", "--quiet", u8(scratch / "in")});
        // An object that cannot go into the RTF is a warning and not a failure, so the exit code
        // stays 0.
        EXPECT_EQ(result.code, 0) << result.err;
        const CommandFunction single = std::string(format) == "rtf" ? &tool::runRtfCommand : &tool::runMarkdownCommand;
        for (const char* name : {"a", "b"}) {
            const fs::path output = out / "in" / (std::string(name) + "." + format);
            ASSERT_TRUE(fs::exists(output)) << output;
            // The subcommand writes to standard output when no output is named. Its bytes are the
            // reference: a batch may not write a document differently.
            EXPECT_EQ(readWholeFile(output), runCommand(single, {u8(scratch / "in" / name) + ".wps"}).out);
        }
        const bool rtf = std::string(format) == "rtf";
        // Comparing the two bools checks both directions: the warning must be in the report of the
        // RTF run and must be absent from that of the Markdown run.
        EXPECT_EQ(result.out.find("object 0 is not a PNG or JPEG picture") != std::string::npos, rtf) << result.out;
    }
    EXPECT_NE(readWholeFile(scratch / "out-md/in/a.md").find("alpha \\*star\\*"), std::string::npos);
    EXPECT_EQ(readWholeFile(scratch / "out-rtf/in/a.rtf").rfind("{\\rtf1", 0), 0u);
}

TEST(ConvertCommandTest, ReportLinesAreJsonWhateverTheNames) {
    const TemporaryDirectory scratch;
    // A quote, a backslash and a newline all need escaping in JSON. An unescaped newline would
    // also split the report line in two.
    const std::string strange = "we\"ird\\name\nwith a line.wps";
    // The byte 0xE9 followed by '.' is not valid UTF-8, while JSON text has to be. This file also
    // holds no document, so it covers the failure line.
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
    // The invalid byte shows as U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(lines[0].rfind("{\"path\":\"" + base + "latin-\xEF\xBF\xBD.wps\",\"output\":\"", 0), 0u) << lines[0];
    // The six bytes of "broken" are counted as read even though the conversion failed. The failure
    // is given twice, as a sentence and as a code.
    EXPECT_NE(lines[0].find("\"status\":\"failed\",\"error\":\"not a compound file\",\"error_code\":\"not-compound\",\"bytes_in\":6,"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"path\":\"" + base + "we\\\"ird\\\\name\\nwith a line.wps\"", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\"status\":\"ok\",\"error\":null,"), std::string::npos) << lines[1];
    // The document's text is the single character x, so the output is one byte long.
    EXPECT_NE(lines[1].find("\"bytes_out\":1,\"seconds\":"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].back(), '}');
}

// The bytes a report's base64 field stands for.
std::string fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // Collects six bits for each digit and gives off a byte as soon as eight are there. "YQ==" has
    // the values 24 and 16: 24 * 64 + 16 = 1552 in 12 bits, and 1552 >> 4 = 97, the letter a. Bits
    // already used stay in group, where the mask hides them until they are shifted out at the top.
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the data. Bits left over at this point make no whole byte and are dropped.
        if (c == '=') break;
        // The place of a digit in the alphabet is its value. A character outside the alphabet
        // would give npos and spoil the bytes, so only well-formed base64 may be passed.
        group = (group << 6) | static_cast<uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

// The string value of "key":"..." in a report line (no escapes in it); "" when absent.
std::string fieldOf(const std::string& line, const std::string& key) {
    // The quotes around the key and after the colon are part of the search, so "path" does not
    // match "path_bytes", and a field whose value is null counts as absent.
    const std::string start = "\"" + key + "\":\"";
    const size_t at = line.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return line.substr(from, line.find('"', from) - from);
}

TEST(ConvertCommandTest, ReportLinesLeadBackToNamesThatAreNotUtf8) {
    const TemporaryDirectory scratch;
    // Two names a lossy decoding makes one: each line must still tell its file.
    const std::vector<std::string> names = {"a\xFF.wps", "a\xFE.wps", "plain-\xC3\xA9.wps"};
    for (const std::string& name : names) writeWholeFile(scratch / "in" / name, DocumentBuilder(Variant::FE04).text(name.substr(0, 1)).compoundFile());
    const fs::path out = scratch / "out";
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--report", "-", u8(scratch / "in")});
    EXPECT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), names.size()) << result.out;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string input = u8(scratch / "in") + "/" + name;
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return fromBase64(fieldOf(l, "path_bytes")) == input || fieldOf(l, "path") == input;
        });
        ASSERT_NE(line, lines.end()) << result.out;
        const bool utf8 = name.find('\xFF') == std::string::npos && name.find('\xFE') == std::string::npos;
        EXPECT_EQ(fieldOf(*line, "path"), utf8 ? input : u8(scratch / "in") + "/a\xEF\xBF\xBD.wps") << "readable";
        // "_bytes" before a quote fits path_bytes and output_bytes but not bytes_in or bytes_out,
        // which every line may have.
        EXPECT_EQ(line->find("_bytes\"") == std::string::npos, utf8) << "exact bytes only where needed: " << *line;
        if (utf8) continue;
        std::string output = u8(out) + "/in/" + name;
        // The last four bytes are the extension .wps; the broken byte before it must come through
        // to the output's name unchanged.
        output.replace(output.size() - 4, 4, ".txt");
        EXPECT_EQ(fromBase64(fieldOf(*line, "output_bytes")), output) << *line;
        EXPECT_TRUE(fs::exists(fromBase64(fieldOf(*line, "output_bytes"))));
    }
}

TEST(ConvertCommandTest, AListLineWithANulByteIsRefused) {
    const TemporaryDirectory scratch;
    // The path cut at the NUL names a document: it must not be converted in the line's stead.
    writeWholeFile(scratch / "a", DocumentBuilder(Variant::FE04).text("cut").compoundFile());
    writeWholeFile(scratch / "good.wps", DocumentBuilder(Variant::FE04).text("good").compoundFile());
    // The zero byte is appended as a string of length 1. Within a literal it would end the text,
    // and "b.wps" would be lost.
    const std::string withNul = u8(scratch / "a") + std::string(1, '\0') + "b.wps";
    writeWholeFile(scratch / "list", withNul + "\n" + u8(scratch / "good.wps") + "\n");
    const fs::path out = scratch / "out";
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--files-from", u8(scratch / "list"),
                                              "--report", u8(scratch / "report.jsonl")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"good.txt"}) << "no output for the cut path";
    const std::vector<std::string> errors = linesOf(result.err);
    // One line for the refused path and the summary. The size is asserted because the lines are
    // read by index.
    ASSERT_EQ(errors.size(), 2u) << result.err;
    EXPECT_EQ(errors[0], "tarn: " + u8(scratch / "a") + "\\0b.wps: a file name cannot hold a NUL byte");
    const std::vector<std::string> report = linesOf(readWholeFile(scratch / "report.jsonl"));
    ASSERT_EQ(report.size(), 2u);
    const auto refused = std::find_if(report.begin(), report.end(), [&](const std::string& l) {
        return l.rfind("{\"path\":\"" + u8(scratch / "a") + "\\u0000b.wps\",\"output\":null,\"status\":\"failed\","
                       "\"error\":\"a file name cannot hold a NUL byte\"", 0) == 0;
    });
    EXPECT_NE(refused, report.end()) << report[0] << "\n" << report[1];
}

TEST(ConvertCommandTest, AnOutputIsNeverWrittenOverADocument) {
    // Each case: docs/a.wps and docs/a.txt (a document too) in a folder, the output directory
    // and the paths given, below the scratch folder. The victim is a document one output would
    // be, by its own name or another: an input, or one a later input may name, so that nothing
    // the run has not read yet is lost.
    struct Case {
        const char* name;
        const char* out;
        std::vector<std::string> inputs;
        const char* victim;
        const char* refused;  // the input refused, and the end of its failure line
        const char* why;
        void (*arrange)(const fs::path& scratch);
    };
    // The refusals rest on different grounds. In the first and last cases the output is one of the
    // inputs, in the second the very document being converted. In the third only a.wps is given,
    // so a.txt is no input, and it is spared because its contents are a compound file.
    const Case cases[] = {
        {"an output by an input's own name", "docs", {"docs/a.wps", "docs/a.txt"}, "docs/a.txt", "docs/a.wps",
         "its output SCRATCH/docs/a.txt is an input of this run", nullptr},
        {"an output that is the document itself", "docs", {"docs/a.txt"}, "docs/a.txt", "docs/a.txt",
         "its output SCRATCH/docs/a.txt is the document itself", nullptr},
        {"an output through a linked folder", "alias", {"docs/a.wps"}, "docs/a.txt", "docs/a.wps",
         "its output SCRATCH/alias/a.txt is a compound file (a document?): not replaced",
         [](const fs::path& scratch) { fs::create_directory_symlink(scratch / "docs", scratch / "alias"); }},
        {"an output that is a hard link to an input", "docs", {"docs/a.wps", "kept/a.doc"}, "kept/a.doc", "docs/a.wps",
         "its output SCRATCH/docs/a.txt is an input of this run",
         [](const fs::path& scratch) {
             // The a.txt made for every case is removed first, since a hard link cannot be created
             // under a name that exists. Afterwards kept/a.doc and docs/a.txt are two names of one
             // file.
             writeWholeFile(scratch / "kept" / "a.doc", DocumentBuilder(Variant::FE04).text("other").compoundFile());
             fs::remove(scratch / "docs" / "a.txt");
             fs::create_hard_link(scratch / "kept" / "a.doc", scratch / "docs" / "a.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory scratch;
        writeWholeFile(scratch / "docs" / "a.wps", DocumentBuilder(Variant::FE04).text("alpha").compoundFile());
        writeWholeFile(scratch / "docs" / "a.txt", DocumentBuilder(Variant::FE04).text("other").compoundFile());
        // Runs after the two documents are written, as it may remove one or link to their folder,
        // and before the victim's bytes are read, as it may create the victim.
        if (c.arrange) c.arrange(scratch.path());
        const std::string victimBytes = readWholeFile(scratch / c.victim);
        tool::CommandArgs args = {"--to", "text", "--out", u8(scratch / c.out), "-j", "1"};
        for (const std::string& input : c.inputs) args.push_back(u8(scratch / input));
        const CommandResult result = tarnConvert(args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(readWholeFile(scratch / c.victim), victimBytes) << "the document is untouched";
        // Needed beside the check above for the hard link: putting a new file in the place of
        // docs/a.txt would leave kept/a.doc whole, so only this name would show the loss.
        EXPECT_EQ(readWholeFile(scratch / "docs" / "a.txt"), victimBytes) << "no output written over it";
        std::string why = c.why;
        // 7 is the length of SCRATCH, which each text holds once.
        why.replace(why.find("SCRATCH"), 7, u8(scratch.path()));
        EXPECT_NE(result.err.find("tarn: " + u8(scratch / c.refused) + ": " + why + "\n"), std::string::npos)
            << result.err;
    }
}

TEST(ConvertCommandTest, NamesUpToTheLongestAFileSystemTakes) {
    const TemporaryDirectory scratch;
    // Output names of 230 to 255 bytes, one of them of two-byte characters; each converted with
    // a temporary file without a name and with a named one.
    std::vector<std::string> stems = {std::string(226, 'n'), std::string(246, 'n'), std::string(251, 'n')};
    std::string accented;
    while (accented.size() + 2 <= 251) accented += "\xC3\xA9";
    // The loop stops at 250 bytes, since another two-byte character would pass 251; one 'e' fills
    // the odd byte. Shortening such a name for a temporary file by a count of bytes can fall in
    // the middle of a character.
    stems.push_back(accented + std::string(251 - accented.size(), 'e'));
    for (const std::string& stem : stems)
        writeWholeFile(scratch / "in" / (stem + ".wps"), DocumentBuilder(Variant::FE04).text("long").compoundFile());
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "a file without a name" : "a named temporary file");
        // The switch holds for the whole process, so it is set back right after the run, before
        // any check. With it off, the temporary file needs a name in the output folder, and a name
        // of 255 bytes leaves no room to add a tag and a suffix to it.
        tool::useUnnamedTemporaryFiles(unnamed);
        const fs::path out = scratch / (unnamed ? "out-unnamed" : "out-named");
        const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
        tool::useUnnamedTemporaryFiles(true);
        EXPECT_EQ(result.code, 0) << result.err;
        std::vector<std::string> expected;
        for (const std::string& stem : stems) expected.push_back("in/" + stem + ".txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesBelow(out), expected) << "each output and nothing else";
        for (const std::string& name : expected) EXPECT_EQ(readWholeFile(out / name), "long");
    }
}

TEST(ConvertCommandTest, ARunRemovesTheTemporaryFilesAKilledRunLeft) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "sub" / "a.wps", DocumentBuilder(Variant::FE04).text("a").compoundFile());
    const fs::path out = scratch / "out";
    const std::string suffix(tool::kTemporarySuffix);
    // ".x.MACHINE-PID-N.tarn-partial": this machine's tag, from a name this process would give.
    const std::string ours = tool::temporaryNameFor("kept.txt");  // this process, running
    // Cuts off the suffix, which leaves ".kept.txt.MACHINE-PID-N". The last dot then stands just
    // before the machine's tag, of which the first 8 characters are taken.
    const std::string stem = ours.substr(0, ours.size() - suffix.size());
    const std::string machine = stem.substr(stem.rfind('.') + 1, 8);
    // Any tag of the same form will do as long as it is not this machine's, so a second value
    // stands by in case the first one is.
    const std::string otherMachine = machine == "00000000" ? "11111111" : "00000000";
    // 99999999 is above the largest process id Linux gives; Windows gives multiples of 4.
    const std::vector<std::string> dead = {".a.txt." + machine + "-99999999-7" + suffix,
                                           ".gone.html." + machine + "-99999999-0" + suffix,
                                           ".old.txt.99999999-3" + suffix};  // as tarn named them before
    // Each of these lacks one thing that marks a leftover. The first belongs to a process still
    // running, the second to another machine, where the process id says nothing here. The others
    // do not have the full form: no tag at all, no "-N" after the number, no number for the
    // process, or neither the leading dot nor the suffix.
    const std::vector<std::string> kept = {
        ours,
        ".a.txt." + otherMachine + "-99999999-7" + suffix,  // another machine's, on a shared disk
        "notes" + suffix, ".a.txt.99999999" + suffix, ".a.txt.x-1" + suffix, "b.txt.99999999-1"};
    // The names go into in/sub because the run writes its one output there.
    for (const std::string& name : dead) writeWholeFile(out / "in" / "sub" / name, std::string_view("partial"));
    for (const std::string& name : kept) writeWholeFile(out / "in" / "sub" / name, std::string_view("keep"));
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 0) << result.err;
    std::vector<std::string> expected = {"in/sub/a.txt"};
    for (const std::string& name : kept) expected.push_back("in/sub/" + name);
    std::sort(expected.begin(), expected.end());
    // The complete list is compared, so it shows that the dead runs' files are gone and that none
    // of the names to keep went with them.
    EXPECT_EQ(filesBelow(out), expected);
}

TEST(ConvertCommandTest, UsageAndUnusableFiles) {
    const TemporaryDirectory scratch;
    const std::string out = u8(scratch / "out");
    writeWholeFile(scratch / "a file", std::string_view("x"));
    // These are refused for their words alone: x.wps is never created here, and no message speaks
    // of it. Each row gives a name for the case, the words, the exit code and a text expected in
    // the message.
    expectFailures(&tool::runConvertCommand, {
        {"no --to", {"--out", out, "x.wps"}, 2, "--to is missing"},
        {"an unknown format", {"--to", "pdf", "--out", out, "x.wps"}, 2,
         "--to wants text, html, docx, odt, rtf or md"},
        {"no --out", {"--to", "text", "x.wps"}, 2, "--out is missing"},
        {"no documents", {"--to", "text", "--out", out}, 2, "no FILE, DIRECTORY or --files-from given"},
        {"too many workers", {"--to", "text", "--out", out, "-j", "1025", "x.wps"}, 2, "-j wants a number of workers"},
        {"an ambiguous prefix", {"--to", "text", "--o", out, "x.wps"}, 2, "option '--o' is ambiguous: --out or --objects"},
        {"a NUL-separated list of nothing", {"--to", "text", "--out", out, "--null", "x.wps"}, 2,
         "--null goes with --files-from"},
        {"workers not a number", {"--to", "text", "--out", out, "--jobs", "8x", "x.wps"}, 2, "-j wants a number"},
        {"header with pages", {"--to", "html", "--header", "--out", out, "x.wps"}, 2, "--header and --footer go with"},
        {"footer with RTF", {"--to", "rtf", "--footer", "--out", out, "x.wps"}, 2, "--header and --footer go with"},
        {"header with Markdown", {"--to", "md", "--header", "--out", out, "x.wps"}, 2, "--header and --footer go with"},
        {"an unknown option", {"--to", "text", "--out", out, "--fast", "x.wps"}, 2, "unknown option '--fast'"},
    });
    // Checked before the next group, whose words are in order and whose runs may get as far as
    // creating the folder.
    EXPECT_FALSE(fs::exists(out)) << "bad usage makes nothing";
    // Here the words are right and a file or folder is not, so the exit code is 1 and the message
    // names the path.
    expectFailures(&tool::runConvertCommand, {
        {"a list that is not there", {"--to", "text", "--out", out, "--files-from", "/nonexistent/list"}, 1,
         "tarn: /nonexistent/list: cannot read the list of documents: No such file or directory\n"},
        {"an output directory that is a file", {"--to", "text", "--out", u8(scratch / "a file"), "x.wps"}, 1,
         "exists and is not a directory"},
        {"a report that cannot be written", {"--to", "text", "--out", out, "--report", "/nonexistent/r.jsonl", "x.wps"},
         1, "tarn: /nonexistent/r.jsonl: cannot write the report: No such file or directory\n"},
    });
    const CommandResult help = tarnConvert({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: tarn convert", 0), 0u);
}

TEST(ConvertCommandTest, WhatCannotBeReadIsReportedAndTheRestConverted) {
    const TemporaryDirectory scratch;
    const fs::path in = scratch / "in";
    for (const char* name : {"a.wps", "deep/b.wps", "deep/er/c.wps", "z.wps"})
        writeWholeFile(in / name, DocumentBuilder(Variant::FE04).text(name).compoundFile());
    // Both links lead to nothing. They are reported although no document can be told behind them,
    // so that a lost part of an archive does not go unnoticed.
    fs::create_symlink(scratch / "nowhere.wps", in / "dangling.wps");
    fs::create_symlink(scratch / "gone", in / "deep" / "dangling-folder");
    // Back to a folder being walked: reported once, not walked for ever.
    fs::create_directory_symlink(in, in / "deep" / "er" / "loop");
    // A link to a folder elsewhere is walked.
    writeWholeFile(scratch / "elsewhere" / "d.wps", DocumentBuilder(Variant::FE04).text("d").compoundFile());
    fs::create_directory_symlink(scratch / "elsewhere", in / "linked");
    const fs::path out = scratch / "out";
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--report", "-", "-j", "2", u8(in)});
    EXPECT_EQ(result.code, 1) << "what was not read fails the run";
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"in/a.txt", "in/deep/b.txt", "in/deep/er/c.txt",
                                                         "in/linked/d.txt", "in/z.txt"}));
    const std::vector<std::pair<std::string, std::string>> problems = {
        {u8(in / "dangling.wps"), "a symbolic link to nothing"},
        {u8(in / "deep" / "dangling-folder"), "a symbolic link to nothing"},
        {u8(in / "deep" / "er" / "loop"), "a symbolic link back to " + u8(in) + ": a loop, not followed"},
    };
    const std::vector<std::string> errors = linesOf(result.err);
    const std::vector<std::string> report = linesOf(result.out);
    // One line for each of the three problems and the summary.
    EXPECT_EQ(errors.size(), problems.size() + 1) << result.err;
    // Five documents, counting d.wps behind the linked folder, and three lines for what could not
    // be read, 8 in all.
    EXPECT_EQ(report.size(), 5 + problems.size()) << result.out;
    for (const auto& [path, problem] : problems) {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), "tarn: " + path + ": " + problem), 1) << result.err;
        // The status is "error" for a path that could not be read, where a document that was read
        // but not converted has "failed". There is no output to name, so that field is null.
        const std::string row = "{\"path\":\"" + path + "\",\"output\":null,\"status\":\"error\",\"error\":\"" + problem + "\",";
        EXPECT_EQ(std::count_if(report.begin(), report.end(), [&](const std::string& l) { return l.rfind(row, 0) == 0; }), 1)
            << result.out;
    }
    // What was not read is counted apart from the documents: 5 converted and 0 failed, yet the run
    // exits with 1.
    EXPECT_EQ(errors.back().rfind("tarn convert: 5 documents, 5 converted, 0 failed, 3 not read, in ", 0), 0u) << errors.back();
}

TEST(ConvertCommandTest, SkipExistingConvertsOnlyWhatIsMissing) {
    const TemporaryDirectory scratch;
    for (int i = 0; i < 6; ++i)
        writeWholeFile(scratch / "in" / ("d" + std::to_string(i) + ".wps"),
                       DocumentBuilder(Variant::FE04).text("new " + std::to_string(i)).compoundFile());
    const fs::path out = scratch / "out";
    // What an earlier run left: two outputs whole (kept as they are, however old), a missing one.
    writeWholeFile(out / "in" / "d1.txt", std::string_view("earlier 1"));
    // The texts "earlier" differ from what a conversion would write, so they show that the files
    // were left alone.
    writeWholeFile(out / "in" / "d4.txt", std::string_view("earlier 4"));
    const CommandResult result =
        tarnConvert({"--to", "text", "--out", u8(out), "--skip-existing", "--report", "-", u8(scratch / "in")});
    // Documents skipped are no failure: a run that is taken up again can end with 0.
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(readWholeFile(out / "in" / "d1.txt"), "earlier 1");
    EXPECT_EQ(readWholeFile(out / "in" / "d4.txt"), "earlier 4");
    for (int i : {0, 2, 3, 5}) EXPECT_EQ(readWholeFile(out / "in" / ("d" + std::to_string(i) + ".txt")), "new " + std::to_string(i));
    const std::vector<std::string> report = linesOf(result.out);
    // Skipped documents have report lines as well, so the report still covers all six inputs.
    ASSERT_EQ(report.size(), 6u) << result.out;
    for (int i = 0; i < 6; ++i) {
        const std::string path = u8(scratch / "in" / ("d" + std::to_string(i) + ".wps"));
        const auto row = std::find_if(report.begin(), report.end(), [&](const std::string& l) { return fieldOf(l, "path") == path; });
        ASSERT_NE(row, report.end()) << path;
        EXPECT_EQ(fieldOf(*row, "status"), i == 1 || i == 4 ? "skipped" : "ok") << *row;
    }
    // The 6 includes the two skipped ones: 4 converted, 0 failed and 2 skipped.
    EXPECT_NE(result.err.find("tarn convert: 6 documents, 4 converted, 0 failed, 2 skipped, in "), std::string::npos)
        << result.err;
}

TEST(ConvertCommandTest, QuietTellsOnlyTheFailures) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "good.wps", DocumentBuilder(Variant::FE04).text("good").compoundFile());
    writeWholeFile(scratch / "in" / "bad.wps", std::string_view("not a document"));
    const CommandResult quiet = tarnConvert({"--to", "text", "--out", u8(scratch / "out"), "--quiet", u8(scratch / "in")});
    EXPECT_EQ(quiet.code, 1);
    // The whole of standard error is compared, so --quiet has to drop the summary too, while the
    // failure line stays.
    EXPECT_EQ(quiet.err, "tarn: " + u8(scratch / "in" / "bad.wps") + ": not a compound file\n");
    const CommandResult good = tarnConvert({"--to", "text", "--out", u8(scratch / "out"), "--quiet", u8(scratch / "in" / "good.wps")});
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(good.err, "");
}

TEST(ConvertCommandTest, ProgressLinesFitTheTerminal) {
    struct Case {
        // Filled by position: total, done, failed, seconds, whether the total is known, skipped,
        // not read and the signal that ended the run. Cases that stop early leave the rest at
        // their defaults.
        tool::BatchTally tally;
        size_t width;
        const char* progress;
    };
    // At width 60 the words take 49 columns; with one kept free and three for the brackets and a
    // space, 7 remain for the bar, too few. At 45 the rate has to go as well, the words shrink to
    // 32, and the bar is back with 9. The filled part is rounded down, so 990 of 1000 fills 13
    // columns of 14. Time left comes from the exact rate: 10 in 3725 s shows as 0 documents/s and
    // still gives 10346 hours.
    const Case cases[] = {
        // No time gone, rate or time left in the first second: they would mean nothing yet. The
        // bar takes every column the words leave, as pv's does.
        {{1000, 5, 0, 0.2}, 80, "[-------------------------------------------------------] 5/1000 done, 0 failed"},
        {{1000, 500, 3, 2.0}, 160,
         "[###############################################------------------------------------------------] "
         "500/1000 done, 3 failed, 2s elapsed, 250 documents/s, 2s left"},
        {{1000, 500, 3, 2.0}, 80, "[#######--------] 500/1000 done, 3 failed, 2s elapsed, 250 documents/s, 2s left"},
        // Narrower: the bar goes first (below 8 columns), then the time gone, the rate, the time
        // left and the failures.
        {{1000, 500, 3, 2.0}, 70, "500/1000 done, 3 failed, 2s elapsed, 250 documents/s, 2s left"},
        {{1000, 500, 3, 2.0}, 60, "500/1000 done, 3 failed, 250 documents/s, 2s left"},
        {{1000, 500, 3, 2.0}, 45, "[####-----] 500/1000 done, 3 failed, 2s left"},
        {{1000, 500, 3, 2.0}, 30, "500/1000 done, 3 failed"},
        {{1000, 500, 3, 2.0}, 12, "500/1000 do"},
        // No total yet (a list still being read): no bar and no time left.
        {{0, 40, 1, 3.0, false}, 80, "40 done, 1 failed, 3s elapsed, 13 documents/s"},
        {{1000, 990, 0, 5.0}, 80, "[#############-] 990/1000 done, 0 failed, 5s elapsed, 198 documents/s, <1s left"},
        {{100000, 10, 0, 3725.0}, 100,
         "[--------------------------] 10/100000 done, 0 failed, 1h02m elapsed, 0 documents/s, 10346h11m left"},
        {{300, 100, 0, 2.0, true, 0, 2}, 100,
         "[########-----------------] 100/300 done, 0 failed, 2 not read, 2s elapsed, 50 documents/s, 4s left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const std::string line = tool::progressLine(c.tally, c.width);
        EXPECT_EQ(line, c.progress);
        // The limit is one less than the width, as in the case of width 12, where the words are
        // cut to 11 characters. The line is plain ASCII, so its bytes are its columns.
        EXPECT_LT(line.size(), c.width) << "the last column stays free";
    }
}

TEST(ConvertCommandTest, SummaryLines) {
    struct Case {
        tool::BatchTally tally;
        const char* summary;
    };
    // Converted is done less failed and skipped: 412 - 2 - 10 = 400, with what was not read left
    // out of the sum. The rate counts all that are done, 412 / 0.5 = 824, and is omitted when no
    // time has passed or nothing is done. An interrupted run tells the 412 it finished and not the
    // 4000 it was given.
    const Case cases[] = {
        {{1000, 1000, 3, 2.0}, "tarn convert: 1000 documents, 997 converted, 3 failed, in 2.00 s (500 documents/s)"},
        {{1, 1, 0, 0.0}, "tarn convert: 1 document, 1 converted, 0 failed, in 0.00 s"},
        {{0, 0, 0, 0.5}, "tarn convert: 0 documents, 0 converted, 0 failed, in 0.50 s"},
        {{4000, 412, 2, 0.5, true, 10, 1, SIGINT},
         "tarn convert: interrupted (SIGINT): 412 documents, 400 converted, 2 failed, 10 skipped, 1 not read, in 0.50 s "
         "(824 documents/s)"},
        {{0, 7, 0, 0.25, false, 0, 0, SIGTERM}, "tarn convert: interrupted (SIGTERM): 7 documents, 7 converted, 0 failed, in 0.25 s (28 documents/s)"},
    };
    for (const Case& c : cases) EXPECT_EQ(tool::summaryLine(c.tally), c.summary);
}

}  // namespace
}  // namespace tarn::testing
