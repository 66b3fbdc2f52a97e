// SPDX-License-Identifier: MIT
// The reader writes one line of its own: the trace of an entry's open flag in its object seek
// callback ("bOpen[1]"), with the C runtime's standard error, in the middle of whatever else the
// host has on standard error. The seek callback runs only inside the object stream callbacks the
// host calls (the read callback seeks first), so a host that keeps its standard error for its
// own messages puts a capture around those calls and decides itself what becomes of the line.
#ifndef TARN_HOST_READER_OUTPUT_CAPTURE_H
#define TARN_HOST_READER_OUTPUT_CAPTURE_H

#include <functional>

namespace tarn::host {

class ReaderOutputCapture {
public:
    virtual ~ReaderOutputCapture() = default;
    // Runs one call of an object stream callback; what the reader writes meanwhile is the
    // capture's. Called from any thread that reads a document.
    virtual void around(const std::function<void()>& call) = 0;
};

// The capture for every object call of the process, or null (the default: the reader's line goes
// to standard error as it is). Set once, before the first document is read, and kept for the
// rest of the process.
void setReaderOutputCapture(ReaderOutputCapture* capture);

// Runs call through the capture, when there is one.
void callCapturingReaderOutput(const std::function<void()>& call);

}  // namespace tarn::host

#endif
