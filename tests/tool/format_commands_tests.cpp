// SPDX-License-Identifier: MIT
// tarn rtf, md, docx and odt: one document to standard output or into one file, whole or not at
// all, the objects RTF cannot embed named on standard error, and the usage each shares.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool/commands.h"
#include "tests/convert/office_package_reading.h"
#include "tests/support/converter_test_support.h"
#include "testkit/document_builder.h"
#include "testkit/format_documents.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

struct FormatCommand {
    const char* name;
    CommandFunction run;
    const char* start;  // how its output begins
};

// The formats whose output is plain text and can be compared by how it starts. Markdown's start is
// the sample's own paragraph, so the sample text in the test below and this entry must change
// together.
const FormatCommand kTextFormats[] = {
    {"rtf", &tool::runRtfCommand, "{\\rtf1\\ansi"},
    {"md", &tool::runMarkdownCommand, "words\n\n"},
};

TEST(FormatCommandsTest, OneDocumentToStandardOutputOrAFile) {
    const TemporaryDirectory scratch;
    const TemporaryFile sample = DocumentBuilder(Variant::FE04).text("words\r\n").writeCompoundFile();
    for (const FormatCommand& command : kTextFormats) {
        SCOPED_TRACE(command.name);
        const CommandResult shown = runCommand(command.run, {sample.path()});
        EXPECT_EQ(shown.code, 0) << shown.err;
        EXPECT_EQ(shown.out.rfind(command.start, 0), 0u) << shown.out;
        // An output named "-" means standard output, so it must give the same bytes as no -o at
        // all.
        EXPECT_EQ(runCommand(command.run, {"-o", "-", sample.path()}).out, shown.out);

        // One file for each format, out.rtf and out.md, which the count after the loop relies on.
        const std::string output = (scratch / (std::string("out.") + command.name)).string();
        const CommandResult written = runCommand(command.run, {"--output", output, sample.path()});
        EXPECT_EQ(written.code, 0) << written.err;
        EXPECT_EQ(written.out, "");
        // The file must hold the very bytes shown on standard output, and shown.out then serves as
        // the reference for the failed run below.
        EXPECT_EQ(readWholeFile(output), shown.out);

        // A document that cannot be read leaves the file that was there, and nothing beside it.
        const CommandResult failed = runCommand(command.run, {"-o", output, "/nonexistent.wps"});
        EXPECT_EQ(failed.code, 1);
        // Two lines in a fixed order: first why the document failed, then that the output was not
        // written because of it.
        EXPECT_EQ(failed.err, "tarn: /nonexistent.wps: no such file\ntarn: " + output +
                                  ": not written, as a document cannot be converted\n");
        // The failed run named the file the good run had just written, so an output opened or
        // emptied before the document was read would show here.
        EXPECT_EQ(readWholeFile(output), shown.out);
    }
    // Two entries are out.rtf and out.md. A temporary file left behind by any run, good or failed,
    // would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2);
}

TEST(FormatCommandsTest, UsageSharedByTheFour) {
    const TemporaryFile sample = DocumentBuilder(Variant::FE04).text("x").writeCompoundFile();
    // A table of its own, since docx and odt give packages and have no readable start to put in a
    // FormatCommand.
    const struct {
        const char* name;
        CommandFunction run;
    } commands[] = {{"rtf", &tool::runRtfCommand},
                    {"md", &tool::runMarkdownCommand},
                    {"docx", &tool::runDocxCommand},
                    {"odt", &tool::runOdtCommand}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        // Wrong usage exits with 2, while a well-formed command whose document cannot be read
        // exits with 1. The advice for two files names the format, so it is built from the
        // command's name for each.
        expectFailures(command.run, {
            {"two files", {sample.path(), sample.path()}, 2,
             std::string("for several, tarn convert --to ") + command.name + " --out DIR"},
            {"-o without its file", {sample.path(), "-o"}, 2, "wants a value"},
            {"an unknown option", {"--objects", "d", sample.path()}, 2, "unknown option '--objects'"},
            {"a missing file", {"/nonexistent.wps"}, 1, "tarn: /nonexistent.wps: no such file\n"},
        });
        const CommandResult help = runCommand(command.run, {"--help"});
        EXPECT_EQ(help.code, 0);
        // The help must open with this usage line, the same for all four but for the name. An
        // option added to one of them alone breaks the match.
        EXPECT_EQ(help.out.rfind(std::string("usage: tarn ") + command.name + " [--date YYYY-MM-DD] [--strict] [-o OUTPUT] [FILE]", 0), 0u) << help.out;
    }
}

