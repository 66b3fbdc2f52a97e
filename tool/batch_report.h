// SPDX-License-Identifier: MIT
// What tarn convert says about a run: a JSON line per document for the report file, so that a
// program spreading an archive over many machines can gather the results; the tally of a run
// (its progress line is progress_line.h); the summary at the end.
#ifndef TARN_TOOL_BATCH_REPORT_H
#define TARN_TOOL_BATCH_REPORT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "tool/batch_runner.h"

namespace tarn::tool {

// One line, newline included:
//   {"path":"a/b.wps","output":"out/a/b.txt","status":"ok","error":null,"error_code":null,"bytes_in":5120,"bytes_out":311,"seconds":0.0021,"warnings":[]}
// status is "ok", "failed", "skipped" (--skip-existing: the output was there) or "error" (a
// folder, an entry or a list that could not be read, output null); error is null or the
// reason; error_code null or the reason's word (failure_reasons.h: "not-compound", ...;
// "other" for a problem of the run's outputs); output is null when no output was named. A name
// that is not UTF-8 (a file name can be any bytes) carries U+FFFD for each byte
// that is not, and its exact bytes follow in base64, so that every line leads back to its file:
// "path_bytes" and "output_bytes", after "output", only for names that are not UTF-8. Other
// strings only carry the U+FFFD.
std::string jsonReportLine(const DocumentOutcome& outcome);

// A JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view utf8);

struct BatchTally {
    size_t total = 0;        // documents in the run, when totalKnown
    size_t done = 0;         // documents reported: converted, failed or skipped
    size_t failed = 0;
    double seconds = 0;      // since the run began
    bool totalKnown = true;
    size_t skipped = 0;      // --skip-existing: outputs there already
    size_t notRead = 0;      // folders, entries and lists that could not be read
    int interruptedBy = 0;   // the signal that stopped the run; 0 when none did
};

// "tarn convert: 1000 documents, 997 converted, 3 failed, in 1.25 s (800 documents/s)", with
// ", N skipped" and ", N not read" after the failures when there are any, and "interrupted
// (SIGINT): " before the count when the run was.
std::string summaryLine(const BatchTally& tally);

}  // namespace tarn::tool

#endif
