// SPDX-License-Identifier: MIT
// Documents whose formatting the reader cannot load (testkit/damaged_formatting_documents.h):
// tarn text, html, docx, rtf, md and convert give their text without that formatting, exactly as they
// give the same document built without it, with a warning that names what was dropped; with
// --strict they fail and write nothing; a document whose text is damaged too fails with its
// reason either way.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/converter_test_support.h"
#include "testkit/damaged_formatting_documents.h"
#include "tool/commands.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

struct Command {
    const char* name;
    CommandFunction run;
    const char* extension;
};

const Command kCommands[] = {
    {"text", &tool::runTextCommand, ".txt"},
    {"html", &tool::runHtmlCommand, ".html"},
    {"docx", &tool::runDocxCommand, ".docx"},
    {"rtf", &tool::runRtfCommand, ".rtf"},
    // Markdown is written as the document is read, but not a document whose formatting is
    // damaged: what it wrote with the formatting could not be taken back.
    {"md", &tool::runMarkdownCommand, ".md"},
};

std::string warningLines(const std::string& path, const std::vector<std::string>& warnings) {
    std::string lines;
    for (const std::string& warning : warnings) lines += "tarn: " + path + ": warning: " + warning + "\n";
    return lines;
}

// The three forms of each document under one file name, each in a folder of its own, so that
// an HTML page's title (the file's name) is the same for all three.
struct DocumentFiles {
    fs::path damaged, unharmed, withoutDropped;
};

DocumentFiles writeForms(const TemporaryDirectory& scratch, const DamagedFormattingDocument& document) {
    DocumentFiles files{scratch / "damaged" / document.name, scratch / "unharmed" / document.name,
                        scratch / "without" / document.name};
    writeWholeFile(files.damaged, document.damaged);
    writeWholeFile(files.unharmed, document.unharmed);
    writeWholeFile(files.withoutDropped, document.withoutDropped);
    return files;
}

TEST(DamagedFormattingTest, EachCommandGivesTheTextWithoutTheDamagedFormattingAndSaysSo) {
    const TemporaryDirectory scratch;
    for (const DamagedFormattingDocument& document : damagedFormattingDocuments()) {
        if (document.textDamaged) continue;
        SCOPED_TRACE(document.name);
        const DocumentFiles files = writeForms(scratch, document);
        const std::string damaged = files.damaged.string();

        // The text is the sound document's, on standard output and into a file.
        const CommandResult text = runCommand(&tool::runTextCommand, {damaged});
        EXPECT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.out, runCommand(&tool::runTextCommand, {files.unharmed.string()}).out);
        EXPECT_FALSE(text.out.empty());
        EXPECT_EQ(text.err, warningLines(damaged, document.warnings));

        for (const Command& command : kCommands) {
            SCOPED_TRACE(command.name);
            const fs::path output = scratch / "out" / (std::string(command.name) + command.extension);
            const fs::path expected = scratch / "expected" / (std::string(command.name) + command.extension);
            fs::create_directories(output.parent_path());
            fs::create_directories(expected.parent_path());
            const CommandResult converted = runCommand(command.run, {"-o", output.string(), damaged});
            EXPECT_EQ(converted.code, 0) << converted.err;
            EXPECT_EQ(converted.err, warningLines(damaged, document.warnings));
            const CommandResult reference = runCommand(command.run, {"-o", expected.string(), files.withoutDropped.string()});
            ASSERT_EQ(reference.code, 0) << reference.err;
            EXPECT_EQ(readWholeFile(output), readWholeFile(expected)) << "as the document built without it";
            fs::remove(output);

            // With --strict the document fails as the reader has it: no output, no warning.
            const CommandResult strict = runCommand(command.run, {"--strict", "-o", output.string(), damaged});
            EXPECT_EQ(strict.code, 1);
            EXPECT_EQ(strict.out, "");
            EXPECT_EQ(strict.err.rfind("tarn: " + damaged + ": ", 0), 0u) << strict.err;
            EXPECT_EQ(strict.err.find("warning"), std::string::npos) << strict.err;
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

TEST(DamagedFormattingTest, ConvertCountsThemConvertedWithTheWarningInTheReport) {
    const TemporaryDirectory scratch;
    std::vector<DamagedFormattingDocument> documents = damagedFormattingDocuments();
    for (const DamagedFormattingDocument& document : documents) writeForms(scratch, document);
    const CommandResult run = runCommand(&tool::runConvertCommand,
                                         {"--to", "text", "--out", (scratch / "text").string(), "--report",
                                          (scratch / "report.jsonl").string(), "-j", "3", (scratch / "damaged").string()});
    EXPECT_EQ(run.code, 1) << "the document whose text is damaged fails";
    const std::string report = readWholeFile(scratch / "report.jsonl");
    for (const DamagedFormattingDocument& document : documents) {
        SCOPED_TRACE(document.name);
        const std::string path = (scratch / "damaged" / document.name).string();
        const fs::path output = scratch / "text" / "damaged" / fs::path(document.name).replace_extension(".txt");
        const size_t line = report.find("{\"path\":\"" + path + "\"");
        ASSERT_NE(line, std::string::npos) << report;
        const std::string entry = report.substr(line, report.find('\n', line) - line);
        if (document.textDamaged) {
            EXPECT_NE(entry.find("\"status\":\"failed\""), std::string::npos) << entry;
            EXPECT_NE(run.err.find("tarn: " + path + ": "), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        EXPECT_NE(entry.find("\"status\":\"ok\""), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"warnings\":[\"" + document.warnings.front() + "\"]"), std::string::npos) << entry;
        EXPECT_NE(run.err.find(warningLines(path, document.warnings)), std::string::npos) << run.err;
        EXPECT_EQ(readWholeFile(output),
                  runCommand(&tool::runTextCommand, {(scratch / "unharmed" / document.name).string()}).out);
    }

    // --strict: every one fails, and nothing is written for any.
    const CommandResult strict = runCommand(&tool::runConvertCommand, {"--to", "html", "--strict", "--out",
                                                                       (scratch / "strict").string(), "--quiet",
                                                                       (scratch / "damaged").string()});
    EXPECT_EQ(strict.code, 1);
    EXPECT_EQ(strict.err.find("warning"), std::string::npos) << strict.err;
    for (const DamagedFormattingDocument& document : documents)
        EXPECT_NE(strict.err.find("tarn: " + (scratch / "damaged" / document.name).string() + ": "), std::string::npos)
            << document.name << "\n" << strict.err;
    if (fs::exists(scratch / "strict")) {
        for (const auto& entry : fs::recursive_directory_iterator(scratch / "strict"))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

TEST(DamagedFormattingTest, DamagedTextFailsWithItsReasonWhateverIsDropped) {
    const TemporaryDirectory scratch;
    for (const DamagedFormattingDocument& document : damagedFormattingDocuments()) {
        if (!document.textDamaged) continue;
        SCOPED_TRACE(document.name);
        const std::string damaged = writeForms(scratch, document).damaged.string();
        for (const Command& command : kCommands) {
            SCOPED_TRACE(command.name);
            const CommandResult plain = runCommand(command.run, {damaged});
            const CommandResult strict = runCommand(command.run, {"--strict", damaged});
            EXPECT_EQ(plain.code, 1);
            EXPECT_EQ(plain.out, "");
            // The reason is the text's: the stream ends before the text the header announces.
            EXPECT_NE(plain.err.find("its text ends at byte"), std::string::npos) << plain.err;
            EXPECT_EQ(plain.err, strict.err);
        }
    }
}

}  // namespace
}  // namespace tarn::testing
