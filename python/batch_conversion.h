// SPDX-License-Identifier: MIT
// tarn.convert: a batch converted by the tool's own tarn convert (tool/convert_command.cpp), so
// that its naming rules, its whole-or-nothing outputs and its report are the tool's exactly. The
// binding hands it the words of a command line and takes its report lines back.
#ifndef TARN_PYTHON_BATCH_CONVERSION_H
#define TARN_PYTHON_BATCH_CONVERSION_H

#include <string>
#include <vector>

namespace tarn::python {

struct BatchRun {
    int exitCode = 0;
    std::string report;  // one JSON line per document, as --report writes them
    std::string messages;  // what tarn convert wrote on standard error: its failure lines, a usage problem
};

// tarn convert ARGS... with --report to the result and --quiet; the caller releases the GIL.
BatchRun runBatchConversion(const std::vector<std::string>& args);

}  // namespace tarn::python

#endif
