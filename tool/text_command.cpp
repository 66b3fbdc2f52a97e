// tarn text: a document as plain text in UTF-8 on standard output.
#include "tool/command_options.h"
#include "tool/commands.h"
#include "host/document_probe.h"
#include "convert/document_rendering.h"

namespace tarn::host {

namespace {

const char kUsage[] = "usage: tarn text [--header] [--footer] FILE";

const char kHelp[] =
    "\n\nConverts FILE with the reader and writes its text to standard output in UTF-8: a newline\n"
    "for each paragraph end and line break, a tab for each tab, a form feed for each page break,\n"
    "[page] and [date] for fields and [object N] for embedded object N.\n"
    "\nOptions:\n"
    "  --header   the header's text first, when the document has a header\n"
    "  --footer   the footer's text last, when the document has a footer\n"
    "  --help     this text\n"
    "\nThe text is written as the document is read (with --header, once the header is read).\n"
    "A document that fails part way, or memory that runs out, leaves the text written by then\n"
    "(whole pieces of 64 KiB) on standard output and says the problem on standard error.\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, whose token stream breaks the token\n"
    "layouts, or that needs more memory than there is, 2 bad usage.\n";

}  // namespace

int runTextCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    RenderSettings settings;
    const std::vector<OptionRule> rules = {
        flagOption("--header", &settings.textParts.header),
        flagOption("--footer", &settings.textParts.footer),
    };
    std::string path;
    if (const int code = parseSingleFileCommand(args, rules, "text", kUsage, kHelp, out, err, &path); code >= 0)
        return code;

    std::string problem;
    if (!renderDocumentTo(out, path, settings, &problem)) {
        out.flush();
        err << "tarn: " << path << ": " << problem << "\n";
        return kExitBadInput;
    }
    for (const std::string& warning : probeDocument(path).warnings) err << warningLine(path, warning);
    // The text is written; what is left is to see that standard output took it.
    return writeResult(out, err, path, {}, "text");
}

}  // namespace tarn::host
