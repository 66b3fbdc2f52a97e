// SPDX-License-Identifier: MIT
// tarn thumbnail: the first page of a document as a PNG image fitting SIZE by SIZE pixels, for
// the file managers' preview. The freedesktop thumbnailer entry (packaging/tarn.thumbnailer)
// runs it as "tarn thumbnail -s %s %i %o"; the image is written whole or not at all.
#include "convert/document_rendering.h"
#include "layout/png_output.h"
#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/output_option.h"
#include "tool/single_document_output.h"

namespace tarn::tool {

namespace {

const char kUsage[] = "usage: tarn thumbnail -s SIZE INPUT OUTPUT";

const std::string kHelp = std::string(
    "\n\nConverts INPUT with the reader, lays it out as tarn pdf does and writes its first page to\n"
    "OUTPUT as a PNG image on white, its longer side SIZE pixels long: the preview a file\n"
    "manager shows, through the thumbnailer entry the package installs\n"
    "(/usr/share/thumbnailers/tarn.thumbnailer). The date fields show the day of the\n"
    "conversion. OUTPUT is written whole or not at all.\n"
    "\nOptions:\n"
    "  -s, --size SIZE the longer side of the image, in pixels, from 1 to ") +
    std::to_string(layout::kMostImagePixels) + "\n"
    "  --help          this text\n" TARN_OUTPUT_RULES_HELP
    "\nExit codes: 0 success, 1 a file that cannot be read or output that cannot be written,\n"
    "2 bad usage.\n";

}  // namespace

int runThumbnailCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    installDrawnFormats();
    convert::RenderSettings settings;
    settings.format = convert::OutputFormat::kPng;
    const std::vector<OptionRule> rules = {
        {"--size", "-s", true, [&](const std::string& value, std::string* problem) {
             unsigned size = 0;
             if (parseCount(value, layout::kMostImagePixels, &size)) {
                 settings.imageBox = size;
                 return true;
             }
             *problem = "--size wants pixels from 1 to " + std::to_string(layout::kMostImagePixels) + ", not '" + value + "'";
             return false;
         }}};
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    if (outcome == CommandLine::kRun && settings.imageBox == 0) {
        problem = "-s SIZE is needed";
        outcome = CommandLine::kBadUsage;
    }
    if (outcome == CommandLine::kRun && files.size() != 2) {
        problem = "INPUT and OUTPUT, two files";
        outcome = CommandLine::kBadUsage;
    }
    if (const int code = finishCommandLine(outcome, "thumbnail", problem, kUsage, kHelp.c_str(), out, err); code >= 0)
        return code;
    return writeSingleDocument(files[0], files[1], true, settings, "PNG image", out, err);
}

}  // namespace tarn::tool
