// SPDX-License-Identifier: MIT
// tarn: converts Works word-processor documents with the reader plug-in, through the same
// interfaces the platform's host uses.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "host/library_loader.h"
#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/man_page.h"
#include "tool/reader_trace.h"

#include "tool/platform.h"

namespace {

using tarn::tool::CommandArgs;

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const CommandArgs&, std::ostream&, std::ostream&);
};

const Subcommand kSubcommands[] = {
    {"dump", "print the token stream of a document, fill by fill", &tarn::tool::runDumpCommand},
    {"object", "write the bytes of one embedded object", &tarn::tool::runObjectCommand},
    {"cfb", "list or extract the streams of a compound file", &tarn::tool::runCfbCommand},
    {"text", "write documents as plain text", &tarn::tool::runTextCommand},
    {"html", "write a document as an HTML page", &tarn::tool::runHtmlCommand},
    {"docx", "write a document as a DOCX file", &tarn::tool::runDocxCommand},
    {"odt", "write a document as an ODT file", &tarn::tool::runOdtCommand},
    {"rtf", "write a document as an RTF file", &tarn::tool::runRtfCommand},
    {"md", "write a document's text as Markdown", &tarn::tool::runMarkdownCommand},
#ifdef TARN_WITH_PAGES
    {"pdf", "lay a document out on its pages as a PDF file", &tarn::tool::runPdfCommand},
    {"png", "draw one page of a document as a PNG image", &tarn::tool::runPngCommand},
    {"thumbnail", "draw a document's first page as a PNG preview for file managers", &tarn::tool::runThumbnailCommand},
    {"convert", "convert many documents to text, HTML, DOCX, ODT, RTF, Markdown or PDF files in parallel",
     &tarn::tool::runConvertCommand},
#else
    {"convert", "convert many documents to text, HTML, DOCX, ODT, RTF or Markdown files in parallel",
     &tarn::tool::runConvertCommand},
#endif
};

struct ToolOption {
    const char* term;
    const char* summary;
};

const ToolOption kToolOptions[] = {
    {"--help, -h", "this text"},
    {"--version", "the versions of tarn, of the reader and storage library it loads, and its target"},
    {"--man", "this text and every command's as a manual page (roff), for tarn.1"},
    {"--verbose, -v", "before COMMAND: the reader's own trace lines too, each labelled with its document"},
};

// The commands and the options share one column, wide enough for the longest name of either.
void printHelp(std::ostream& out) {
    size_t width = 0;
    for (const Subcommand& command : kSubcommands) width = std::max(width, std::strlen(command.name));
    for (const ToolOption& option : kToolOptions) width = std::max(width, std::strlen(option.term));
    const auto item = [&](const char* term, const char* summary) {
        out << "  " << term << std::string(width + 2 - std::strlen(term), ' ') << summary << "\n";
    };
    out << "usage: tarn [--help] [--version] [--man] [--verbose] COMMAND [ARGS]\n\n"
           "Converts Microsoft Works word-processor documents.\n\nCommands:\n";
    for (const Subcommand& command : kSubcommands) item(command.name, command.summary);
    out << "\nOptions:\n";
    for (const ToolOption& option : kToolOptions) item(option.term, option.summary);
    out << "\nRun 'tarn COMMAND --help' (or 'tarn help COMMAND') for a command's options.\n"
           "\nExit codes: 0 success, 1 a file that cannot be read or output that cannot be written,\n"
           "2 bad usage.\n";
}

// One library tarn loads, as --version shows it. The libraries carry no version of their own:
// they are built from the same tree as tarn, so theirs is tarn's, and the line says which file
// tarn finds and whether it loads, which is what tells one installation from another.
void printLibraryVersion(std::ostream& out, const char* role, const char* baseName) {
    const std::string path = tarn::host::findLibraryBesideExecutable(baseName);
    std::string error;
    const auto library = tarn::host::LoadedLibrary::open(path, {}, &error);
    out << role << ": " << baseName << " " << TARN_VERSION;
    if (library) out << " (" << path << ")\n";
    else out << ", not loaded: " << error << "\n";
}

int printVersion(std::ostream& out, std::ostream& err) {
    out << "tarn " << TARN_VERSION << "\n";
    printLibraryVersion(out, "reader", "tarnwks");
    printLibraryVersion(out, "storage", "brindlio");
    out << "target: " << tarn::tool::platform::targetName() << "\n";
    return tarn::tool::finishWriting(out, err, "tarn", "version");
}

// The recipes of the manual page: the ways people use the tool most.
const std::vector<tarn::tool::ManExample>& manExamples() {
    static const std::vector<tarn::tool::ManExample> examples = {
        {"A document as plain text, on standard output and into a file:",
         {"tarn text letter.wps", "tarn text -o letter.txt letter.wps"}},
        {"Several documents into one text, and a document that comes on standard input:",
         {"tarn text chapter1.wps chapter2.wps > book.txt", "curl -s https://example.org/letter.wps | tarn text -"}},
        {"A document as an HTML page, its embedded objects in a folder beside the page:",
         {"tarn html --objects letter-objects -o letter.html letter.wps"}},
        {"A document as a DOCX file, an ODT file, an RTF file and Markdown, to edit it again:",
         {"tarn docx -o letter.docx letter.wps", "tarn odt -o letter.odt letter.wps", "tarn rtf -o letter.rtf letter.wps",
          "tarn md letter.wps > letter.md"}},
        {"Every .wps file below a folder as an HTML page under site/, with one JSON line per document "
         "in report.jsonl:",
         {"tarn convert --to html --out site --report report.jsonl documents"}},
        {"The documents find chooses, as text, four at a time:",
         {"find . -name '*.wps' -newer last-run |", "  tarn convert --to text --out texts -j4 --files-from -"}},
    };
    return examples;
}

