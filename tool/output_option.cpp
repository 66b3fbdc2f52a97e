/*
 * Stores the -o value and writes a command's single result to that file through writeFileStreamed,
 * once isStandardOutput has ruled out standard output.
 */
#include "tool/output_option.h"

#include <filesystem>

#include "tool/output_files.h"

namespace tarn::host {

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

bool writeOutputFile(const std::string& output, const std::function<bool(std::ostream&)>& produce,
                     std::ostream& err) {
    const std::filesystem::path target = pathFromUtf8(output);
    std::filesystem::path directory = target.parent_path();
    // A bare "letter.txt" has an empty parent path, which becomes "." here.
    if (directory.empty()) directory = ".";
    const PartialFilesRemovedOnInterrupt interruptible;
    bool produced = true;
    std::string problem;
    const bool written = writeFileStreamed(
        directory, pathToUtf8(target.filename()),
        [&](std::ostream& stream, std::string*) { return produced = produce(stream); }, &problem);
    // The lambda leaves problem empty when produce fails, so produced picks the message. It stays
    // true when the file fails before produce is even called.
    if (!produced) err << "tarn: " << output << ": not written, as a document cannot be converted\n";
    else if (!written) err << "tarn: " << problem << "\n";
    return written;
}

}  // namespace tarn::host
