// SPDX-License-Identifier: MIT
// The words of a subcommand: options "--name VALUE" or "--name=VALUE" (a short name "-j 4" or
// "-j4") and flags as a table of rules, "--" ending the options, a lone "-" an operand (it
// names standard input), "--help" or "-h" asking for the help text, and every other
// word an operand. A long name may be shortened to any prefix that names one option only, as
// getopt_long allows ("--out" for "--output"); a prefix of several is refused, naming them.
// (getopt_long itself is not used: with its own messages off it cannot say which options an
// ambiguous prefix names, its state is global, and MinGW's differs from glibc's in the corners;
// this table gives the same rules in the same words on every system.)
#ifndef TARN_TOOL_COMMAND_OPTIONS_H
#define TARN_TOOL_COMMAND_OPTIONS_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tool/commands.h"

namespace tarn::tool {

struct OptionRule {
    const char* name;       // "--to"
    const char* shortName;  // "-j", or null
    bool takesValue;
    // Takes the value (empty for a flag); false and *problem for a value it refuses.
    std::function<bool(const std::string& value, std::string* problem)> take;
};

// A flag that sets *target.
OptionRule flagOption(const char* name, bool* target);
// An option whose value, which may not be empty, goes to *target; "NAME wants WHAT" otherwise.
OptionRule valueOption(const char* name, std::string* target, const char* what);

enum class CommandLine { kRun, kHelp, kBadUsage };

CommandLine parseCommandLine(const CommandArgs& args, const std::vector<OptionRule>& rules,
                             std::vector<std::string>* operands, std::string* problem);

// "a, b or c".
std::string joinedWithOr(const std::vector<std::string>& words);

// The one line after a usage problem, as coreutils writes it: "Try 'COMMAND --help' for more
// information."
std::string tryHelpLine(const std::string& command);

// What a subcommand does with the outcome: the help text on out (exit 0), the problem and the
// line that points at the help on err (exit 2); kRun gives -1, to go on.
int finishCommandLine(CommandLine outcome, const char* command, const std::string& problem, const char* usage,
                      const char* help, std::ostream& out, std::ostream& err);

// The command line of a subcommand that takes one FILE: the exit code for help or bad usage,
// or -1 with the FILE in *file.
int parseSingleFileCommand(const CommandArgs& args, const std::vector<OptionRule>& rules, const char* command,
                           const char* usage, const char* help, std::ostream& out, std::ostream& err,
                           std::string* file);

// Writes a subcommand's whole result to standard output: 0, or 1 with a line on err naming
// what could not be written.
int writeResult(std::ostream& out, std::ostream& err, const std::string& file, const std::string& bytes,
                const char* what);

// Flushes out: 0 when it took everything written to it, else 1 and the line "PREFIX: cannot
// write the WHAT to standard output" on err. Standard output that is full or closed is an error
// like any other, for the help as much as for a document.
int finishWriting(std::ostream& out, std::ostream& err, const std::string& prefix, const char* what);

// A count such as a number of workers: decimal digits only, from 1 to most.
bool parseCount(const std::string& word, unsigned most, unsigned* count);

}  // namespace tarn::tool

#endif
