// SPDX-License-Identifier: MIT
#include "tool/reader_trace.h"

#include <atomic>
#include <iostream>
#include <map>
#include <thread>

#include "host/reader_output_capture.h"
#include "tool/platform.h"

namespace tarn::tool {

namespace {

std::mutex captureLock;
std::atomic<bool> linesShown{false};

// The document this thread reads, when it is named. A thread's own variables hold nothing that
// needs destroying: with MinGW's threads the storage of a thread_local can be freed before its
// destructor runs at the thread's exit, so the lines captured without a named document are kept
// by thread in a map of the process, under the capture lock.
thread_local const std::string* threadDocument = nullptr;
std::map<std::thread::id, std::vector<std::string>> unnamedLines;  // under captureLock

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
            if (threadDocument) std::cerr << readerTraceLine(*threadDocument, line) << std::flush;
            else unnamedLines[std::this_thread::get_id()].push_back(std::move(line));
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

ReaderTraceDocument::ReaderTraceDocument(const std::string& name) { threadDocument = &name; }

ReaderTraceDocument::~ReaderTraceDocument() { threadDocument = nullptr; }

std::vector<std::string> takeReaderTrace() {
    std::vector<std::string> lines;
    const auto found = unnamedLines.find(std::this_thread::get_id());
    if (found == unnamedLines.end()) return lines;
    lines.swap(found->second);
    unnamedLines.erase(found);
    return lines;
}

std::unique_lock<std::mutex> holdReaderTrace() { return std::unique_lock<std::mutex>(captureLock); }

std::string readerTraceLine(const std::string& file, const std::string& line) {
    return "tarn: " + file + ": reader trace: " + line + "\n";
}

}  // namespace tarn::tool
