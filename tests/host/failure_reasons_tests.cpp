// SPDX-License-Identifier: MIT
// Why a file cannot be converted, said so that a user can act on it: one line on standard error
// naming the file and the reason (tarn text, tarn html), and in tarn convert's report the same
// sentence beside a stable error_code. Each case is a small file that shows its reason, read
// through the real reader and storage libraries by the real commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "host/failure_reasons.h"
#include "testkit/compound_file_writer.h"
#include "testkit/document_builder.h"
#include "testkit/neighbour_files.h"
#include "tests/support/converter_test_support.h"
#include "tool/batch_report.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kForeignFiles = fs::path(TARN_SHARED_FIXTURES_DIR) / "cfb";

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// A document stream cut to its first length bytes, in a compound file that is itself whole.
std::vector<uint8_t> streamCutAt(const DocumentBuilder& builder, size_t length) {
    std::vector<uint8_t> stream = builder.stream();
    stream.resize(length);
    return CompoundFileWriter().addStream("MN0", stream).build();
}

std::vector<uint8_t> cutAt(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

struct Reason {
    std::string name;
    std::vector<uint8_t> file;  // or, when empty, the file at path
    std::string path;
    std::string message;  // after "tarn: FILE: "
    std::string code;
    // Given to each command before the file: --strict for a document that fails only as the
    // reader has it (without it the tool gives its text, damaged_formatting_tests.cpp).
    std::vector<std::string> options = {};
};

std::vector<Reason> reasons() {
    const DocumentBuilder document = DocumentBuilder().text("Some body text\r\n").charRun(0).font(0, "Arial");
    const std::string longText(3000, 'x');
    std::vector<Reason> cases = {
        {"an empty file", {}, "", "empty file", "empty"},
        {"a text file", bytesOf("plain words, no compound file\n"), "", "not a compound file", "not-compound"},
        {"a compound file cut short", cutAt(document.compoundFile(), 1000), "", "compound file damaged: truncated",
         "damaged"},
        {"a document stream longer than its chain",
         CompoundFileWriter().addStream("MN0", document.stream()).inject(CompoundFileFault::sizeBeyondChain("MN0")).build(),
         "", "compound file damaged: a stream is longer than its sector chain (MN0)", "damaged"},
        {"a compound file of other streams",
         CompoundFileWriter().addStream("Notes", std::string_view("n")).addStream("Pictures/1", std::string_view("p")).build(),
         "", "compound file without a Works document stream (it holds Notes)", "no-works-stream"},
        {"a Word for DOS header in MN0",
         DocumentBuilder().text("Body").setBytes(0, std::string_view("\x31\xbe\x00\x00\x00\xab\x00\x00", 8)).compoundFile(),
         "", "unknown document header 31 be 00 00 00 ab 00 00", "unknown-header"},
        {"an empty document stream", CompoundFileWriter().addStream("MN0", std::string_view()).build(), "",
         "document stream ends early: MN0 holds 0 bytes, its header ends at byte 512", "truncated-stream"},
        {"a document stream shorter than its header", streamCutAt(document, 300), "",
         "document stream ends early: MN0 holds 300 bytes, its header ends at byte 512", "truncated-stream"},
        {"a document stream cut before its font table",
         streamCutAt(document, document.stream().size() - 2), "",
         "document stream ends early: MN0 holds " + std::to_string(document.stream().size() - 2) +
             " bytes, its font table ends at byte " + std::to_string(document.stream().size()),
         "truncated-stream"},
        {"a document stream cut inside its text", streamCutAt(DocumentBuilder().text(longText), 1024), "",
         "document stream ends early: MN0 holds 1024 bytes, its text ends at byte 3256", "truncated-stream"},
        // What the host cannot explain keeps the reader's own words.
        {"an FE06 page setup announced at position 0",
         DocumentBuilder(Variant::FE06).text("Body").setU16(156, 1).setU16(158, 76).setU32(160, 0).compoundFile(), "",
         "not a readable Works document", "unreadable"},
        {"a character page that lists no runs",
         DocumentBuilder().text(std::string(9000, 'x')).charRun(0).charRun(5000).rawCharPage(std::vector<uint8_t>(128, 0)).compoundFile(),
         "", "damaged document: conversion failed at block 3", "damaged-document", {"--strict"}},
    };
    // Files of Works' neighbours, named by their own signs.
    for (NeighbourFile& file : neighbourFiles())
        cases.push_back({"the neighbour file " + file.name, std::move(file.bytes), "", file.reason, file.code});
    if (fs::exists(kForeignFiles)) {
        cases.push_back({"a Word document", {}, (kForeignFiles / "word-simple.doc").string(),
                         "compound file without a Works document stream (it holds 1Table, Data, WordDocument, "
                         "\\x01CompObj, \\x05DocumentSummaryInformation, \\x05SummaryInformation: a Word document?)",
                         "no-works-stream"});
        cases.push_back({"an Excel workbook", {}, (kForeignFiles / "sheet.xls").string(),
                         "compound file without a Works document stream (it holds Workbook, \\x01CompObj, \\x01Ole, "
                         "\\x02OlePres000, \\x05DocumentSummaryInformation, \\x05SummaryInformation: an Excel workbook?)",
                         "no-works-stream"});
        cases.push_back({"an Outlook message", {}, (kForeignFiles / "mail-nested.msg").string(),
                         "compound file without a Works document stream (it holds __properties_version1.0, "
                         "__substg1.0_001A001E, __substg1.0_0037001E, __substg1.0_003B0102, __substg1.0_003D001E, "
                         "__substg1.0_00410102 and 20 more: an Outlook message?)",
                         "no-works-stream"});
    }
#if defined(__linux__)
    // The system's memory file of the reading process: a regular file whose first page is never
    // mapped, so that reading it fails with EIO.
    cases.push_back({"a file the system cannot read", {}, "/proc/self/mem", "I/O error: Input/output error", "io-error"});
#endif
    return cases;
}

// The file of a case, written when the case states its bytes.
struct CaseFile {
    std::unique_ptr<TemporaryDirectory> scratch;
    std::string path;
};

CaseFile fileOf(const Reason& reason) {
    CaseFile file;
    if (!reason.path.empty()) {
        file.path = reason.path;
        return file;
    }
    file.scratch = std::make_unique<TemporaryDirectory>();
    file.path = (*file.scratch / "document.wps").string();
    writeWholeFile(file.path, reason.file);
    return file;
}

TEST(FailureReasonsTest, TheSingleDocumentCommandsSayTheReasonInOneLine) {
    for (const Reason& reason : reasons()) {
        SCOPED_TRACE(reason.name);
        const CaseFile file = fileOf(reason);
        for (auto command : {&tool::runTextCommand, &tool::runHtmlCommand}) {
            std::vector<std::string> args = reason.options;
            args.push_back(file.path);
            const CommandResult result = runCommand(command, args);
            EXPECT_EQ(result.code, 1);
            EXPECT_EQ(result.err, "tarn: " + file.path + ": " + reason.message + "\n");
        }
    }
}

TEST(FailureReasonsTest, TheReportGivesTheReasonAndItsCode) {
    for (const Reason& reason : reasons()) {
        SCOPED_TRACE(reason.name);
        const CaseFile file = fileOf(reason);
        const TemporaryDirectory out;
        std::vector<std::string> args = {"--to", "text", "--out", (out / "out").string(), "--report", "-"};
        args.insert(args.end(), reason.options.begin(), reason.options.end());
        args.push_back(file.path);
        const CommandResult result = runCommand(&tool::runConvertCommand, args);
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find("tarn: " + file.path + ": " + reason.message + "\n"), std::string::npos) << result.err;
        std::string fields = "\"status\":\"failed\",\"error\":";
        tool::appendJsonString(fields, reason.message);
        fields += ",\"error_code\":\"" + reason.code + "\",";
        EXPECT_NE(result.out.find(fields), std::string::npos) << result.out;
    }
}

