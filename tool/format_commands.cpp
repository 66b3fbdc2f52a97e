// SPDX-License-Identifier: MIT
// tarn rtf, tarn md, tarn docx and tarn odt: a document in a format people edit it in again, on
// standard output or into one file. The four differ only in their format and their words, so
// they share one table and one way to run.
#include <cstdio>
#include <iostream>
#include <new>

#include "convert/document_rendering.h"
#include "host/document_probe.h"
#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/date_option.h"
#include "tool/output_option.h"
#include "tool/single_document_output.h"

#include "tool/platform.h"

namespace tarn::tool {

using convert::isPackageFormat;
using convert::outputFormat;
using convert::OutputFormat;
using convert::RenderSettings;

namespace {

// The command is named as the format is (output_formats.h), as tarn convert --to names it.
struct EditableFormat {
    // Selects the command's name, the package check and the format handed to the renderer, so
    // those three cannot disagree within one run.
    OutputFormat format;
    // Borrowed, not owned: it points into one of the help strings below, which must stay alive and
    // unchanged as long as the table entry is used.
    const char* help;
    const char* what;  // the output, as an error line names it
};

const char kExitCodes[] =
    "\nExit codes: 0 success, 1 a file that cannot be read, whose token stream breaks the token\n"
    "layouts, or that needs more memory than there is, or output that cannot be written,\n"
    "2 bad usage.\n";

// What every one of them says of a document whose formatting is damaged.
const char kStrict[] =
    "  --strict        a document whose formatting is damaged fails: without it, such a\n"
    "                  document (a property page the reader cannot load) is read again\n"
    "                  without that formatting and written when that reading gives all of its\n"
    "                  text, with a line 'tarn: FILE: warning: character formatting dropped:\n"
    "                  ...' (or paragraph) on standard error\n";

// For the formats that may go to a terminal as they are, RTF and Markdown. The package formats
// take the other text below, because runEditableFormat can refuse them on a terminal.
const char kOutputOnStandardOutput[] =
    "  -o, --output OUTPUT\n"
    "                  write it to OUTPUT instead ('-': standard output), whole or not at\n"
    "                  all: under a temporary name, renamed into place once it is written\n"
    "  --help          this text\n";

// The terminal rule told here is carried out in runEditableFormat; a change to that check needs a
// change to this text too.
const char kOutputOfPackage[] =
    "  -o, --output OUTPUT\n"
    "                  write it to OUTPUT, whole or not at all: under a temporary name,\n"
    "                  renamed into place once it is written; '-' is standard output, even\n"
    "                  a terminal. Without -o the file goes to standard output when that is\n"
    "                  no terminal (a pipe or a file); on a terminal tarn refuses, since the\n"
    "                  file is a zip package, not text\n"
    "  --help          this text\n";

// The first literal is wrapped in std::string because two character arrays cannot be joined with
// +. From there each + appends to a string, working from left to right.
const std::string kRtfHelp = std::string(
    "\n\nConverts FILE ('-' or none: standard input) with the reader and writes it to standard output as\n"
    "one RTF file, for word processors: paragraphs with their indents, alignment, spacing and\n"
    "tab stops (type, position, leader), runs with their font, size, colour, bold, italic,\n"
    "underline and strike-through, line and page breaks, the page's size and margins, and the\n"
    "header and footer as RTF's own, with the page number and the date as fields. Embedded\n"
    "objects that are PNG or JPEG pictures are embedded; any other shows as [object N], with\n"
    "a line on standard error. The text is in code page 1252, with Unicode escapes for every\n"
    "character outside it.\n"
    "\nOptions:\n") + TARN_DATE_OPTION_HELP + kStrict + kOutputOnStandardOutput + TARN_OUTPUT_RULES_HELP +
    "\nThe file is written once the whole document is read; a document that cannot be read\n"
    "writes none. For several documents, use tarn convert --to rtf.\n" + kExitCodes;

// The closing paragraph is Markdown's own: its output may be left incomplete on standard output,
// where the RTF help promises that a document that cannot be read writes nothing.
const std::string kMarkdownHelp = std::string(
    "\n\nConverts FILE ('-' or none: standard input) with the reader and writes its main text to standard\n"
    "output as CommonMark in UTF-8: a paragraph for each paragraph, bold and italic, line breaks\n"
    "as hard breaks, page breaks as thematic breaks (---), [page] for a page field, the --date\n"
    "for a date field and [object N] for embedded objects. Every character that Markdown would read as markup is\n"
    "escaped. What Markdown cannot say is left out: the header and footer, fonts, sizes,\n"
    "colours, underline, strike-through, indents, alignment, spacing and tab stops (a tab stays\n"
    "a tab).\n"
    "\nOptions:\n") + TARN_DATE_OPTION_HELP + kStrict + kOutputOnStandardOutput + TARN_OUTPUT_RULES_HELP +
    "\nOn standard output the text is written as the document is read: a document that fails part\n"
    "way, or memory that runs out, leaves the text written by then and says the problem on\n"
    "standard error (with -o, no file). For several documents, use tarn convert --to md.\n" + kExitCodes;

const std::string kDocxHelp = std::string(
    "\n\nConverts FILE ('-' or none: standard input) with the reader and writes it as one DOCX file (Office\n"
    "Open XML), for word processors: paragraphs with their indents, alignment, spacing and tab\n"
    "stops, runs with their font, size, colour and attributes, line and page breaks, the page's\n"
    "size and margins, the header and footer with the page number and date as fields.\n"
    "\nOptions:\n") + TARN_DATE_OPTION_HELP + kStrict + kOutputOfPackage + TARN_OUTPUT_RULES_HELP +
    "\nA document that cannot be read writes no file. For several documents, use tarn convert\n"
    "--to docx.\n" + kExitCodes;

const std::string kOdtHelp = std::string(
    "\n\nConverts FILE ('-' or none: standard input) with the reader and writes it as one ODT file\n"
    "(OpenDocument Text), for word processors: paragraphs with their indents, alignment, spacing\n"
    "and tab stops, runs with their font, size, colour and attributes, line and page breaks, the\n"
    "page's size and margins, the header and footer with the page number and date as fields.\n"
    "\nOptions:\n") + TARN_DATE_OPTION_HELP + kStrict + kOutputOfPackage + TARN_OUTPUT_RULES_HELP +
    "\nA document that cannot be read writes no file. For several documents, use tarn convert\n"
    "--to odt.\n" + kExitCodes;

// These four entries must stay below the help strings. Objects in one file are initialised in the
// order they are defined, so a c_str() taken further up would read a string that is not built yet.
const EditableFormat kRtf = {OutputFormat::kRtf, kRtfHelp.c_str(), "RTF"};
const EditableFormat kMarkdown = {OutputFormat::kMarkdown, kMarkdownHelp.c_str(), "Markdown"};
const EditableFormat kDocx = {OutputFormat::kDocx, kDocxHelp.c_str(), "DOCX file"};
const EditableFormat kOdt = {OutputFormat::kOdt, kOdtHelp.c_str(), "ODT file"};

// Only the process's own standard output can be a terminal; a stream a caller passes is not.
bool isTerminal(const std::ostream& out) {
    // Compares addresses, not contents: a string stream passed as out gives false even when the
    // process itself runs on a terminal, so the package refusal does not apply to it.
    if (&out != &std::cout) return false;
    return platform::standardOutputIsTerminal();
}

// Runs one command from its table entry: parse the words, settle on one FILE, refuse a package on
// a terminal, let finishCommandLine deal with help and bad usage, then hand over to
// writeSingleDocument. The checks share outcome and problem. Each one acts only while outcome is
// still kRun, so the first problem found is the one reported and a later check cannot replace it.
int runEditableFormat(const EditableFormat& format, const CommandArgs& args, std::ostream& out, std::ostream& err) {
    const char* command = outputFormat(format.format).name;
    const std::string usage = std::string("usage: tarn ") + command + " [--date YYYY-MM-DD] [--strict] [-o OUTPUT] [FILE]";
    std::string output;
    RenderSettings settings;
    settings.format = format.format;
    // The rules hold pointers to these locals, so settings and output must be declared before them
    // and still exist when parseCommandLine runs.
    const std::vector<OptionRule> rules = {dateOption(&settings.printedDate), flagOption("--strict", &settings.strict),
                                           outputOption(&output)};
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    // Must come before the count check: with no FILE the list becomes one entry, "-", so the check
    // below refuses only two or more.
    if (outcome == CommandLine::kRun && files.empty()) files.push_back("-");  // as cat and pandoc
    if (outcome == CommandLine::kRun && files.size() != 1) {
        problem = std::string("one FILE only; for several, tarn convert --to ") + command +
                                      " --out DIR FILE...";
        outcome = CommandLine::kBadUsage;
    }
    // All four conditions are needed for a refusal. With standard output sent to a pipe or a file,
    // isTerminal gives false and the run goes on; a non-empty output also passes, whatever
    // standard output is.
    if (outcome == CommandLine::kRun && isPackageFormat(format.format) && output.empty() && isTerminal(out)) {
        problem = std::string("standard output is a terminal, and a ") + format.what +
                  " is a zip package: give -o OUTPUT (or -o - to write it there all the same)";
        outcome = CommandLine::kBadUsage;
    }
    // Called for every outcome, kRun included. A code of 0 or more is the command's exit code and
    // ends it here; a negative one means there is a document to write.
    if (const int code = finishCommandLine(outcome, command, problem, usage.c_str(), format.help, out, err);
        code >= 0)
        return code;

    // files holds exactly one entry by now, because an empty list was filled and a longer one
    // became bad usage. The package flag is worked out from the same format as in the terminal
    // check.
    return writeSingleDocument(files.front(), output, isPackageFormat(format.format), settings, format.what, out, err);
}

}  // namespace

int runRtfCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    return runEditableFormat(kRtf, args, out, err);
}

int runMarkdownCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    return runEditableFormat(kMarkdown, args, out, err);
}

// With a FILE, no -o and a terminal as standard output, this ends as bad usage before the document
// is opened, and the message names the "DOCX file" from the table.
int runDocxCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    return runEditableFormat(kDocx, args, out, err);
}

// Two FILE words, as in "tarn odt a b", leave two entries in files, so the run ends as bad usage
// and points to tarn convert, with the command's own name after --to.
int runOdtCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    return runEditableFormat(kOdt, args, out, err);
}

}  // namespace tarn::tool
