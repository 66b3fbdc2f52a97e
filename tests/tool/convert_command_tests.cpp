// tarn convert: many documents at once, some broken, their outputs named, written whole and
// kept inside the output directory, the report lines, the progress and summary lines, usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "tool/batch_plan.h"
#include "tool/batch_report.h"
#include "tool/commands.h"
#include "tool/output_files.h"
#include "tests/support/converter_test_support.h"
#include "testkit/document_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

CommandResult tarnConvert(const host::CommandArgs& args) { return runCommand(&host::runConvertCommand, args); }

std::string u8(const fs::path& path) { return host::pathToUtf8(path); }

// Every file below directory, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& directory) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (!entry.is_directory()) files.push_back(u8(entry.path().lexically_relative(directory)));
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Documents broken in the ways a real archive holds them.
std::vector<uint8_t> brokenDocument(size_t kind) {
    const std::vector<uint8_t> good = DocumentBuilder(Variant::FE04).text("fine\r\n").compoundFile();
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
        if (i % 97 == 13) {
            writeWholeFile(file, brokenDocument(i / 97));
            broken.push_back(u8(file));
            continue;
        }
        const std::string number = std::to_string(i);
        if (i % 11 == 0) {
            writeWholeFile(file, DocumentBuilder(Variant::Chunk).text16(u"Chunk \u00E9 " + std::u16string(number.begin(), number.end()) + u"\r").compoundFile());
            expectedText[stem + ".txt"] = "Chunk \xC3\xA9 " + number + "\n";
        } else {
            writeWholeFile(file, DocumentBuilder(Variant::FE04).text("Document " + number + "\r\npage \x02\r\n").compoundFile());
            expectedText[stem + ".txt"] = "Document " + number + "\npage [page]\n";
        }
    }
    writeWholeFile(in / "shelf-0" / "notes.txt", std::string_view("not a document, not listed"));
    fs::create_directories(in / "shelf-1" / "folder.wps");

    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--report", u8(scratch / "report.jsonl"),
                                              "-j", "8", u8(in)});
    EXPECT_EQ(result.code, 1) << "some documents failed";
    ASSERT_GE(broken.size(), 10u);
    const size_t good = 1000 - broken.size();

    std::vector<std::string> expectedFiles;
    for (const auto& [output, text] : expectedText) expectedFiles.push_back(output);
    ASSERT_EQ(filesBelow(out), expectedFiles) << "every good document's output and no other file, no partial one";
    for (const auto& [output, text] : expectedText) ASSERT_EQ(readWholeFile(out / output), text) << output;

    const std::vector<std::string> errors = linesOf(result.err);
    for (const std::string& input : broken) {
        const auto line = std::find_if(errors.begin(), errors.end(),
                                       [&](const std::string& l) { return l.rfind("tarn: " + input + ": ", 0) == 0; });
        EXPECT_NE(line, errors.end()) << "no failure line for " << input << " in:\n" << result.err;
    }
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind("tarn convert: 1000 documents, " + std::to_string(good) + " converted, " +
                                      std::to_string(broken.size()) + " failed, in ",
                                  0),
              0u)
        << errors.back();
    EXPECT_EQ(errors.size(), broken.size() + 1) << result.err;

    const std::vector<std::string> report = linesOf(readWholeFile(scratch / "report.jsonl"));
    EXPECT_EQ(report.size(), 1000u);
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& l) { return l.find("\"status\":\"ok\",\"error\":null") != std::string::npos; }),
              static_cast<ptrdiff_t>(good));
    for (const std::string& input : broken) {
        const auto line = std::find_if(report.begin(), report.end(),
                                       [&](const std::string& l) { return l.rfind("{\"path\":\"" + input + "\"", 0) == 0; });
        ASSERT_NE(line, report.end()) << input;
        EXPECT_NE(line->find("\"status\":\"failed\",\"error\":\""), std::string::npos) << *line;
        EXPECT_NE(line->find("\"bytes_out\":0,"), std::string::npos) << *line;
    }
}