// Reasons the tool meets before the reader looks at anything, and the problems of a run that
// are not a document's: a code each all the same.
TEST(FailureReasonsTest, TheReportCodesProblemsBesideTheDocument) {
    const TemporaryDirectory scratch;
    const std::string good = (scratch / "good.wps").string();
    writeWholeFile(good, DocumentBuilder().text("Body").compoundFile());
    const CommandResult result = runCommand(&tool::runConvertCommand, {"--to", "text", "--out", (scratch / "out").string(),
                                                                      "--report", "-", (scratch / "missing.wps").string(),
                                                                      good, good});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("\"error\":\"no such file\",\"error_code\":\"no-such-file\","), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"status\":\"ok\",\"error\":null,\"error_code\":null,"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" is already the output of " + good + "\",\"error_code\":\"other\","), std::string::npos)
        << result.out;
}

// What a walk meets instead of a document, and a document skipped: codes of their own, and no
// code for what is not a failure.
TEST(FailureReasonsTest, TheReportCodesWhatTheWalkMeets) {
    const TemporaryDirectory scratch;
    const fs::path in = scratch / "in";
    writeWholeFile((in / "good.wps").string(), DocumentBuilder().text("Body").compoundFile());
    fs::create_symlink("nowhere.wps", in / "dead.wps");
    fs::create_directory_symlink("..", in / "back");
    const std::vector<std::string> args = {"--to", "text", "--out", (scratch / "out").string(), "--report", "-", in.string()};
    const CommandResult first = runCommand(&tool::runConvertCommand, args);
    EXPECT_EQ(first.code, 1);
    EXPECT_NE(first.out.find("\"status\":\"error\",\"error\":\"a symbolic link to nothing\",\"error_code\":\"dangling-link\""),
              std::string::npos) << first.out;
    EXPECT_NE(first.out.find("\"error_code\":\"link-loop\""), std::string::npos) << first.out;
    std::vector<std::string> again = args;
    again.insert(again.begin(), "--skip-existing");
    const CommandResult second = runCommand(&tool::runConvertCommand, again);
    EXPECT_NE(second.out.find("\"status\":\"skipped\",\"error\":null,\"error_code\":null,"), std::string::npos)
        << second.out;
}

