// SPDX-License-Identifier: MIT
// tarn text: documents as plain text in UTF-8, on standard output or into one file.
#include <optional>

#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/output_option.h"
#include "tool/standard_input_file.h"
#include "host/document_probe.h"
#include "convert/document_rendering.h"

namespace tarn::tool {

using host::failureText;
using host::warningLine;
using convert::DocumentRendered;
using convert::RenderSettings;

namespace {

// Carries no newline of its own; kHelp opens with two, so the help can follow this line directly.
const char kUsage[] = "usage: tarn text [--header] [--footer] [--strict] [-o OUTPUT] [FILE]...";

// One literal joined from adjacent pieces at compile time, so TARN_OUTPUT_RULES_HELP has to expand
// to a string literal.
const char kHelp[] =
    "\n\nConverts each FILE with the reader and writes its text to standard output in UTF-8: a\n"
    "newline for each paragraph end and line break, a tab for each tab, a form feed for each\n"
    "page break, [page] and [date] for fields and [object N] for embedded object N. A FILE '-',\n"
    "or no FILE at all, is standard input. Several FILEs are concatenated as cat does: each\n"
    "text follows the one before with nothing put between them (each ends as its document's\n"
    "last paragraph does); tarn convert --to text writes each to a file of its own.\n"
    "\nOptions:\n"
    "  --header             the header's text first, when the document has a header\n"
    "  --footer             the footer's text last, when the document has a footer\n"
    "  --strict             a document whose formatting is damaged fails (see below)\n"
    "  -o, --output OUTPUT  write the text to OUTPUT instead ('-': standard output), whole or\n"
    "                       not at all: written under a temporary name and renamed into place\n"
    "                       once every FILE is converted; when one cannot be, OUTPUT is left as\n"
    "                       it was\n"
    "  --help               this text\n"
    TARN_OUTPUT_RULES_HELP
    "\nEvery control character of the text but tab, line feed and form feed (a terminal would\n"
    "obey it: an escape sequence, a backspace) is written as U+FFFD; tarn dump --raw gives the\n"
    "exact bytes.\n"
    "\nOn standard output the text is written as the document is read (with --header, once the\n"
    "header is read). A document that fails part way, or memory that runs out, leaves the text\n"
    "written by then (whole pieces of 64 KiB) and says the problem on standard error; the\n"
    "documents after it are converted all the same.\n"
    "\nA document whose formatting is damaged (a property page the reader cannot load) is read\n"
    "again without that formatting, and its text is written when that reading gives all of it,\n"
    "with a line 'tarn: FILE: warning: character formatting dropped: ...' (or paragraph) on\n"
    "standard error; with --strict it fails instead.\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, whose token stream breaks the token\n"
    "layouts, or that needs more memory than there is (the others are still converted), or\n"
    "output that cannot be written, 2 bad usage.\n";

// Keeps two kinds of failure apart: a document that cannot be converted sets anyFailed alone,
// while a refused write sets both fields. runTextCommand relies on that difference to decide who
// reports the problem.
struct TextRun {
    bool anyFailed = false;
    // Empty as long as no write was refused, which is how callers test for it.
    std::string writeFailedAt;  // the document whose text out refused
};

// Writes each document's text to out in turn, a line on err for each that fails. Stops at the
// first write that out refuses: what follows could not be written either.
TextRun writeDocuments(std::ostream& out, const std::vector<std::string>& files, const RenderSettings& settings,
                       std::ostream& err) {
    TextRun run;
    for (const std::string& file : files) {
        // Lives for one pass of the loop, since the rendering and the messages below still use its
        // path and name.
        DocumentOperand document(file);
        std::string problem;
        if (!document.prepare(&problem)) {
            out.flush();
            err << "tarn: " << document.name() << ": " << problem << "\n";
            run.anyFailed = true;
        } else if (const DocumentRendered rendered = renderDocumentTo(out, document.path(), settings); rendered.failure) {
            // Pushes out the text rendered before the failure, so that on a shared terminal it
            // appears ahead of the error line.
            out.flush();
            err << "tarn: " << document.name() << ": " << failureText(*rendered.failure) << "\n";
            run.anyFailed = true;
        } else {
            // rendered belongs to the if's condition and is still in scope here. Warnings leave
            // anyFailed alone, so a document read without its damaged formatting still counts as a
            // success.
            for (const std::string& warning : rendered.warnings) err << warningLine(document.name(), warning);
        }
        // Buffered text may not have reached its destination yet. Flushing before the test makes a
        // full disk show up against this document, not a later one; the test also runs after a
        // document that failed.
        out.flush();
        if (!out) {
            run.anyFailed = true;
            run.writeFailedAt = document.name();
            return run;
        }
    }
    return run;
}

}  // namespace

int runTextCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    RenderSettings settings;
    std::string output;
    // The rules hold pointers to settings and output, which parsing fills in, so both must outlive
    // the parseCommandLine call.
    const std::vector<OptionRule> rules = {
        flagOption("--header", &settings.textParts.header),
        flagOption("--footer", &settings.textParts.footer),
        flagOption("--strict", &settings.strict),
        outputOption(&output),
    };
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    // Only a command line that is to run gets the default operand; help and bad usage pass through
    // unchanged.
    if (outcome == CommandLine::kRun && files.empty()) files.push_back("-");  // as cat and pandoc
    // A code of zero or more ends the command here; a negative one means there are documents to
    // convert.
    if (const int code = finishCommandLine(outcome, "text", problem, kUsage, kHelp, out, err); code >= 0) return code;

    if (isStandardOutput(output)) {
        const TextRun run = writeDocuments(out, files, settings, err);
        if (!run.writeFailedAt.empty()) err << "tarn: " << run.writeFailedAt << ": cannot write the text to standard output\n";
        return run.anyFailed ? kExitBadInput : kExitOk;
    }
    const bool written = writeOutputFile(
        output, files, false,
        [&](std::ostream& stream) {
            // False stands for a document that failed. With files a and b where b cannot be read,
            // anyFailed is true and writeFailedAt empty, so the result is false and OUTPUT stays
            // as it was. A refused write gives true in spite of anyFailed.
            const TextRun run = writeDocuments(stream, files, settings, err);
            // A write the file refuses is the file's to report.
            return !run.anyFailed || !run.writeFailedAt.empty();
        },
        err);
    return written ? kExitOk : kExitBadInput;
}

}  // namespace tarn::tool
