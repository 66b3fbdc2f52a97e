// tarn: converts Works word-processor documents with the reader plug-in, through the same
// interfaces the platform's host uses.
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/man_page.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <stdio.h>
#  include <windows.h>
#  include <shellapi.h>
#endif

namespace {

using tarn::host::CommandArgs;

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const CommandArgs&, std::ostream&, std::ostream&);
};

const Subcommand kSubcommands[] = {
    {"dump", "print the token stream of a document, fill by fill", &tarn::host::runDumpCommand},
    {"object", "write the bytes of one embedded object", &tarn::host::runObjectCommand},
    {"cfb", "list or extract the streams of a compound file", &tarn::host::runCfbCommand},
    {"text", "write a document as plain text", &tarn::host::runTextCommand},
    {"html", "write a document as an HTML page", &tarn::host::runHtmlCommand},
    {"convert", "convert many documents to text or HTML files in parallel", &tarn::host::runConvertCommand},
};

void printHelp(std::ostream& out) {
    out << "usage: tarn [--help] [--version] [--man] COMMAND [ARGS]\n\n"
           "Converts Microsoft Works word-processor documents.\n\nCommands:\n";
    for (const Subcommand& command : kSubcommands) out << "  " << command.name << "\t" << command.summary << "\n";
    out << "\nOptions:\n"
           "  --help, -h   this text\n"
           "  --version    the version of tarn\n"
           "  --man        this text and every command's as a manual page (roff), for tarn.1\n"
           "\nRun 'tarn COMMAND --help' for a command's options.\n"
           "\nExit codes: 0 success, 1 a file that cannot be read, 2 bad usage.\n";
}

// The manual page: this help and every subcommand's, each asked for as a user asks for it, so a
// subcommand added to the table is on the page without more ado.
int printManPage(std::ostream& out, std::ostream& err) {
    std::ostringstream toolHelp;
    printHelp(toolHelp);
    std::vector<tarn::host::CommandHelp> commands;
    for (const Subcommand& command : kSubcommands) {
        std::ostringstream help;
        std::ostringstream problems;
        if (command.run({"--help"}, help, problems) != tarn::host::kExitOk) {
            err << "tarn: 'tarn " << command.name << " --help' fails, so there is no manual page\n";
            return tarn::host::kExitBadInput;
        }
        commands.push_back({command.name, help.str()});
    }
    out << tarn::host::formatManPage(toolHelp.str(), commands, TARN_VERSION);
    return tarn::host::kExitOk;
}

// The words after the program name. They are UTF-8, as file names and stream paths are
// everywhere else in the tool; on Windows the C runtime's argv is in the ANSI code page, so
// there they come from the wide command line instead (argv stays the fallback).
CommandArgs argumentWords(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        CommandArgs words;
        for (int i = 1; i < count; ++i) {
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string word(bytes > 1 ? bytes - 1 : 0, '\0');
            if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), bytes, nullptr, nullptr);
            words.push_back(std::move(word));
        }
        LocalFree(wide);
        return words;
    }
#endif
    return CommandArgs(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Standard output carries stream bytes (cfb cat) and listings that must be the same bytes on
    // every platform; the C runtime's text mode would turn each LF into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    const CommandArgs words = argumentWords(argc, argv);
    if (words.empty()) {
        printHelp(std::cerr);
        return tarn::host::kExitUsage;
    }
    if (words[0] == "--help" || words[0] == "-h") {
        printHelp(std::cout);
        return tarn::host::kExitOk;
    }
    if (words[0] == "--man") return printManPage(std::cout, std::cerr);
    if (words[0] == "--version") {
        std::cout << "tarn " << TARN_VERSION << "\n";
        return tarn::host::kExitOk;
    }
    for (const Subcommand& command : kSubcommands) {
        if (words[0] == command.name) {
            // The commands that read a document say which one ran out of memory; this net keeps
            // any other place from ending the process with an abort instead of one line.
            try {
                const int code = command.run(CommandArgs(words.begin() + 1, words.end()), std::cout, std::cerr);
                std::cout.flush();
                return code;
            } catch (const std::bad_alloc&) {
                std::cout.flush();
                std::cerr << "tarn " << command.name << ": out of memory\n";
                return tarn::host::kExitBadInput;
            }
        }
    }
    std::cerr << "tarn: unknown command '" << words[0] << "'\n";
    printHelp(std::cerr);
    return tarn::host::kExitUsage;
}
