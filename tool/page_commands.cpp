// SPDX-License-Identifier: MIT
// tarn pdf and tarn png: a document laid out on its pages (layout/), as a PDF file or one page
// as a PNG image. Both are bytes, not text: without -o they go to standard output only when
// that is no terminal, as DOCX and ODT do.
#include <iostream>

#include "convert/document_rendering.h"
#include "layout/png_output.h"
#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/date_option.h"
#include "tool/output_option.h"
#include "tool/single_document_output.h"

#include "tool/platform.h"

namespace tarn::tool {

using convert::OutputFormat;
using convert::RenderSettings;

namespace {

const char kPageHelp[] =
    "paragraphs broken into lines with their indents, alignment and spacing, tab stops of every\n"
    "type with their leaders, runs with their font (the document's face, or its metric twin of\n"
    "the Liberation fonts), size, bold, italic, underline, strike-through and colour, line and\n"
    "page breaks, pictures (PNG, JPEG) at their place and size, and the header and footer in\n"
    "the margins of every page (left out on the first page when the document says so), their\n"
    "page numbers and dates filled in, as in the body.\n";

const char kCommonOptions[] =
    TARN_DATE_OPTION_HELP
    "  --strict        a document whose formatting is damaged fails: without it, such a\n"
    "                  document is read again without that formatting, with a warning line\n"
    "  -o, --output OUTPUT\n"
    "                  write it to OUTPUT, whole or not at all: under a temporary name,\n"
    "                  renamed into place once it is written; '-' is standard output, even\n"
    "                  a terminal. Without -o it goes to standard output when that is no\n"
    "                  terminal; on a terminal tarn refuses\n";

const char kExitCodes[] =
    "\nExit codes: 0 success, 1 a file that cannot be read or output that cannot be written,\n"
    "2 bad usage.\n";

const std::string kPdfHelp = std::string(
    "\n\nConverts FILE ('-' or none: standard input) with the reader and lays it out on the\n"
    "document's page (Letter with 1-inch margins when it gives none) as one PDF file: ") + kPageHelp +
    "The fonts are embedded as subsets and the text can be selected and copied; the file's\n"
    "title is its first paragraph, its creator tarn, its creation date the --date; the same\n"
    "document and --date give the same bytes.\n"
    "\nOptions:\n" + kCommonOptions + "  --help          this text\n" + TARN_OUTPUT_RULES_HELP +
    "\nA document that cannot be read writes no file. For several documents, use tarn convert\n"
    "--to pdf.\n" + kExitCodes;

const std::string kPngHelp = std::string(
    "\n\nConverts FILE ('-' or none: standard input) with the reader, lays it out as tarn pdf does\n"
    "and writes one of its pages as a PNG image, on white: ") + kPageHelp +
    "\nOptions:\n"
    "  --page N        the page drawn, from 1 (default 1); a page past the document's last\n"
    "                  is an error that says how many it has\n"
    "  --width PIXELS  the image's width (default: the page at 96 pixels to the inch); its\n"
    "                  height follows the page's\n" + kCommonOptions + "  --help          this text\n" +
    TARN_OUTPUT_RULES_HELP + "\nA document that cannot be read writes no file.\n" + kExitCodes;

int runPageCommand(OutputFormat format, const CommandArgs& args, std::ostream& out, std::ostream& err) {
    installDrawnFormats();
    const bool image = format == OutputFormat::kPng;
    const char* command = image ? "png" : "pdf";
    const std::string usage = image ? "usage: tarn png [--page N] [--width PIXELS] [--date YYYY-MM-DD] [--strict] [-o OUTPUT] FILE"
                                    : "usage: tarn pdf [--date YYYY-MM-DD] [--strict] [-o OUTPUT] FILE";
    RenderSettings settings;
    settings.format = format;
    std::string output;
    std::vector<OptionRule> rules = {
        flagOption("--strict", &settings.strict), outputOption(&output),
        dateOption(&settings.printedDate)};
    if (image) {
        rules.push_back({"--page", nullptr, true, [&](const std::string& value, std::string* problem) {
                             unsigned page = 0;
                             if (parseCount(value, 1000000, &page)) {
                                 settings.imagePage = page;
                                 return true;
                             }
                             *problem = "--page wants a page number from 1, not '" + value + "'";
                             return false;
                         }});
        rules.push_back({"--width", nullptr, true, [&](const std::string& value, std::string* problem) {
                             unsigned width = 0;
                             if (parseCount(value, layout::kMostImagePixels, &width)) {
                                 settings.imageWidth = width;
                                 return true;
                             }
                             *problem = "--width wants pixels from 1 to " + std::to_string(layout::kMostImagePixels) +
                                        ", not '" + value + "'";
                             return false;
                         }});
    }
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    if (outcome == CommandLine::kRun && files.empty()) files.push_back("-");
    if (outcome == CommandLine::kRun && files.size() != 1) {
        problem = image ? "one FILE only" : "one FILE only; for several, tarn convert --to pdf --out DIR FILE...";
        outcome = CommandLine::kBadUsage;
    }
    if (outcome == CommandLine::kRun && output.empty() && &out == &std::cout && platform::standardOutputIsTerminal()) {
        problem = std::string("standard output is a terminal, and a ") + (image ? "PNG image" : "PDF file") +
                  " is not text: give -o OUTPUT (or -o - to write it there all the same)";
        outcome = CommandLine::kBadUsage;
    }
    const std::string& help = image ? kPngHelp : kPdfHelp;
    if (const int code = finishCommandLine(outcome, command, problem, usage.c_str(), help.c_str(), out, err); code >= 0)
        return code;

    return writeSingleDocument(files.front(), output, true, settings, image ? "PNG image" : "PDF file", out, err);
}

}  // namespace

int runPdfCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    return runPageCommand(OutputFormat::kPdf, args, out, err);
}

int runPngCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    return runPageCommand(OutputFormat::kPng, args, out, err);
}

}  // namespace tarn::tool
