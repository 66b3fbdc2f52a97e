// SPDX-License-Identifier: MIT
// tarn object: the bytes of one embedded object, read through the reader's object callbacks
// in chunks while the document is converted, as the platform's host reads them.
#include <charconv>

#include "tool/command_options.h"
#include "tool/commands.h"
#include "host/document_session.h"
#include "tool/standard_input_file.h"

namespace tarn::tool {

using host::ConversionOptions;
using host::DocumentSession;
using host::Failure;
using host::failureText;
using host::ObjectRead;

namespace {

// Checks the two operands, converts the whole document with a single object asked for, then looks
// that object up by name among those the conversion recorded. N passes through isIndex before it
// becomes a number, and that number's decimal form is both the request and the lookup key. Object
// bytes go to out only after the conversion succeeded and the object proved opened and fully read,
// so these failures leave only a message on err.
const char kUsage[] = "usage: tarn object FILE N";
const char kHelp[] =
    "\n\nWrites the bytes of embedded object N (its index, 0 for the first) of FILE ('-':\n"
    "standard input) to standard output.\n"
    "\nOptions:\n"
    "  --help   this text\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, an object that does not exist or\n"
    "cannot be opened, or output that cannot be written, 2 bad usage.\n";

// Unsigned from_chars takes no sign or leading space, and the end check refuses trailing
// characters: "-1", "+1" and "1x" fail, as does a number too big for unsigned. "007" passes. The
// std::stoul in runObjectCommand relies on this check, since it would throw on a word without
// digits.
bool isIndex(const std::string& word) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return !word.empty() && ec == std::errc() && end == word.data() + word.size();
}

}  // namespace

int runObjectCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> operands;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, {}, &operands, &problem);
    if (outcome == CommandLine::kRun) {
        // The count is tested first, so operands[0] and operands[1] are read only when both exist.
        if (operands.size() < 2) problem = "FILE and N are wanted";
        else if (operands.size() > 2) problem = "FILE and N only, '" + operands[2] + "' is a third";
        else if (operands[0].empty()) problem = "FILE is empty";
        else if (!isIndex(operands[1])) problem = "N must be an object index (0, 1, 2, ...)";
        if (!problem.empty()) outcome = CommandLine::kBadUsage;
    }
    // A negative code means carry on; zero or more is the exit code to return now.
    if (const int code = finishCommandLine(outcome, "object", problem, kUsage, kHelp, out, err); code >= 0) return code;
    DocumentOperand document(operands[0]);
    const std::string& path = document.name();
    const std::string& index = operands[1];
    if (!document.prepare(&problem)) {
        err << "tarn: " << path << ": " << problem << "\n";
        return kExitBadInput;
    }
    // The index as the reader names objects: decimal, no leading zeros.
    const std::string name = std::to_string(std::stoul(index));
    ConversionOptions options;
    options.readHeaderAndFooter = false;
    options.wantedObject = name;
    DocumentSession session;
    if (Failure failure; !session.convert(document.path(), &failure, options)) {
        err << "tarn: " << path << ": " << failureText(failure) << "\n";
        return kExitBadInput;
    }
    for (const ObjectRead& object : session.conversion().objects) {
        if (object.name != name) continue;
        if (!object.opened) {
            err << "tarn: " << path << ": object " << name << " does not exist or cannot be opened\n";
            return kExitBadInput;
        }
        if (object.readFailed) {
            err << "tarn: " << path << ": object " << name << " is damaged: a read failed\n";
            return kExitBadInput;
        }
        out.write(reinterpret_cast<const char*>(object.bytes.data()), static_cast<std::streamsize>(object.bytes.size()));
        return finishWriting(out, err, "tarn: " + path, "object");
    }
    // Reached when the conversion recorded no object under this name, as opposed to one recorded
    // but not opened.
    err << "tarn: " << path << ": object " << name << " does not exist\n";
    return kExitBadInput;
}

}  // namespace tarn::tool
