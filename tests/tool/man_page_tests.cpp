// SPDX-License-Identifier: MIT
// The manual page made from help texts: roff escaping, items, headings, the ways of calling, and
// where each part of the tool's help lands.
#include <gtest/gtest.h>

#include <sstream>

#include "tool/man_page.h"

namespace tarn::testing {
namespace {

using tool::CommandHelp;
using tool::formatManPage;

// Feeds small help texts to formatManPage and checks the roff it returns. This text stands for the
// tool's own help in each test, while the command helps vary. The page is split into lines, one
// section is cut out by its heading, and that section is compared whole or searched for a run of
// consecutive lines, so most checks are untouched by changes elsewhere on the page. The later
// tests look at the page as a whole: which sections there are, their order, and what is left out
// when nothing is given for it.
const char kToolHelp[] =
    "usage: tarn [--help] COMMAND [ARGS]\n"
    "\n"
    "Converts documents.\n"
    "\n"
    "Commands:\n"
    "  first\tthe first command\n"
    "  second\tthe second command\n"
    "\n"
    "Run 'tarn COMMAND --help' for a command's options.\n"
    "\n"
    "Exit codes: 0 success, 2 bad usage.\n";

// getline drops the newline, so a final one adds no empty line, while empty lines in the middle
// are kept and would break a run.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of one section (".SH NAME") or subsection (".SS name") up to the next of either.
std::vector<std::string> sectionOf(const std::string& page, const std::string& heading) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : linesOf(page)) {
        // rfind with position 0 tests for a prefix. Either kind of heading ends a section, so
        // asking for a .SH section gives just the lines before its first .SS.
        const bool isHeading = line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0;
        if (isHeading && inside) break;
        if (inside) section.push_back(line);
        // Tested last, so that the heading itself is not collected and does not end its own
        // section. A heading that is not on the page gives an empty result.
        if (line == heading) inside = true;
    }
    return section;
}

// The subsection of a single command "cmd" whose help is `help`.
std::vector<std::string> commandSection(const std::string& help) {
    return sectionOf(formatManPage(kToolHelp, {{"cmd", help}}, "1.0"), ".SS cmd");
}

