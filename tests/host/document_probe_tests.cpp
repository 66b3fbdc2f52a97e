// SPDX-License-Identifier: MIT
// The tool's second look at a document through the real storage library: whether it can be
// opened at all, and the warnings for documents whose own header costs them text (none for
// documents that convert whole).
#include <gtest/gtest.h>

#include <filesystem>

#include "tool/commands.h"
#include "host/document_session.h"
#include "host/document_probe.h"
#include "tests/support/converter_test_support.h"
#include "testkit/damaged_formatting_documents.h"
#include "testkit/document_builder.h"
#include "testkit/temporary_file.h"
#include "testkit/test_documents.h"

namespace tarn::testing {
namespace {

// Checks what the host says about a document without converting it against what the reader and the
// tool's commands then do with the same file. Built documents are written to temporary files,
// since the probe, the session and the commands all take a path. Readability and damage are
// checked in both directions: what the probe accepts must convert, and what it rejects must fail.
// Warnings are compared whole, so an extra one fails as a missing one does. Expected positions
// count from this constant: a range at text offset 6 is announced at 262.
constexpr uint32_t kText = 256;

// The warnings, for a document the reader converts.
std::vector<std::string> warningsFor(const DocumentBuilder& builder) {
    // A named local, so that the file's lifetime covers both the conversion and the probe, which
    // each open it by path.
    const TemporaryFile file = builder.writeCompoundFile();
    host::DocumentSession session;
    host::Failure failure;
    // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value. A failed conversion is recorded and the warnings are still compared.
    EXPECT_TRUE(session.convert(file.path(), &failure)) << host::failureText(failure);
    const host::DocumentProbe probe = host::probeDocument(file.path());
    EXPECT_TRUE(probe.looksReadable);
    return probe.warnings;
}

// Works on its own copy, so the caller's bytes stay whole. The amount must not exceed the size, or
// the unsigned subtraction wraps to a huge length.
std::vector<uint8_t> cutShort(std::vector<uint8_t> bytes, size_t less) {
    bytes.resize(bytes.size() - less);
    return bytes;
}

// Each case goes through the probe and through a full conversion, and one flag is expected of
// both. A probe that only recognised the header would pass the last two cases, where the header is
// in order but points at bytes the stream does not have.
TEST(DocumentProbeTest, WhatLooksReadable) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool looksReadable;
    };
    const std::string text = "plain text, not a compound file";
    const DocumentBuilder withFonts = DocumentBuilder().text("Body").font(0, "Arial");
    const Case cases[] = {
        {"FE04", DocumentBuilder().text("Body").compoundFile(), true},
        {"FE06 in CONTENTS", DocumentBuilder(Variant::FE06).text("Body").compoundFile("CONTENTS"), true},
        {"chunk variant", DocumentBuilder(Variant::Chunk).text16(u"Body").compoundFile("CONTENTS"), true},
        {"no document stream", DocumentBuilder().text("Body").compoundFile("Other"), false},
        {"not a Works header", DocumentBuilder().text("Body").setU16(0, 0x1234).compoundFile(), false},
        {"not a compound file", std::vector<uint8_t>(text.begin(), text.end()), false},
        // The reader opens it and fails on the font table or the text the header locates.
        {"font table past the stream's end", CompoundFileWriter().addStream("MN0", cutShort(withFonts.stream(), 2)).build(), false},
        {"text past the stream's end", DocumentBuilder().text("Body").statedTextLength(5000).compoundFile(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile file(c.file, ".wps");
        EXPECT_EQ(host::probeDocument(file.path()).looksReadable, c.looksReadable);
        // The probe and the reader agree.
        host::DocumentSession session;
        host::Failure failure;
        // The failure text is printed only on a mismatch; for the unreadable cases a false return
        // is the expected result.
        EXPECT_EQ(session.convert(file.path(), &failure), c.looksReadable) << host::failureText(failure);
    }
}

// The count takes in whatever the stream holds from position 256 on, not just the text: a stream
// of 300 bytes gives 44. It is therefore worked out from the same builder that makes the file.
std::string noText(const DocumentBuilder& builder) {
    return "the document's header gives no text although its stream holds " +
           std::to_string(builder.stream().size() - kText) + " bytes after the text start";
}

// Three headers that yield no text yet still convert: an end of 100, below the start at 256; a
// length with its top bit set; and a length of zero. A stated length of 5000 is different:
// WhatLooksReadable expects that document to fail.
TEST(DocumentProbeTest, TextTheHeaderLeavesOut) {
    const DocumentBuilder endBeforeStart = DocumentBuilder().text("Some body text\r\n").setU32(38, 100);
    const DocumentBuilder farPastIt = DocumentBuilder().text("Some body text\r\n").statedTextLength(0x80000000u);
    const DocumentBuilder noLength = DocumentBuilder(Variant::FE06).text("Some body text\r\n").statedTextLength(0);
    // The list holds pointers because an initializer list of builders would copy each one.
    for (const DocumentBuilder* builder : {&endBeforeStart, &farPastIt, &noLength})
        EXPECT_EQ(warningsFor(*builder), std::vector<std::string>{noText(*builder)});
}

// The FE04 cases end a range at a carriage return, while the FE06 cases state the end as an offset
// from the text start. In the last FE06 case "Top\r\n" ends at 5 and "Bottom\r\n", eight bytes
// longer, at 13; an end of 100 lies beyond the nine bytes of "Top\r\nBody". Starts of 9000 and 0
// fall outside the text, so no range is announced and none can be unfinished.
TEST(DocumentProbeTest, RangesThatNeverEnd) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        std::vector<std::string> warnings;
    };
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
        EXPECT_EQ(warningsFor(c.document), c.warnings);
    }
}

