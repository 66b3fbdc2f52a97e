#include "tool/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <ostream>
#include <set>
#include <system_error>
#include <thread>

#include "host/document_probe.h"
#include "tool/output_files.h"

namespace tarn::host {

namespace fs = std::filesystem;

namespace {

// A stream that takes what it is given and keeps nothing.
class DiscardingBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

bool convertAndWrite(const BatchJob& job, const BatchSettings& settings, DocumentOutcome* outcome) {
    // A document the reader cannot open gets its one-line reason from the reader, and nothing
    // is made for it: no folder, no file.
    const DocumentProbe probe = probeDocument(job.input);
    if (!probe.looksReadable) {
        DiscardingBuffer nothing;
        std::ostream discarded(&nothing);
        if (!renderDocumentTo(discarded, job.input, settings.render, &outcome->problem)) return false;
    }
    // The plan refused outputs that were inputs; this catches one made so since.
    FileIdentity input, output;
    if (fileIdentity(pathFromUtf8(job.input), true, &input) && fileIdentity(outcome->output, false, &output) &&
        input == output) {
        outcome->problem = "its output " + pathToUtf8(outcome->output) + " is the document itself";
        return false;
    }
    const fs::path parent = job.output.parent_path();
    if (!makeDirectoriesBelow(settings.outputDirectory, parent, &outcome->problem)) return false;
    // The output is written as the document is read, straight into its file.
    const auto produce = [&](std::ostream& out, std::string* problem) {
        if (!renderDocumentTo(out, job.input, settings.render, problem)) return false;
        outcome->bytesOut = static_cast<uint64_t>(std::max<std::streamoff>(0, out.tellp()));
        return true;
    };
    if (!writeFileStreamed(settings.outputDirectory / parent, pathToUtf8(job.output.filename()), produce,
                           &outcome->problem))
        return false;
    outcome->warnings = probe.warnings;
    return true;
}

// The output directories of the plan that are there already, each once: a run killed there
// before may have left temporary files.
void removeStalePartialFilesOfThePlan(const std::vector<BatchJob>& jobs, const fs::path& outputDirectory) {
    std::set<fs::path> directories;
    for (const BatchJob& job : jobs)
        if (job.problem.empty() && !job.output.empty()) directories.insert(outputDirectory / job.output.parent_path());
    for (const fs::path& directory : directories) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(directory, ec))) removeStalePartialFiles(directory);
    }
}

}  // namespace

DocumentOutcome convertJob(const BatchJob& job, const BatchSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    DocumentOutcome outcome;
    outcome.job = &job;
    if (!job.output.empty()) outcome.output = settings.outputDirectory / job.output;
    if (!job.problem.empty()) {
        outcome.problem = job.problem;
        return outcome;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(pathFromUtf8(job.input), ec);
    outcome.bytesIn = ec ? 0 : size;
    try {
        outcome.converted = convertAndWrite(job, settings, &outcome);
    } catch (const std::bad_alloc&) {
        outcome.converted = false;
        outcome.problem = "out of memory";
    } catch (const std::exception& e) {
        // A file system error the checks did not foresee: this document fails, the run goes on.
        outcome.converted = false;
        outcome.problem = std::string("internal error: ") + e.what();
    }
    if (!outcome.converted) outcome.bytesOut = 0;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

void runBatch(const std::vector<BatchJob>& jobs, const BatchSettings& settings,
              const std::function<void(const DocumentOutcome&)>& report) {
    removeStalePartialFilesOfThePlan(jobs, settings.outputDirectory);
    std::atomic<size_t> next{0};
    std::mutex reporting;
    const auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const DocumentOutcome outcome = convertJob(jobs[i], settings);
            const std::lock_guard<std::mutex> lock(reporting);
            report(outcome);
        }
    };
    const size_t threadCount = std::min<size_t>(settings.workers ? settings.workers : 1, jobs.size());
    if (threadCount <= 1) {
        work();
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    try {
        for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // The system gives fewer threads than asked for: those there are do all the work.
        if (threads.empty()) work();
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace tarn::host
