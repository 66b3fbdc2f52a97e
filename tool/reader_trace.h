// SPDX-License-Identifier: MIT
// The reader's trace line ("bOpen[1]", see host/reader_output_capture.h) kept off the user's
// standard error: tarn captures it around every object call and shows it only with -v
// (--verbose), labelled with its document, "tarn: FILE: reader trace: bOpen[1]".
//
// Standard error is one descriptor for the whole process while tarn convert reads documents on
// several threads, so one lock covers each captured call and every message the tool writes
// while documents are being read on other threads (holdReaderTrace): no message of the tool
// ever lands in a capture, and no trace line outside one. Each line is kept by the thread that
// read it: a command that reads one document on its thread names it (ReaderTraceDocument) and
// the line is shown at once; tarn convert takes each document's lines when it reports the
// document, on the thread that converted it (takeReaderTrace).
#ifndef TARN_TOOL_READER_TRACE_H
#define TARN_TOOL_READER_TRACE_H

#include <mutex>
#include <string>
#include <vector>

namespace tarn::tool {

// Puts the capture around the object calls of the process, for the rest of it; showLines
// says whether the lines are shown (-v) or dropped. Called by main, before any document is read.
void captureReaderTrace(bool showLines);
// -v in a command's own options: the lines are shown from now on.
void showReaderTrace();
bool readerTraceShown();

// While it lives, the document this thread reads is name: its lines go at once to standard
// error (std::cerr, which main gives every command as its err).
class ReaderTraceDocument {
public:
    explicit ReaderTraceDocument(const std::string& name);
    ~ReaderTraceDocument();
    ReaderTraceDocument(const ReaderTraceDocument&) = delete;
    ReaderTraceDocument& operator=(const ReaderTraceDocument&) = delete;
};

// The lines this thread captured, without a named document, since the last call; none unless
// the lines are shown. Called with holdReaderTrace's lock held.
std::vector<std::string> takeReaderTrace();

// The lock the captures take: held while the tool writes to standard error from one thread as
// documents are read on others.
std::unique_lock<std::mutex> holdReaderTrace();

// "tarn: FILE: reader trace: LINE\n".
std::string readerTraceLine(const std::string& file, const std::string& line);

}  // namespace tarn::tool

#endif
