// SPDX-License-Identifier: MIT
// Converts the documents of a run on worker threads as the source finds them, each document in a
// session (and a reader context) of its own, and reports each one as it finishes. A document
// that fails is reported and the others go on. The source runs on the calling thread, a few
// hundred jobs ahead of the workers at most, so that memory stays bounded whatever the run's size.
#ifndef TARN_TOOL_BATCH_RUNNER_H
#define TARN_TOOL_BATCH_RUNNER_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tool/batch_plan.h"
#include "convert/document_rendering.h"
#include "tool/output_files.h"

namespace tarn::tool {

using host::Failure;
using convert::RenderSettings;

struct DocumentOutcome {
    const BatchJob* job = nullptr;
    bool converted = false;
    bool skipped = false;         // --skip-existing: its output was there already
    Failure failure;              // why it was not converted, when it was not
    std::filesystem::path output; // the output file, written or not; empty when none was named
    uint64_t bytesIn = 0;         // the input file's size
    uint64_t bytesOut = 0;        // the output file's size; 0 when none was written
    double seconds = 0;           // from opening the input to renaming the output into place
    // Its output could not be written for a reason that every other document will meet too: a
    // full disk (ENOSPC, EDQUOT), a read-only one (EROFS), the output directory gone. The run
    // stops after it.
    bool endsRun = false;
    // What the document lost on the way and what its own header costs it (see document_probe.h),
    // then what the output could not carry, for a converted document.
    std::vector<std::string> warnings;
};

struct BatchSettings {
    std::filesystem::path outputDirectory;
    // The output directory, held open for the run (see OutputFolder); when null, each document
    // opens it by its path.
    std::shared_ptr<const OutputFolder> outputFolder;
    // The run's inputs, which no output is written over (see Untouchable); may be null.
    std::shared_ptr<const ProtectedFiles> inputs;
    RenderSettings render;
    unsigned workers = 1;
    bool skipExisting = false;    // a document whose output is there already is not converted again
    // HTML only: each document's objects go into a folder beside its page, NAME.objects/object-K
    // (with a picture's extension), linked from the page.
    bool objectFolders = false;
    // Asked between documents: once true no new document is started; the running ones finish.
    std::function<bool()> stopRequested = [] { return false; };
};

struct BatchEvents {
    // Once for every job the workers took, from the worker threads but never two at once.
    std::function<void(const DocumentOutcome&)> report;
    // The number of documents in the run (walk problems not counted), once it is known: from
    // counter, when one is given and it is done before the source, else when the source ends.
    // Called under the same lock as report.
    std::function<void(size_t documents)> counted;
};

// Returns when the source is done and every job it gave is reported, or, once a stop is asked
// for, when the running documents are (the jobs not yet started are dropped). The output
// directory must exist. Removes the temporary files that killed runs left in each directory an
// output goes to, before the first output goes there. counter, when not null, is a second
// source over the same inputs (without claims), walked on a thread of its own to count the
// documents ahead of the run.
//
// A document whose outcome endsRun stops the run as a signal would, and then the rest of the
// source is only counted: notTried is the number of its documents that were not converted.
struct BatchEnd {
    std::string endReason;  // the failure that stopped the run, its sentence; empty when none did
    size_t notTried = 0;
};
BatchEnd runBatch(BatchSource& source, BatchSource* counter, const BatchSettings& settings, const BatchEvents& events);

// One document, on the calling thread.
DocumentOutcome convertJob(const BatchJob& job, const BatchSettings& settings);

}  // namespace tarn::tool

#endif
