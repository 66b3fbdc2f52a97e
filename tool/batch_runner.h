// Converts the documents of a plan on worker threads, each document in a session (and a reader
// context) of its own, and reports each one as it finishes. A document that fails is reported
// and the others go on.
#ifndef TARN_HOST_BATCH_RUNNER_H
#define TARN_HOST_BATCH_RUNNER_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tool/batch_plan.h"
#include "convert/document_rendering.h"

namespace tarn::host {

struct DocumentOutcome {
    const BatchJob* job = nullptr;
    bool converted = false;
    std::string problem;          // why it was not
    std::filesystem::path output; // the output file, written or not; empty when none was named
    uint64_t bytesIn = 0;         // the input file's size
    uint64_t bytesOut = 0;        // the output file's size; 0 when none was written
    double seconds = 0;           // from opening the input to renaming the output into place
    // What the document's own header costs it (see document_probe.h), for a converted document.
    std::vector<std::string> warnings;
};

struct BatchSettings {
    std::filesystem::path outputDirectory;
    RenderSettings render;
    unsigned workers = 1;
};

// Calls report once for every job, from the worker threads but never two at once, and returns
// when every job is done. The output directory must exist. First removes the temporary files
// that killed runs left in the directories the outputs go to.
void runBatch(const std::vector<BatchJob>& jobs, const BatchSettings& settings,
              const std::function<void(const DocumentOutcome&)>& report);

// One document of a plan, on the calling thread.
DocumentOutcome convertJob(const BatchJob& job, const BatchSettings& settings);

}  // namespace tarn::host

#endif