// What the tool does with them: each warning as a line on standard error (text, html and
// convert) and in the report's warnings; the document still converts, exit 0.
TEST(DocumentProbeTest, TheToolWarnsAndStillConverts) {
    TemporaryDirectory scratch;
    // Kept as a string because the warning line must repeat the path exactly as it was given to
    // the command.
    const std::string path = (scratch / "lost.wps").string();
    // "Head\r\n" fills positions 256 to 261, so the header starts at 262 and runs to the end
    // without a carriage return.
    writeWholeFile(path, DocumentBuilder().text("Head\r\nBody then a header to the end").headerRangeStart(kText + 6).compoundFile());
    const std::string line = "tarn: " + path + ": warning: the header range announced at position 262 never ends: "
                             "the text after it is missing\n";
    for (auto command : {&tool::runTextCommand, &tool::runHtmlCommand}) {
        const CommandResult result = runCommand(command, {path});
        EXPECT_EQ(result.code, 0);
        // Equality, so that the warning is the one thing written to standard error.
        EXPECT_EQ(result.err, line);
        EXPECT_FALSE(result.out.empty());
    }
    // The report goes to standard output through "-", while the converted text goes to the folder;
    // that is why the checks below read the report from the command's output.
    const CommandResult batch =
        runCommand(&tool::runConvertCommand, {"--to", "text", "--out", (scratch / "out").string(), "--report", "-", path});
    EXPECT_EQ(batch.code, 0);
    EXPECT_NE(batch.err.find(line), std::string::npos) << batch.err;
    EXPECT_NE(batch.out.find("\"status\":\"ok\""), std::string::npos) << batch.out;
    // The closing brackets are part of the match: they show that the array holds this one warning
    // and nothing after it.
    EXPECT_NE(batch.out.find(",\"warnings\":[\"the header range announced at position 262 never ends: the text after it "
                             "is missing\"]}"),
              std::string::npos)
        << batch.out;
    // Searched recursively, so the test does not depend on where under the output folder the file
    // is put. Comparing the whole list also proves that exactly one file was written.
    std::vector<std::string> outputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch / "out"))
        if (entry.is_regular_file()) outputs.push_back(readWholeFile(entry.path()));
    EXPECT_EQ(outputs, std::vector<std::string>{"Head\n"}) << "the text before the range, and no more";
}