// The manual page: this help and every subcommand's, each asked for as a user asks for it, so a
// subcommand added to the table is on the page without more ado.
int printManPage(std::ostream& out, std::ostream& err) {
    std::ostringstream toolHelp;
    printHelp(toolHelp);
    std::vector<tarn::tool::CommandHelp> commands;
    for (const Subcommand& command : kSubcommands) {
        std::ostringstream help;
        std::ostringstream problems;
        if (command.run({"--help"}, help, problems) != tarn::tool::kExitOk) {
            err << "tarn: 'tarn " << command.name << " --help' fails, so there is no manual page\n";
            return tarn::tool::kExitBadInput;
        }
        commands.push_back({command.name, help.str()});
    }
    out << tarn::tool::formatManPage(toolHelp.str(), commands, TARN_VERSION, manExamples(),
                                     {"find(1)", "xargs(1)", "parallel(1)", "pandoc(1)"});
    return tarn::tool::finishWriting(out, err, "tarn", "manual page");
}

// The words after the program name. They are UTF-8, as file names and stream paths are
// everywhere else in the tool (see platform::commandLineWords).
CommandArgs argumentWords(int argc, char** argv) { return tarn::tool::platform::commandLineWords(argc, argv); }

}  // namespace

const Subcommand* subcommandNamed(const std::string& name) {
    for (const Subcommand& command : kSubcommands)
        if (name == command.name) return &command;
    return nullptr;
}

// A usage problem of the tool itself: one line for it and one that points at the help.
int usageProblem(const std::string& problem) {
    std::cerr << "tarn: " << problem << "\n" << tarn::tool::tryHelpLine("tarn") << "\n";
    return tarn::tool::kExitUsage;
}

// The tool's own options, also by an unambiguous prefix of their long names ("--vers"), as the
// commands' options are taken; the word as it is when it names none or is ambiguous.
std::string toolOptionNamed(const std::string& word) {
    if (word == "-h" || word.size() < 3 || word.rfind("--", 0) != 0) return word;
    std::vector<std::string> candidates;
    for (const char* name : {"--help", "--version", "--man", "--verbose"})
        if (std::string(name).rfind(word, 0) == 0) candidates.push_back(name);
    return candidates.size() == 1 ? candidates.front() : word;
}

// tarn help [COMMAND]: the tool's help, or the command's, on standard output.
int runHelp(const CommandArgs& words) {
    if (words.size() == 1) {
        printHelp(std::cout);
        return tarn::tool::finishWriting(std::cout, std::cerr, "tarn", "help");
    }
    if (words.size() > 2) return usageProblem("help takes one COMMAND, '" + words[2] + "' is a second");
    const Subcommand* command = subcommandNamed(words[1]);
    if (!command) return usageProblem("no command '" + words[1] + "' to help with");
    return command->run({"--help"}, std::cout, std::cerr);
}

int main(int argc, char** argv) {
    tarn::tool::platform::standardStreamsAsBytes();
    tarn::tool::installDrawnFormats();
    std::ios::sync_with_stdio(false);
    CommandArgs words = argumentWords(argc, argv);
    if (words.empty()) return usageProblem("no COMMAND given");
    words[0] = toolOptionNamed(words[0]);
    // The reader's trace line never reaches standard error as it is: with -v, labelled.
    const bool verbose = words[0] == "-v" || words[0] == "--verbose";
    tarn::tool::captureReaderTrace(verbose);
    if (verbose) words.erase(words.begin());
    if (words.empty()) return usageProblem("no COMMAND given");
    words[0] = toolOptionNamed(words[0]);
    if (words[0] == "help") return runHelp(words);
    if (words[0] == "--help" || words[0] == "-h") {
        printHelp(std::cout);
        return tarn::tool::finishWriting(std::cout, std::cerr, "tarn", "help");
    }
    if (words[0] == "--man") return printManPage(std::cout, std::cerr);
    if (words[0] == "--version") return printVersion(std::cout, std::cerr);
    if (const Subcommand* found = subcommandNamed(words[0])) {
        const Subcommand& command = *found;
        // The commands that read a document say which one ran out of memory; this net keeps
        // any other place from ending the process with an abort instead of one line.
        try {
            const int code = command.run(CommandArgs(words.begin() + 1, words.end()), std::cout, std::cerr);
            // Each command sees that standard output took what it wrote; this catches any
            // write that one of them does not check, so that a full disk never passes as 0.
            if (!std::cout.flush() && code == tarn::tool::kExitOk) {
                std::cerr << "tarn " << command.name << ": cannot write to standard output\n";
                return tarn::tool::kExitBadInput;
            }
            return code;
        } catch (const std::bad_alloc&) {
            std::cout.flush();
            std::cerr << "tarn " << command.name << ": out of memory\n";
            return tarn::tool::kExitBadInput;
        }
    }
    if (words[0].rfind("-", 0) == 0) return usageProblem("unknown option '" + words[0] + "'");
    return usageProblem("unknown command '" + words[0] + "'");
}
