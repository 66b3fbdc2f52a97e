// SPDX-License-Identifier: MIT
// -o OUTPUT, for the commands that write one result (tarn text, tarn html): the option's rule,
// and the file written whole or not at all, as tarn convert writes each of its files.
#ifndef TARN_TOOL_OUTPUT_OPTION_H
#define TARN_TOOL_OUTPUT_OPTION_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tool/command_options.h"

namespace tarn::tool {

// "-o OUTPUT", "-oOUTPUT", "--output OUTPUT" or "--output=OUTPUT" into *target; "-" stands for
// standard output.
OptionRule outputOption(std::string* target);

// What each command's help says of -o, in one place: a paragraph of its own.
#define TARN_OUTPUT_RULES_HELP                                                                   \
    "\n-o never destroys what is at OUTPUT: a device, a FIFO or a socket (or a link to one) is\n" \
    "written into as a shell redirection does, never replaced; a symbolic link to a file is\n"   \
    "written through, the link kept; a file replaced keeps its mode and owner. One of the\n"    \
    "FILEs (whatever it holds) and any compound file are refused: nothing is converted.\n"

// Whether the option sends the result to standard output: not given, or "-".
bool isStandardOutput(const std::string& output);

// Writes what produce puts into the stream to the file OUTPUT (a path in UTF-8), under a
// temporary name beside it that is renamed into place at the end; OUTPUT's directory must
// exist. When produce returns false (it has reported why on err) or the file cannot be written,
// OUTPUT is left as it was and nothing else stays; the second case is one line on err. An
// interrupt (SIGINT, SIGTERM) meanwhile removes the temporary file too.
//
// What OUTPUT is decides how (the rules of output_files.h): a symbolic link is written through to
// the file it names; an existing file keeps its mode and owner; a device, a FIFO or a socket is
// written into as a shell redirection does, never replaced (with wholeFirst, for a zip package,
// only once it is whole, from a file in the temporary folder); one of the inputs (the command's
// FILEs, by identity) and any compound file are refused, before anything is converted.
bool writeOutputFile(const std::string& output, const std::vector<std::string>& inputs, bool wholeFirst,
                     const std::function<bool(std::ostream&)>& produce, std::ostream& err);

}  // namespace tarn::tool

#endif
