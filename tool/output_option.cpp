// SPDX-License-Identifier: MIT
#include "tool/output_option.h"

#include <filesystem>

#include "tool/output_files.h"
#include "tool/standard_input_file.h"

namespace tarn::tool {

using host::Failure;
using host::failureText;

OptionRule outputOption(std::string* target) {
    return {"--output", "-o", true, [target](const std::string& value, std::string* problem) {
                *target = value;
                // Refused because isStandardOutput takes an empty target to mean that the option
                // was not given.
                if (value.empty()) *problem = "-o wants a file ('-': standard output)";
                return !value.empty();
            }};
}

bool isStandardOutput(const std::string& output) { return output.empty() || output == "-"; }

bool writeOutputFile(const std::string& output, const std::vector<std::string>& inputs, bool wholeFirst,
                     const std::function<bool(std::ostream&)>& produce, std::ostream& err) {
    const PartialFilesRemovedOnInterrupt interruptible;
    std::string problem;
    OutputTarget target;
    if (!resolveOutputTarget(pathFromUtf8(output), &target, &problem)) {
        err << "tarn: " << output << ": " << problem << "\n";
        return false;
    }
    // Never over a FILE of the command, whatever its contents, nor over any compound file (the
    // only copy of another document, perhaps): refused before anything is converted.
    ProtectedFiles operands;
    for (const std::string& input : inputs)
        if (input != kStandardInputOperand) operands.add(pathFromUtf8(input));
    const Untouchable untouchable{&operands, std::nullopt};
    if (target.kind == OutputTarget::Kind::kRegular) {
        const std::string refusal = whyNotReplaced(target.path, untouchable);
        if (!refusal.empty()) {
            err << "tarn: " << output << ": not written: it " << refusal << "\n";
            return false;
        }
    }
    bool produced = true;
    const auto producer = [&](std::ostream& stream, Failure*) { return produced = produce(stream); };
    bool written = false;
    Failure failure;
    if (target.kind == OutputTarget::Kind::kOther) {
        // A device, a FIFO or a socket (or a link to one) is written into, as a shell redirection
        // does, never renamed over: -o /dev/null must not replace the machine's /dev/null.
        written = writeIntoTarget(target, wholeFirst, producer, &failure);
    } else {
        written = writeFileStreamed(target.path.parent_path(), pathToUtf8(target.path.filename()), producer,
                                    &failure, &untouchable);
    }
    if (!produced) err << "tarn: " << output << ": not written, as a document cannot be converted\n";
    else if (!written) err << "tarn: " << failureText(failure) << "\n";
    return written;
}

}  // namespace tarn::tool