// True if the lines of run stand next to each other, in order, somewhere in lines.
bool containsRun(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
    // Written as a sum because the sizes are unsigned: lines.size() - run.size() would wrap round
    // for a run longer than the text. With 2 lines and a run of 3, 0 + 3 <= 2 is false and the
    // loop never starts.
    for (size_t i = 0; i + run.size() <= lines.size(); ++i)
        if (std::equal(run.begin(), run.end(), lines.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(ManPageTest, ProseIsEscapedForRoff) {
    struct Case {
        const char* prose;
        const char* roff;
    };
    // A hyphen is escaped where it belongs to an option or stands alone, so "--files-from" has all
    // three escaped while "word-processor" and "UTF-8" keep theirs. A dot or quote at the start of
    // a line would be read by roff as a request, hence the zero-width \& before it. The
    // backslashes here are doubled for C++: "\\e" is the two characters \e.
    const Case cases[] = {
        {"--raw writes the bytes", "\\-\\-raw writes the bytes"},
        {"the --files-from list", "the \\-\\-files\\-from list"},
        {"with [-j N] or (-h)", "with [\\-j N] or (\\-h)"},
        {"a list ('-': standard input)", "a list ('\\-': standard input)"},
        {"a word-processor in UTF-8", "a word-processor in UTF-8"},
        {"a backslash \\ and \\xNN", "a backslash \\e and \\exNN"},
        {".wps files below it", "\\&.wps files below it"},
        {"'quoted' at the start", "\\&'quoted' at the start"},
    };
    for (const Case& c : cases) {
        // The blank line after the usage line makes the prose a paragraph of its own, which is why
        // .PP must come directly before it.
        const std::vector<std::string> section = commandSection(std::string("usage: tarn cmd\n\n") + c.prose + "\n");
        EXPECT_TRUE(containsRun(section, {".PP", c.roff})) << c.prose << " gave\n" << joined(section);
    }
}

TEST(ManPageTest, ItemsBecomeTaggedParagraphs) {
    struct Case {
        const char* name;
        const char* lines;
        std::vector<std::string> roff;
    };
    // The term ends at a tab or at two or more blanks, so the single blanks in "-j, --jobs N" stay
    // inside it. Names become bold and the values after them italic, with the commas left in the
    // ordinary face. A continued description loses its indentation and becomes another text line.
    const Case cases[] = {
        {"an option with a value, continued below",
         "  --objects DIR   write the bytes\n                  of each object\n",
         {".TP", "\\fB\\-\\-objects\\fR \\fIDIR\\fR", "write the bytes", "of each object"}},
        {"a short and a long name", "  -j, --jobs N     N at a time\n",
         {".TP", "\\fB\\-j\\fR, \\fB\\-\\-jobs\\fR \\fIN\\fR", "N at a time"}},
        {"two flags, one description", "  --header, --footer  with --to text\n",
         {".TP", "\\fB\\-\\-header\\fR, \\fB\\-\\-footer\\fR", "with \\-\\-to text"}},
        {"a command and its words, after a tab", "  ls FILE\tlist the streams\n",
         {".TP", "\\fBls\\fR \\fIFILE\\fR", "list the streams"}},
        {"a term alone", "  --help\n", {".TP", "\\fB\\-\\-help\\fR"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> section = commandSection(std::string("usage: tarn cmd\n\n") + c.lines);
        EXPECT_TRUE(containsRun(section, c.roff)) << c.name << " gave\n" << joined(section);
    }
}

TEST(ManPageTest, HeadingsOnlyBeforeItems) {
    // Both "It writes:" and "Options:" end in a colon, but only the second has an item after it,
    // and so only it becomes a bold heading. The first stays prose with the line that follows.
    const std::vector<std::string> section = commandSection(
        "usage: tarn cmd\n"
        "\n"
        "It writes:\n"
        "the text.\n"
        "\n"
        "Options:\n"
        "  --help   this text\n"
        "\n"
        "Exit codes: 0 success,\n"
        "2 bad usage.\n");
    EXPECT_TRUE(containsRun(section, {".PP", "It writes:", "the text."})) << joined(section);
    EXPECT_TRUE(containsRun(section, {".PP", "\\fBOptions:\\fR", ".TP", "\\fB\\-\\-help\\fR", "this text"}))
        << joined(section);
    // A command's exit codes stay with the command.
    EXPECT_TRUE(containsRun(section, {".PP", "Exit codes: 0 success,", "2 bad usage."})) << joined(section);
}

TEST(ManPageTest, WaysOfCallingKeepTheirLines) {
    // One usage line holds two calls separated by "|", the other a single call continued on a
    // second line.
    const std::string page = formatManPage(kToolHelp,
                                           {{"cfb", "usage: tarn cfb ls FILE | tarn cfb cat FILE PATH\n\nLooks.\n"},
                                            {"convert",
                                             "usage: tarn convert --to FORMAT [-j N]\n"
                                             "                    [--header] [FILE]...\n\nConverts.\n"}},
                                           "1.0");
    // The bar becomes a line break, with the command's name in bold on both lines. The continued
    // line has 20 blanks in the help and 13 here: the 7 characters of "usage: " are gone, so it
    // still lines up under what follows "tarn convert ".
    const std::vector<std::string> calls = {
        "\\fBtarn\\fR [\\-\\-help] COMMAND [ARGS]",
        "\\fBtarn cfb\\fR ls FILE",
        "\\fBtarn cfb\\fR cat FILE PATH",
        "\\fBtarn convert\\fR \\-\\-to FORMAT [\\-j N]",
        "             [\\-\\-header] [FILE]...",
    };
    // .nf turns filling off, without which roff would run the calls together into one paragraph,
    // and .fi turns it on again.
    std::vector<std::string> synopsis = {".nf"};
    synopsis.insert(synopsis.end(), calls.begin(), calls.end());
    synopsis.push_back(".fi");
    EXPECT_EQ(sectionOf(page, ".SH SYNOPSIS"), synopsis);
    // Each command's calls appear a second time, at the head of its own subsection.
    EXPECT_TRUE(containsRun(sectionOf(page, ".SS cfb"), {".nf", calls[1], calls[2], ".fi", ".PP", "Looks."}));
    EXPECT_TRUE(containsRun(sectionOf(page, ".SS convert"), {".nf", calls[3], calls[4], ".fi"}));
}

TEST(ManPageTest, TheToolHelpGivesNameDescriptionAndExitStatus) {
    const std::string page =
        formatManPage(kToolHelp, {{"first", "usage: tarn first\n\nOne.\n"}, {"second", "usage: tarn second\n\nTwo.\n"}},
                      "1.2.3");
    const std::vector<std::string> lines = linesOf(page);
    // Guards lines[1] below, which would be out of range on a page of fewer than two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], ".TH TARN 1 \"\" \"tarn 1.2.3\" \"User Commands\"");
    // The first sentence of the help, "Converts documents.", with its first letter made small and
    // the full stop dropped.
    EXPECT_EQ(sectionOf(page, ".SH NAME"), std::vector<std::string>{"tarn \\- converts documents"});
    const std::vector<std::string> description = sectionOf(page, ".SH DESCRIPTION");
    EXPECT_TRUE(containsRun(description, {".PP", "\\fBCommands:\\fR", ".TP", "\\fBfirst\\fR", "the first command"}))
        << joined(description);
    EXPECT_TRUE(containsRun(description, {".PP", "Run 'tarn COMMAND \\-\\-help' for a command's options."}));
    // The exit codes of the tool's own help move to a section of their own and must not be
    // repeated here.
    EXPECT_EQ(joined(description).find("Exit codes"), std::string::npos);
    EXPECT_EQ(sectionOf(page, ".SH \"EXIT STATUS\""),
              (std::vector<std::string>{".PP", "Exit codes: 0 success, 2 bad usage."}));

    // The commands follow in the order given, each in a subsection of COMMANDS.
    std::vector<std::string> headings;
    for (const std::string& line : lines)
        if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) headings.push_back(line);
    // EXIT STATUS comes after the commands, although the help text it is taken from is the first
    // argument.
    EXPECT_EQ(headings, (std::vector<std::string>{".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH COMMANDS",
                                                  ".SS first", ".SS second", ".SH \"EXIT STATUS\""}));
    // Filled text never starts with a blank, which roff would take as a break.
    bool unfilled = false;
    for (const std::string& line : lines) {
        // The flag changes at these two requests alone: .nf sets it and .fi clears it. Lines
        // between them may be indented, as a continued call is.
        if (line == ".nf" || line == ".fi") unfilled = line == ".nf";
        if (!unfilled && !line.empty()) {
            EXPECT_NE(line[0], ' ') << line;
        }
    }
}

// The recipes come after EXIT STATUS, each command line unfilled and indented as typed, with
// its options' minus signs; SEE ALSO names each page with its section, separated by commas.
TEST(ManPageTest, ExamplesAndSeeAlsoCloseThePage) {
    const std::string page = formatManPage(
        kToolHelp, {{"first", "usage: tarn first FILE\n"}}, "1.0",
        {{"A folder, chosen by find:", {"find . -name '*.wps' |", "  tarn convert --files-from -"}},
         {".wps files one after another:", {"tarn text a.wps b.wps"}}},
        {"find(1)", "pandoc(1)"});
    // The two blanks before "tarn convert" survive because the lines are unfilled. The escaping of
    // prose applies here too: "-name" gets its minus sign, and the caption starting with ".wps"
    // gets \& in front.
    EXPECT_EQ(sectionOf(page, ".SH EXAMPLES"),
              (std::vector<std::string>{".PP", "A folder, chosen by find:", ".PP", ".RS 4", ".nf",
                                        "find . \\-name '*.wps' |", "  tarn convert \\-\\-files\\-from \\-", ".fi",
                                        ".RE", ".PP", "\\&.wps files one after another:", ".PP", ".RS 4", ".nf",
                                        "tarn text a.wps b.wps", ".fi", ".RE"}));
    // .BR sets its arguments alternately in bold and roman with no space between them, so "find
    // (1)," prints as find(1), and the last entry has no comma.
    EXPECT_EQ(sectionOf(page, ".SH \"SEE ALSO\""), (std::vector<std::string>{".BR find (1),", ".BR pandoc (1)"}));
    EXPECT_LT(page.find(".SH \"EXIT STATUS\""), page.find(".SH EXAMPLES"));
    // Without recipes or pages there are no such sections.
    const std::string plain = formatManPage(kToolHelp, {}, "1.0");
    EXPECT_EQ(plain.find(".SH EXAMPLES"), std::string::npos);
    EXPECT_EQ(plain.find("SEE ALSO"), std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