TEST(ConvertCommandTest, OutputsAreNamedFromTheInputsPath) {
    using host::OutputFormat;
    const fs::path cwd = fs::current_path().relative_path();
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
    const CommandResult result = tarnConvert({"--to=text", "--out", u8(out), u8(scratch / "first"), u8(scratch / "second")});
    EXPECT_EQ(result.code, 1);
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
    writeWholeFile(out / "x.txt", std::string_view("an older and much longer text"));
    writeWholeFile(scratch / "outside.txt", std::string_view("keep"));
    fs::create_symlink(scratch / "outside.txt", out / "y.txt");
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(readWholeFile(out / "x.txt"), "new");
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
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"x.txt/keep"}) << "the temporary file is gone";
}

TEST(ConvertCommandTest, ALinkedDirectoryInTheOutputTreeIsRefused) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "sub" / "a.wps", DocumentBuilder(Variant::FE04).text("a").compoundFile());
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    fs::create_directories(scratch / "elsewhere");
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
    const fs::path mirrored = out / scratch.path().relative_path();
    EXPECT_NE(readWholeFile(mirrored / "a.html").find("<p>alpha</p>"), std::string::npos);
    EXPECT_NE(readWholeFile(mirrored / "b.html").find("<title>b.wps</title>"), std::string::npos);
    EXPECT_EQ(linesOf(result.out).size(), 2u) << "the report on standard output:\n" << result.out;
}

TEST(ConvertCommandTest, ReportLinesAreJsonWhateverTheNames) {
    const TemporaryDirectory scratch;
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
    EXPECT_EQ(lines[0].rfind("{\"path\":\"" + base + "latin-\xEF\xBF\xBD.wps\",\"output\":\"", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\"status\":\"failed\",\"error\":\"not a compound file\",\"error_code\":\"not-compound\",\"bytes_in\":6,"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"path\":\"" + base + "we\\\"ird\\\\name\\nwith a line.wps\"", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\"status\":\"ok\",\"error\":null,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"bytes_out\":1,\"seconds\":"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].back(), '}');
}

// The bytes a report's base64 field stands for.
std::string fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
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
        EXPECT_EQ(line->find("_bytes\"") == std::string::npos, utf8) << "exact bytes only where needed: " << *line;
        if (utf8) continue;
        std::string output = u8(out) + "/" + name;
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
    const std::string withNul = u8(scratch / "a") + std::string(1, '\0') + "b.wps";
    writeWholeFile(scratch / "list", withNul + "\n" + u8(scratch / "good.wps") + "\n");
    const fs::path out = scratch / "out";
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), "--files-from", u8(scratch / "list"),
                                              "--report", u8(scratch / "report.jsonl")});
    EXPECT_EQ(result.code, 1);
    const fs::path mirrored = scratch.path().relative_path();
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{u8(mirrored / "good.txt")}) << "no output for the cut path";
    const std::vector<std::string> errors = linesOf(result.err);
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

