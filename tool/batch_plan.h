// Which documents a tarn convert run converts and where each one's output goes: every file
// named, every .wps file below each directory named, each output at the input's relative path
// under the output directory with its extension replaced.
#ifndef TARN_HOST_BATCH_PLAN_H
#define TARN_HOST_BATCH_PLAN_H

#include <filesystem>
#include <string>
#include <vector>

#include "convert/document_rendering.h"

namespace tarn::host {

struct BatchJob {
    std::string input;                   // UTF-8, as named or as found below a named directory
    std::filesystem::path output;        // below the output directory; empty when there is none
    std::string problem;                 // set: the document is not converted, for this reason
};

// The jobs in the order the inputs name them, a directory's documents sorted by path. An input
// that does not exist or whose name holds a NUL byte, a directory that cannot be listed, an
// input whose output would be one of the inputs (the same file by any name) and a second input
// whose output would be the first one's are jobs with a problem, so that they are reported with
// the others. Every output is planned here, before any is written; the output directory is
// looked into for outputs that are inputs already.
std::vector<BatchJob> planBatch(const std::vector<std::string>& inputs, OutputFormat format,
                                const std::filesystem::path& outputDirectory);

// The output path for a document named directly: its path made relative (an absolute path, or
// one that climbs out with "..", is taken whole from its root down) with the extension
// replaced. Empty when the path names no file.
std::filesystem::path outputPathFor(const std::filesystem::path& input, OutputFormat format);

// ".txt" or ".html".
const char* outputExtension(OutputFormat format);

}  // namespace tarn::host

#endif