// A document the reader cannot open makes nothing in the output folder, not even the folder
// its output would go to.
TEST(DocumentProbeTest, AnUnreadableDocumentMakesNoOutputFolder) {
    TemporaryDirectory scratch;
    writeWholeFile(scratch / "in" / "deep" / "broken.wps", std::string("not a compound file"));
    // The input is the top folder, not the file, so the broken document is found two levels down
    // and its output would need folders of its own.
    const CommandResult batch = runCommand(&tool::runConvertCommand, {"--to", "html", "--out", (scratch / "out").string(),
                                                                      (scratch / "in").string()});
    EXPECT_EQ(batch.code, 1);
    // Both layouts are ruled out, with the input folder's own name kept under the output folder
    // and without it.
    EXPECT_FALSE(std::filesystem::exists(scratch / "out" / "in" / "deep")) << batch.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out" / "deep")) << batch.err;
}

TEST(DocumentProbeTest, NoneForTheSampleAndTheFixtures) {
    std::vector<std::filesystem::path> files = {std::filesystem::path(TARN_SOURCE_DIR) / "samples" / "sample.wps"};
    const std::filesystem::path works = std::filesystem::path(TARN_SHARED_FIXTURES_DIR) / "works";
    // Iterating a folder that does not exist throws, so without the fixtures the test covers the
    // sample alone.
    if (std::filesystem::exists(works))
        for (const auto& entry : std::filesystem::directory_iterator(works))
            if (entry.path().extension() == ".wps") files.push_back(entry.path());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        host::DocumentSession session;
        host::Failure failure;
        // ASSERT ends the whole test at the first file that does not convert; the files after it
        // are not tried.
        ASSERT_TRUE(session.convert(file.string(), &failure)) << host::failureText(failure);
        EXPECT_TRUE(host::probeDocument(file.string()).warnings.empty());
    }
}

// The damage the host names is the reader's to fail on: none in a document the reader reads to
// the end, whatever its pages hold, and each damaged one's own (testkit/damaged_formatting_documents).
TEST(DocumentProbeTest, DamagedFormattingIsNamedOnlyWhereTheReaderFails) {
    std::vector<TestDocument> sound = builtDocuments();
    // Moved, not copied, since each entry carries the bytes of a whole file.
    for (TestDocument& fixture : fixtureDocuments()) sound.push_back(std::move(fixture));
    for (const TestDocument& document : sound) {
        SCOPED_TRACE(document.name);
        const TemporaryFile file(document.compoundFile, ".wps");
        EXPECT_TRUE(host::findDamagedFormatting(host::OpenedDocument(file.path())).empty());
    }
    for (const DamagedFormattingDocument& document : damagedFormattingDocuments()) {
        SCOPED_TRACE(document.name);
        const TemporaryFile damaged(document.damaged, ".wps"), unharmed(document.unharmed, ".wps");
        // The undamaged twin must give no finding, which ties the one found below to the damage
        // and not to the rest of the document.
        EXPECT_TRUE(host::findDamagedFormatting(host::OpenedDocument(unharmed.path())).empty());
        // The opened document is a temporary, gone at the end of this statement, before the
        // findings are read and the session opens the same path.
        const std::vector<host::DamagedFormatting> found = host::findDamagedFormatting(host::OpenedDocument(damaged.path()));
        // Must stop here on a wrong count, because front() on an empty vector is undefined.
        ASSERT_EQ(found.size(), 1u);
        if (!document.warnings.empty()) {
            // The warning is a longer sentence that contains the damage text, hence a search and
            // not equality. Documents that list no warnings are checked by the count alone.
            EXPECT_NE(document.warnings.front().find(found.front().damage), std::string::npos) << found.front().damage;
        }
        host::DocumentSession session;
        host::Failure failure;
        EXPECT_FALSE(session.convert(damaged.path(), &failure)) << "the reader fails on it";
    }
}

}  // namespace
}  // namespace tarn::testing