// Each format's page and date fields with a fixed --date: the date is the day given, as
// YYYY-MM-DD, where the format fills it in, and the format of the fields a word processor
// computes; a page field is a field or stays [page].
TEST(FormatCommandsTest, FieldsWithAFixedDate) {
    // The page field is the character \x02 and the date field \x03. Each has a document to itself,
    // so a fragment found in the output can come only from the field under test.
    const TemporaryFile page = DocumentBuilder(Variant::FE04).text("p\x02\r\n").writeCompoundFile();
    const TemporaryFile date = DocumentBuilder(Variant::FE04).text("d\x03\r\n").writeCompoundFile();
    // HTML and Markdown have the given day written into them, while RTF, docx and odt carry a date
    // field with a year-month-day format and [date] or nothing as its shown text. The last odt row
    // checks the style that the row before it refers to by name.
    const struct {
        const char* format;
        CommandFunction run;
        const char* member;  // of the package; null: the output itself
        const TemporaryFile* document;
        std::string expected;
    } cases[] = {
        {"html", &tool::runHtmlCommand, nullptr, &page, "<p>p<span class=\"field\">[page]</span></p>"},
        {"html", &tool::runHtmlCommand, nullptr, &date, "<p>d<span class=\"field\">2024-05-06</span></p>"},
        {"md", &tool::runMarkdownCommand, nullptr, &page, "p\\[page\\]\n"},
        {"md", &tool::runMarkdownCommand, nullptr, &date, "d2024-05-06\n"},
        {"rtf", &tool::runRtfCommand, nullptr, &page, "{\\field{\\*\\fldinst PAGE }{\\fldrslt [page]}}"},
        {"rtf", &tool::runRtfCommand, nullptr, &date,
         "{\\field{\\*\\fldinst DATE \\\\@ \"yyyy-MM-dd\" }{\\fldrslt [date]}}"},
        {"docx", &tool::runDocxCommand, "word/document.xml", &page, "<w:fldSimple w:instr=\" PAGE \">"},
        {"docx", &tool::runDocxCommand, "word/document.xml", &date,
         "<w:fldSimple w:instr=\" DATE \\@ &quot;yyyy-MM-dd&quot; \">"},
        {"odt", &tool::runOdtCommand, "content.xml", &page, "<text:page-number text:select-page=\"current\">[page]<"},
        {"odt", &tool::runOdtCommand, "content.xml", &date, "<text:date style:data-style-name=\"IsoDate\">[date]<"},
        {"odt", &tool::runOdtCommand, "styles.xml", &date,
         "<number:date-style style:name=\"IsoDate\"><number:year number:style=\"long\"/><number:text>-</number:text>"
         "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
         "</number:date-style>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.expected);
        const CommandResult result = runCommand(c.run, {"--date", "2024-05-06", "-o", "-", c.document->path()});
        ASSERT_EQ(result.code, 0) << result.err;
        std::string text = result.out;
        // For docx and odt the output is a whole package, so the fragment is looked for in the
        // bytes of the one member that should hold it, not in the package itself.
        if (c.member) {
            // The vector has a name so that it outlives the pointer findMember returns, until the
            // member's bytes are copied.
            const std::vector<PackageMember> members = packageMembers(result.out);
            const PackageMember* member = findMember(members, c.member);
            // Stops here when the package lacks the member, before the pointer is used.
            ASSERT_NE(member, nullptr);
            text = member->bytes;
        }
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    // February 2024 has 29 days, so this date has the right shape but names no real day. It must
    // be refused as wrong usage, with exit code 2, and not rolled over to 1 March.
    for (const CommandFunction run : {&tool::runHtmlCommand, &tool::runMarkdownCommand, &tool::runRtfCommand}) {
        const CommandResult refused = runCommand(run, {"--date", "2024-02-30", date.path()});
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("--date wants a day as YYYY-MM-DD, not '2024-02-30'"), std::string::npos) << refused.err;
    }
}

TEST(FormatCommandsTest, AnRtfObjectThatIsNoPictureIsNamedOnStandardError) {
    ObjectTableBuilder objects;
    // Object 0 is a real PNG and object 1 is bytes of no picture format, so one document covers
    // both the embedded picture and the placeholder.
    objects.inStream(1, 0, 0, kTinyPng).inStream(2, 0, 0, "metafile bytes");
    DocumentBuilder builder(Variant::FE04);
    // Each \x07 is the place of one object, in order. The space after it matters: a hex escape
    // takes in every hex digit that follows, so "\x07b" would be a single character.
    builder.text("a \x07 b \x07.\r\n");
    // The objects must be placed in the builder before the file is written from it.
    objects.placeInto(builder, 16384);
    const TemporaryFile file = builder.writeCompoundFile();
    const CommandResult rtf = runCommand(&tool::runRtfCommand, {file.path()});
    EXPECT_EQ(rtf.code, 0) << "the file is still written whole";
    EXPECT_NE(rtf.out.find("{\\pict\\pngblip\\picw2\\pich1"), std::string::npos) << rtf.out;
    EXPECT_NE(rtf.out.find(" b [object 1].\\par"), std::string::npos) << rtf.out;
    // Objects are numbered from 0, so the second one is named as object 1, as in its placeholder.
    EXPECT_NE(rtf.err.find("tarn: " + file.path() + ": object 1 is not a PNG or JPEG picture; written as its placeholder\n"),
              std::string::npos)
        << rtf.err;
    // Markdown has no pictures: both are their placeholders, without a word.
    const CommandResult md = runCommand(&tool::runMarkdownCommand, {file.path()});
    // Markdown gives square brackets a meaning, so the placeholders' brackets come out with
    // backslashes.
    EXPECT_EQ(md.out, "a \\[object 0\\] b \\[object 1\\].\n\n");
    EXPECT_EQ(md.err.find("placeholder"), std::string::npos) << md.err;
}

// The formats that draw pages fall back to a Letter page with 1-inch margins when the page the
// document gives cannot be one, and say so; a document that gives no page at all (six zeros, as
// every two-byte document) gets the same page without a word, and a real page is kept.
TEST(FormatCommandsTest, APageThatCannotBeOneIsReplacedAndSaidSo) {
    const TemporaryDirectory scratch;
    // Both margin cases leave exactly nothing between the margins: 6000 + 6240 = 12240, the page's
    // width, and 8000 + 7840 = 15840, its height. They test the limit itself, where the margins
    // meet without crossing.
    const struct {
        const char* name;
        DocumentBuilder document;
        bool warned;
    } cases[] = {
        {"no width", DocumentBuilder(Variant::FE04).text("x").page(WorksPage{.width = 0}), true},
        {"side margins meeting", DocumentBuilder(Variant::FE04).text("x").page(WorksPage{.left = 6000, .right = 6240}), true},
        {"top and bottom margins meeting",
         DocumentBuilder(Variant::FE06).text("x").page(WorksPage{.top = 8000, .bottom = 7840}, FE06PageStore::kBlock), true},
        {"no page at all", DocumentBuilder(Variant::Chunk).text16(u"x"), false},
        {"Works' own page", DocumentBuilder(Variant::FE04).text("x").page({}), false},
    };
    // Markdown is left out, as it draws no page.
    const struct {
        const char* name;
        CommandFunction run;
    } commands[] = {{"html", &tool::runHtmlCommand}, {"rtf", &tool::runRtfCommand},
                    {"docx", &tool::runDocxCommand}, {"odt", &tool::runOdtCommand}};
    const std::string warning = "cannot be a page";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile document = c.document.writeCompoundFile();
        for (const auto& command : commands) {
            SCOPED_TRACE(command.name);
            const std::string output = (scratch / (std::string("out.") + command.name)).string();
            const CommandResult result = runCommand(command.run, {document.path(), "-o", output});
            EXPECT_EQ(result.code, 0) << result.err;
            // Compares two truths, so the warning must be there for a bad page and must be absent
            // for a missing or a real one.
            EXPECT_EQ(result.err.find(warning) != std::string::npos, c.warned) << result.err;
            EXPECT_TRUE(fs::exists(output));
        }
        const std::string rtf = runCommand(&tool::runRtfCommand, {document.path()}).out;
        // The replacement page has the same paper size, 12240 by 15840, and the same top and
        // bottom margins of 1440. Only the side margins tell them apart: 1800 on Works' own page,
        // 1440 (one inch) on the replacement. The whole string must therefore appear for the last
        // case and for no other.
        EXPECT_EQ(rtf.find("\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt1440\\margb1440") != std::string::npos,
                  std::string(c.name) == "Works' own page")
            << rtf;
    }
}

}  // namespace
}  // namespace tarn::testing
