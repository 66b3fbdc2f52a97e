// SPDX-License-Identifier: MIT
#include "python/batch_conversion.h"

#include <sstream>

#include "tool/commands.h"

namespace tarn::python {

BatchRun runBatchConversion(const std::vector<std::string>& args) {
    // These words go ahead of the caller's, so args of ["a.doc"] run as --report - --quiet a.doc.
    // A failed batch is told by exitCode and messages, not thrown here.
    std::vector<std::string> words = {"--report", "-", "--quiet"};
    words.insert(words.end(), args.begin(), args.end());
    std::ostringstream report;
    std::ostringstream messages;
    BatchRun run;
    run.exitCode = tool::runConvertCommand(words, report, messages);
    run.report = std::move(report).str();
    run.messages = std::move(messages).str();
    return run;
}

}  // namespace tarn::python
