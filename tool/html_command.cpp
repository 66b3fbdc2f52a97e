// SPDX-License-Identifier: MIT
// tarn html: a document as one standalone HTML page on standard output, its embedded objects
// written beside it on request.
#include <cstdio>
#include <new>

#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/date_option.h"
#include "tool/object_links.h"
#include "host/document_probe.h"
#include "convert/document_rendering.h"
#include "convert/image_signature.h"
#include "tool/output_files.h"
#include "tool/output_option.h"
#include "tool/standard_input_file.h"

namespace tarn::tool {

using host::ConversionOptions;
using host::Failure;
using host::failureText;
using host::ObjectRead;
using host::warningLine;
using convert::DocumentRendering;
using convert::objectFileExtension;
using convert::OutputFormat;
using convert::RenderSettings;

namespace {

const char kUsage[] =
    "usage: tarn html [--objects DIR] [--embed-objects] [--date YYYY-MM-DD] [--strict] [-o OUTPUT] [FILE]";

const char kHelp[] =
    "\n\nConverts FILE ('-' or none: standard input) with the reader and writes it to standard output as\n"
    "one HTML5 page in UTF-8: paragraphs with their indents, alignment and spacing, runs with\n"
    "their font, size, colour, bold, italic, underline and strike-through, tabs at the\n"
    "paragraph's tab stops, page breaks that break the printed page, and the header and footer\n"
    "in <header> and <footer>. A date field shows the --date, a page field [page], embedded\n"
    "objects [object N]. Printed, the page takes the document's page size and margins, and\n"
    "every sheet carries the header and footer with its page number and the --date (a\n"
    "browser numbers the sheets only there: a page field in the text stays [page]).\n"
    "\nOptions:\n"
    "  --objects DIR   write the bytes of each embedded object to DIR/object-K.bin (K counts\n"
    "                  the objects in the order the text names them, from 0; DIR is made\n"
    "                  when missing) and link each [object N] to its file. With -o PAGE the\n"
    "                  links lead from PAGE's folder to DIR; on standard output they are\n"
    "                  DIR as given, so give it as the page will find it. A PNG, JPEG, GIF or\n"
    "                  BMP picture is object-K.png, .jpg, .gif or .bmp and shows in the page.\n"
    "  --embed-objects put every object into the page itself, so that one file carries the\n"
    "                  document: pictures as data: URLs, other objects as download links\n"
    TARN_DATE_OPTION_HELP
    "  --strict        a document whose formatting is damaged fails: without it, such a\n"
    "                  document (a property page the reader cannot load) is read again\n"
    "                  without that formatting and its page written when that reading gives\n"
    "                  all of its text, with a line 'tarn: FILE: warning: character\n"
    "                  formatting dropped: ...' (or paragraph) on standard error\n"
    "  -o, --output OUTPUT\n"
    "                  write the page to OUTPUT instead ('-': standard output), whole or not\n"
    "                  at all: under a temporary name, renamed into place once it is written\n"
    "  --help          this text\n"
    TARN_OUTPUT_RULES_HELP
    "\nThe page is written once the whole document is read; a document that cannot be read\n"
    "writes none. Memory that runs out while the page is written leaves the part written by then\n"
    "on standard output, and nothing in OUTPUT. For several documents, use tarn convert --to html.\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, whose token stream breaks the token\n"
    "layouts, that needs more memory than there is, or one of whose objects cannot be read or\n"
    "written (the page is still written, the object unlinked), or output that cannot be\n"
    "written, 2 bad usage.\n";

// Writes each object the conversion read to DIR/object-K and its picture extension or .bin and gives the link of each, ""
// for one that cannot be read or written (named on err, and *code becomes 1). False when the
// directory itself cannot be used.
bool writeObjectFiles(const std::vector<ObjectRead>& objects, const std::string& directoryName, const std::string& linkedAs,
                      const std::string& path, std::ostream& err, std::vector<std::string>* links, int* code) {
    const std::filesystem::path directory = pathFromUtf8(directoryName);
    std::string problem;
    if (!makeOutputDirectory(directory, &problem)) {
        err << "tarn: " << directoryName << ": " << problem << "\n";
        return false;
    }
    for (size_t k = 0; k < objects.size(); ++k) {
        const ObjectRead& object = objects[k];
        // Named by their place in the text, never by anything the document says, so no
        // document can choose a path; the objects are read in the order the text names them.
        const std::string fileName = "object-" + std::to_string(k) + objectFileExtension(object.bytes);
        const std::string_view bytes(reinterpret_cast<const char*>(object.bytes.data()), object.bytes.size());
        std::string link;
        if (object.leftOut) {
            // Said once, with the page's other notes; a warning, not a failure.
        } else if (!object.whole()) {
            err << "tarn: " << path << ": object " << object.name
                << (object.opened ? " is damaged: a read failed" : " cannot be opened") << "; it is not linked\n";
            *code = kExitBadInput;
        } else if (Failure failure; !writeFileWhole(directory, fileName, bytes, &failure)) {
            err << "tarn: " << failureText(failure) << "\n";
            *code = kExitBadInput;
        } else {
            link = objectLink(linkedAs, fileName);
        }
        links->push_back(link);
    }
    return true;
}

// Converts the document and writes its page to page. False when the document cannot be read
// (the page then is not whole); *code becomes 1 also for an object that cannot be written, with
// the page still whole.
bool writePage(std::ostream& page, const DocumentOperand& document, const std::string& objectsDirectory,
               const std::string& pagePath, RenderSettings settings, std::ostream& err, int* code) {
    const bool writeObjects = !objectsDirectory.empty();
    ConversionOptions options;
    options.readObjects = writeObjects;
    options.keepObjectBytes = writeObjects;
    settings.format = OutputFormat::kHtml;
    // Standard input has no name to title the page with.
    if (document.isStandardInput()) settings.title = std::u32string();
    const std::string& name = document.name();
    std::vector<std::string> warnings;
    try {
        DocumentRendering rendering(page, settings);
        Failure failure;
        if (!rendering.convert(document.path(), options, &failure)) {
            err << "tarn: " << name << ": " << failureText(failure) << "\n";
            *code = kExitBadInput;
            return false;
        }
        std::vector<std::string> links;
        if (writeObjects &&
            !writeObjectFiles(rendering.conversion().objects, objectsDirectory,
                              objectsDirectoryFromPage(objectsDirectory, pagePath), name, err, &links, code)) {
            *code = kExitBadInput;
            return false;
        }
        if (!rendering.finish(&links, &failure)) {
            err << "tarn: " << name << ": " << failureText(failure) << "\n";
            *code = kExitBadInput;
            return false;
        }
        for (const std::string& note : rendering.notes()) err << "tarn: " << name << ": " << note << "\n";
        warnings = rendering.warnings();
    } catch (const std::bad_alloc&) {
        page.flush();
        err << "tarn: " << name << ": out of memory\n";
        *code = kExitBadInput;
        return false;
    }
    for (const std::string& warning : warnings) err << warningLine(name, warning);
    return true;
}

}  // namespace

int runHtmlCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    std::string objectsDirectory;
    std::string output;
    RenderSettings settings;
    const std::vector<OptionRule> rules = {valueOption("--objects", &objectsDirectory, "a directory"),
                                           flagOption("--embed-objects", &settings.embedObjects),
                                           dateOption(&settings.printedDate), flagOption("--strict", &settings.strict),
                                           outputOption(&output)};
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    if (outcome == CommandLine::kRun && files.empty()) files.push_back("-");  // as cat and pandoc
    if (outcome == CommandLine::kRun && files.size() != 1) {
        problem = "one FILE only; for several, tarn convert --to html --out DIR FILE...";
        outcome = CommandLine::kBadUsage;
    }
    if (const int code = finishCommandLine(outcome, "html", problem, kUsage, kHelp, out, err); code >= 0) return code;

    DocumentOperand document(files.front());
    if (!document.prepare(&problem)) {
        err << "tarn: " << document.name() << ": " << problem << "\n";
        return kExitBadInput;
    }
    int code = kExitOk;
    if (isStandardOutput(output)) {
        if (!writePage(out, document, objectsDirectory, "", settings, err, &code)) return code;
        // The page is written; what is left is to see that standard output took it.
        const int written = writeResult(out, err, document.name(), {}, "page");
        return written != kExitOk ? written : code;
    }
    const bool written = writeOutputFile(
        output, files, false,
        [&](std::ostream& page) { return writePage(page, document, objectsDirectory, output, settings, err, &code); },
        err);
    return written ? code : kExitBadInput;
}

}  // namespace tarn::tool