TEST(ConvertCommandTest, AnOutputThatIsAnInputFailsAndWritesNothing) {
    // Each case: documents in a folder, and the paths given; the output directory is "/", so an
    // absolute input's output lands beside it. The victim is a document named as an input that
    // one output would be, by its own name or another.
    struct Case {
        const char* name;
        std::vector<std::string> inputs;  // below the scratch folder
        const char* victim;               // below the scratch folder
        const char* firstOutput;          // the output named in the refusal, below the scratch folder
        void (*arrange)(const fs::path& scratch);
    };
    const Case cases[] = {
        {"an output by the input's own name", {"docs/a.wps", "docs/a.txt"}, "docs/a.txt", "docs/a.txt", nullptr},
        {"an output through a linked folder", {"docs/a.wps", "alias/a.txt"}, "alias/a.txt", "docs/a.txt",
         [](const fs::path& scratch) { fs::create_directory_symlink(scratch / "docs", scratch / "alias"); }},
        {"an output that is a hard link to an input", {"docs/a.wps", "kept/a.doc"}, "kept/a.doc", "docs/a.txt",
         [](const fs::path& scratch) {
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
        if (c.arrange) c.arrange(scratch.path());
        const std::string victimBytes = readWholeFile(scratch / c.victim);
        host::CommandArgs args = {"--to", "text", "--out", "/", "-j", "1"};
        for (const std::string& input : c.inputs) args.push_back(u8(scratch / input));
        const CommandResult result = tarnConvert(args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(readWholeFile(scratch / c.victim), victimBytes) << "the input is untouched";
        EXPECT_EQ(readWholeFile(scratch / c.firstOutput), victimBytes) << "no output written over it";
        EXPECT_NE(result.err.find("tarn: " + u8(scratch / c.inputs[0]) + ": its output " + u8(scratch / c.firstOutput) +
                                  " is the input " + u8(scratch / c.victim) + "\n"),
                  std::string::npos)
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
    stems.push_back(accented + std::string(251 - accented.size(), 'e'));
    for (const std::string& stem : stems)
        writeWholeFile(scratch / "in" / (stem + ".wps"), DocumentBuilder(Variant::FE04).text("long").compoundFile());
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "a file without a name" : "a named temporary file");
        host::useUnnamedTemporaryFiles(unnamed);
        const fs::path out = scratch / (unnamed ? "out-unnamed" : "out-named");
        const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
        host::useUnnamedTemporaryFiles(true);
        EXPECT_EQ(result.code, 0) << result.err;
        std::vector<std::string> expected;
        for (const std::string& stem : stems) expected.push_back(stem + ".txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesBelow(out), expected) << "each output and nothing else";
        for (const std::string& name : expected) EXPECT_EQ(readWholeFile(out / name), "long");
    }
}

TEST(ConvertCommandTest, ARunRemovesTheTemporaryFilesAKilledRunLeft) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "sub" / "a.wps", DocumentBuilder(Variant::FE04).text("a").compoundFile());
    const fs::path out = scratch / "out";
    const std::string suffix(host::kTemporarySuffix);
    // ".x.MACHINE-PID-N.tarn-partial": this machine's tag, from a name this process would give.
    const std::string ours = host::temporaryNameFor("kept.txt");  // this process, running
    const std::string stem = ours.substr(0, ours.size() - suffix.size());
    const std::string machine = stem.substr(stem.rfind('.') + 1, 8);
    const std::string otherMachine = machine == "00000000" ? "11111111" : "00000000";
    // 99999999 is above the largest process id Linux gives; Windows gives multiples of 4.
    const std::vector<std::string> dead = {".a.txt." + machine + "-99999999-7" + suffix,
                                           ".gone.html." + machine + "-99999999-0" + suffix,
                                           ".old.txt.99999999-3" + suffix};  // as tarn named them before
    const std::vector<std::string> kept = {
        ours,
        ".a.txt." + otherMachine + "-99999999-7" + suffix,  // another machine's, on a shared disk
        "notes" + suffix, ".a.txt.99999999" + suffix, ".a.txt.x-1" + suffix, "b.txt.99999999-1"};
    for (const std::string& name : dead) writeWholeFile(out / "sub" / name, std::string_view("partial"));
    for (const std::string& name : kept) writeWholeFile(out / "sub" / name, std::string_view("keep"));
    const CommandResult result = tarnConvert({"--to", "text", "--out", u8(out), u8(scratch / "in")});
    EXPECT_EQ(result.code, 0) << result.err;
    std::vector<std::string> expected = {"sub/a.txt"};
    for (const std::string& name : kept) expected.push_back("sub/" + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(out), expected);
}

TEST(ConvertCommandTest, UsageAndUnusableFiles) {
    const TemporaryDirectory scratch;
    const std::string out = u8(scratch / "out");
    writeWholeFile(scratch / "a file", std::string_view("x"));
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