TEST(FailureReasonsTest, ADirectoryIsNotARegularFile) {
    const TemporaryDirectory scratch;
    const CommandResult result = runCommand(&tool::runTextCommand, {scratch.path().string()});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "tarn: " + scratch.path().string() + ": not a regular file\n");
}

// A failure is worded from its reason and detail only where it is said, and keeps its code
// whatever its detail says: detail that reads like another reason's words does not change it.
TEST(FailureReasonsTest, AFailureValueGivesItsSentenceAndCode) {
    using host::Failure;
    using host::FailureReason;
    const struct {
        Failure failure;
        const char* text;
        const char* code;
    } cases[] = {
        {Failure{FailureReason::kNotCompound}, "not a compound file", "not-compound"},
        {Failure{FailureReason::kDamaged, ": truncated (MN0)"}, "compound file damaged: truncated (MN0)", "damaged"},
        {Failure{FailureReason::kDamagedDocument, ": the header cannot be read"},
         "damaged document: the header cannot be read", "damaged-document"},
        {Failure{FailureReason::kMalformedTokens, " in the main text: unknown tag 99"},
         "malformed token stream in the main text: unknown tag 99", "malformed-tokens"},
        {Failure{FailureReason::kUnlistableFolder, ": Permission denied"}, "cannot list the directory: Permission denied",
         "unlistable-folder"},
        {Failure{FailureReason::kLinkLoop, " a/b: a loop, not followed"}, "a symbolic link back to a/b: a loop, not followed",
         "link-loop"},
        {Failure{FailureReason::kLoopOfLinks}, "a loop of symbolic links", "link-loop"},
        {host::otherFailure("cannot write out/a.txt: No space left on device"),
         "cannot write out/a.txt: No space left on device", "other"},
        {host::otherFailure("not a compound file, as it happens"), "not a compound file, as it happens", "other"},
        {Failure{FailureReason::kIoError, ": out of memory"}, "I/O error: out of memory", "io-error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::failureText(c.failure), c.text);
        EXPECT_STREQ(host::failureCode(c.failure), c.code) << c.text;
    }
    EXPECT_EQ(host::failureText(std::optional<Failure>()), "");
}

}  // namespace
}  // namespace tarn::testing
