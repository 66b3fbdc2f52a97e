// SPDX-License-Identifier: MIT
#include "host/reader_output_capture.h"

#include <atomic>

namespace tarn::host {

namespace {

// Holds the process-wide capture without owning it; the setter stores it atomically, and each call
// loads it once, so the null test and the use see the same pointer.
std::atomic<ReaderOutputCapture*> installed{nullptr};

}  // namespace

void setReaderOutputCapture(ReaderOutputCapture* capture) { installed.store(capture); }

void callCapturingReaderOutput(const std::function<void()>& call) {
    if (ReaderOutputCapture* capture = installed.load()) capture->around(call);
    else call();
}

}  // namespace tarn::host
