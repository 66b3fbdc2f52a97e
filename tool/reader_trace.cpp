// SPDX-License-Identifier: MIT
#include "tool/reader_trace.h"

#include <atomic>
#include <iostream>

#include "host/reader_output_capture.h"
#include "tool/platform.h"

namespace tarn::tool {

namespace {

std::mutex captureLock;
std::atomic<bool> linesShown{false};

struct ThreadTrace {
    const std::string* document = nullptr;  // the named document, when there is one
    std::vector<std::string> lines;          // without a named document
};

thread_local ThreadTrace threadTrace;

class TraceCapture final : public host::ReaderOutputCapture {
public:
    void around(const std::function<void()>& call) override {
        const std::lock_guard<std::mutex> lock(captureLock);
        const std::string written = platform::capturingStandardError(call);
        if (written.empty() || !linesShown.load()) return;
        size_t start = 0;
        while (start < written.size()) {
            size_t end = written.find('\n', start);
            if (end == std::string::npos) end = written.size();
            std::string line = written.substr(start, end - start);
            start = end + 1;
            if (threadTrace.document) std::cerr << readerTraceLine(*threadTrace.document, line) << std::flush;
            else threadTrace.lines.push_back(std::move(line));
        }
    }
};

}  // namespace

void captureReaderTrace(bool showLines) {
    static TraceCapture capture;
    linesShown.store(showLines);
    host::setReaderOutputCapture(&capture);
}

void showReaderTrace() { linesShown.store(true); }

bool readerTraceShown() { return linesShown.load(); }

ReaderTraceDocument::ReaderTraceDocument(const std::string& name) { threadTrace.document = &name; }

ReaderTraceDocument::~ReaderTraceDocument() { threadTrace.document = nullptr; }

std::vector<std::string> takeReaderTrace() {
    std::vector<std::string> lines;
    lines.swap(threadTrace.lines);
    return lines;
}

std::unique_lock<std::mutex> holdReaderTrace() { return std::unique_lock<std::mutex>(captureLock); }

std::string readerTraceLine(const std::string& file, const std::string& line) {
    return "tarn: " + file + ": reader trace: " + line + "\n";
}

}  // namespace tarn::tool
