// SPDX-License-Identifier: MIT
// tarn convert's progress line on a terminal, drawn from the run's tally as pv draws its own:
// the bar takes the room the words leave.
#ifndef TARN_TOOL_PROGRESS_LINE_H
#define TARN_TOOL_PROGRESS_LINE_H

#include <cstddef>
#include <string>

#include "tool/batch_report.h"

namespace tarn::tool {

// The progress line, at most width - 1 columns (a line that fills the last column wraps on some
// terminals): "[#####-----] 500/1000 done, 3 failed, 2s elapsed, 250 documents/s, 2s left", the
// bar as wide as the rest leaves room for (8 columns at least, or none). Without a known total,
// "512 done, ..." and no bar. The time gone, the rate and the time left only after the first
// second, when there are enough documents done to tell them. What does not fit goes, the bar
// first (once it would be narrower than 8), then the time gone, the rate, the time left and the
// failures.
std::string progressLine(const BatchTally& tally, size_t width);

}  // namespace tarn::tool

#endif
