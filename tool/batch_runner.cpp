// SPDX-License-Identifier: MIT
#include "tool/batch_runner.h"

#include "convert/image_signature.h"
#include "tool/object_links.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "host/document_probe.h"
#include "tool/output_files.h"
#include "tool/platform.h"

namespace tarn::tool {

using host::DocumentProbe;
using host::Failure;
using host::FailureReason;
using host::ObjectRead;
using host::OpenedDocument;
using host::otherFailure;
using convert::DocumentRendered;
using convert::objectFileExtension;
using convert::renderDocumentTo;
using convert::RenderSettings;

namespace fs = std::filesystem;

namespace {

// A stream that takes what it is given and keeps nothing.
class DiscardingBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Each directory an output goes to, once: a run killed there before may have left temporary
// files. Remembers the directories it swept (a few per thousand documents).
class StaleFileSweep {
public:
    void before(const OutputFolder& folder) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!swept_.insert(pathToUtf8(folder.path())).second) return;
        }
        removeStalePartialFiles(folder);
    }

private:
    std::mutex mutex_;
    std::unordered_set<std::string> swept_;
};

// The folders a worker writes into. Documents come folder by folder, so the folder a worker
// wrote into last is nearly always the next one's too: that one stays open, and is opened anew
// (from the output directory down, each part made when missing and none followed that is a
// link) only when the folder changes. A folder swapped for a link meanwhile is never followed:
// the open one is written into, and a new open refuses the link.
class WorkerFolders {
public:
    // sweep, when given, is told of each folder before the first output goes there.
    explicit WorkerFolders(StaleFileSweep* sweep = nullptr) : sweep_(sweep) {}
    const OutputFolder* make(const BatchSettings& settings, const fs::path& relative, std::string* problem) {
        if (last_ && *last_ == relative && folder_.isOpen()) return &folder_;
        last_.reset();
        OutputFolder root;
        const OutputFolder* from = settings.outputFolder.get();
        if (!from) {
            if (!OutputFolder::open(settings.outputDirectory, &root, problem)) {
                *problem = "cannot write into " + pathToUtf8(settings.outputDirectory) + ": " + *problem;
                return nullptr;
            }
            from = &root;
        }
        if (!from->below(relative, &folder_, problem)) return nullptr;
        if (sweep_) sweep_->before(folder_);
        last_ = relative;
        return &folder_;
    }

private:
    StaleFileSweep* sweep_;
    OutputFolder folder_;
    std::optional<fs::path> last_;
};

// The document is open once for all that is done with it: the probe, the conversion and the
// check that the output is not the document itself.
bool convertAndWrite(const BatchJob& job, const BatchSettings& settings, const OpenedDocument& document,
                     WorkerFolders* made, DocumentOutcome* outcome) {
    // A document the reader cannot open gets its one-line reason from the reader, and nothing
    // is made for it: no folder, no file.
    // The probe is made once: the rendering takes it rather than make its own.
    const DocumentProbe probe = probeDocument(document);
    if (!probe.looksReadable) {
        DiscardingBuffer nothing;
        std::ostream discarded(&nothing);
        if (DocumentRendered rendered = renderDocumentTo(discarded, document, settings.render, &probe); rendered.failure) {
            outcome->failure = std::move(*rendered.failure);
            return false;
        }
    }
    if (job.failureIfReadable) {
        outcome->failure = *job.failureIfReadable;
        return false;
    }
    // What is at the output's place is looked at when the output is written, and only when
    // something is there (rarely): never the document itself, an input of the run or a compound
    // file. Object folders are made before the page, so with them it is looked at first: a
    // refused output must leave no folder behind.
    Untouchable untouchable;
    untouchable.inputs = settings.inputs.get();
    if (document.isOpen()) untouchable.document = FileIdentity{document.device(), document.fileIndex()};
    if (settings.objectFolders) {
        const std::string refusal = whyNotReplaced(outcome->output, untouchable);
        if (!refusal.empty()) {
            outcome->failure = otherFailure("its output " + pathToUtf8(outcome->output) + " " + refusal);
            return false;
        }
    }
    const fs::path parent = job.output.parent_path();
    WorkerFolders own;
    std::string unmade;
    const OutputFolder* folder = (made ? made : &own)->make(settings, parent, &unmade);
    if (!folder) {
        outcome->failure = otherFailure(std::move(unmade));
        return false;
    }
    // Objects go into NAME.objects beside the page, named by their place in the text (never by
    // anything the document says), before the page that links them is written.
    RenderSettings render = settings.render;
    if (settings.objectFolders) {
        const OutputFolder& parentFolder = *folder;
        render.placeObjects = [&, folder = pathToUtf8(job.output.stem()) + ".objects"](const std::vector<ObjectRead>& objects, std::vector<std::string>* links,
                                          Failure* failure) {
            if (objects.empty()) return true;
            OutputFolder directory;
            if (std::string unmade; !parentFolder.below(pathFromUtf8(folder), &directory, &unmade)) {
                *failure = otherFailure(std::move(unmade));
                return false;
            }
            for (size_t k = 0; k < objects.size(); ++k) {
                const ObjectRead& object = objects[k];
                std::string link;
                if (object.whole()) {
                    const std::string fileName = "object-" + std::to_string(k) + objectFileExtension(object.bytes);
                    const std::string_view bytes(reinterpret_cast<const char*>(object.bytes.data()), object.bytes.size());
                    if (!writeFileWhole(directory, fileName, bytes, failure)) return false;
                    link = objectLink(folder, fileName);
                }
                links->push_back(link);
            }
            return true;
        };
    }
    // The output is written as the document is read, straight into its file.
    DocumentRendered rendered;
    const auto produce = [&](std::ostream& out, Failure* failure) {
        rendered = renderDocumentTo(out, document, render, &probe);
        if (rendered.failure) {
            *failure = std::move(*rendered.failure);
            return false;
        }
        outcome->bytesOut = static_cast<uint64_t>(std::max<std::streamoff>(0, out.tellp()));
        return true;
    };
    if (!writeFileStreamed(*folder, pathToUtf8(job.output.filename()), produce, &outcome->failure, &untouchable))
        return false;
    // The formatting dropped to give the text and what the header costs the document first (the
    // rendering's warnings), then what the output could not carry (an RTF object that is no
    // picture), a warning too.
    outcome->warnings = std::move(rendered.warnings);
    outcome->warnings.insert(outcome->warnings.end(), rendered.notes.begin(), rendered.notes.end());
    return true;
}

// The jobs between the source and the workers: at most kCapacity of them, so that a source far
// ahead of the workers (a directory listing is faster than reading documents) waits for them.
// A source that found the queue full waits until the workers have taken it down to kRefill, and
// then fills it again in one go: woken for every job taken, it and the workers would pass the
// lock back and forth, with two system calls for every document.
//
// What a batch of small documents costs per document in its locks is kept small two ways. A
// worker takes a few jobs at each visit (WorkerJobs), fewer as the queue runs low, so that it
// takes the lock once for several documents and the last documents still spread over all the
// workers. And the memory of a job (its names, made by the source) is freed where it was
// allocated: a worker gives its finished jobs back with its next visit and the source frees
// them, between its own allocations. Freed on the workers, every one of them would wait for
// the source's heap (the C library's arena of the thread that allocated a block is locked to
// free it), which the source holds for every job it makes. The queue itself is a ring of
// kCapacity places, allocated once, for the same reason.
class JobQueue {
public:
    explicit JobQueue(size_t workers) : workers_(std::max<size_t>(1, workers)), ring_(kCapacity) {}

    // False when the queue was closed first.
    bool push(BatchJob job, const std::function<bool()>& stopRequested) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (count_ >= kCapacity) {
                while (count_ > kRefill && !closed_) {
                    // A signal handler cannot notify: the workers, which look at the stop before
                    // every job, wake the source when they see it, and the source looks now and
                    // then in case every worker is busy with a long document. Seldom: each look
                    // is two calls of the system, and a batch of small documents spends eight on
                    // a document.
                    room_.wait_for(lock, std::chrono::milliseconds(500));
                    if (stopRequested()) return false;
                }
            }
            if (closed_) return false;
            ring_[(head_ + count_) % kCapacity] = std::move(job);
            ++count_;
            work_.notify_one();
            if (!returned_.empty()) std::swap(returned_, freeing_);
        }
        freeing_.clear();  // on the source's thread, outside the lock
        return true;
    }
    // Moves the next jobs into *taken (at least one), after taking back *finished; false when
    // there is none because the queue is closed and empty, or a stop was asked for.
    bool take(std::deque<BatchJob>* taken, std::vector<BatchJob>* finished, const std::function<bool()>& stopRequested) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (BatchJob& job : *finished) returned_.push_back(std::move(job));
        finished->clear();
        for (;;) {
            if (stopRequested()) {
                room_.notify_all();
                return false;
            }
            if (count_ != 0) break;
            if (closed_) return false;
            work_.wait_for(lock, std::chrono::milliseconds(50));
        }
        const size_t before = count_;
        const size_t share = std::clamp<size_t>(count_ / (2 * workers_), 1, kMostTaken);
        for (size_t n = 0; n < share; ++n) {
            taken->push_back(std::move(ring_[head_]));
            head_ = (head_ + 1) % kCapacity;
            --count_;
        }
        if (before > kRefill && count_ <= kRefill) room_.notify_one();
        return true;
    }
    // A worker saw a stop: the source, waiting for room, looks at it now.
    void stopSeen() {
        const std::lock_guard<std::mutex> lock(mutex_);
        room_.notify_all();
    }
    void close() {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        work_.notify_all();
        room_.notify_all();
    }

private:
    static constexpr size_t kCapacity = 256;
    static constexpr size_t kRefill = kCapacity / 4;
    static constexpr size_t kMostTaken = 8;
    const size_t workers_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::vector<BatchJob> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    bool closed_ = false;
    std::vector<BatchJob> returned_;  // finished jobs, for the source to free
    std::vector<BatchJob> freeing_;   // the source's: what it took of them last
};

// One worker's side of the queue: the jobs it took and has not started, the one it is
// converting, and those it finished, to give back.
class WorkerJobs {
public:
    explicit WorkerJobs(JobQueue& queue) : queue_(queue) {}
    // The next job, valid until the next call; null when there is none or a stop was asked for
    // (the jobs taken and not started are dropped then, as those in the queue are).
    const BatchJob* next(const std::function<bool()>& stopRequested) {
        if (current_) finished_.push_back(std::move(*current_));
        current_.reset();
        if (!taken_.empty() && stopRequested()) {
            queue_.stopSeen();
            return nullptr;
        }
        if (taken_.empty() && !queue_.take(&taken_, &finished_, stopRequested)) return nullptr;
        current_ = std::move(taken_.front());
        taken_.pop_front();
        return &*current_;
    }

private:
    JobQueue& queue_;
    std::deque<BatchJob> taken_;
    std::optional<BatchJob> current_;
    std::vector<BatchJob> finished_;
};

using platform::InterruptsOnThisThreadOnly;

// Whether the output that just failed on this thread failed for a reason every document after it
// would meet: no room (ENOSPC, EDQUOT), a read-only file system, or the output directory gone
// (removed while the run goes on). Looked at only after a system error of the write.
bool failureEndsRun(const BatchSettings& settings) {
    const int error = lastOutputError();
    if (error == 0) return false;
    if (error == ENOSPC || error == EROFS) return true;
#ifdef EDQUOT
    if (error == EDQUOT) return true;
#endif
    std::error_code ec;
    return !fs::is_directory(settings.outputDirectory, ec);
}

// One document; `made`, when given, remembers the output folders across the run's documents.
DocumentOutcome convertOne(const BatchJob& job, const BatchSettings& settings, WorkerFolders* made) {
    const auto start = std::chrono::steady_clock::now();
    DocumentOutcome outcome;
    outcome.job = &job;
    if (!job.output.empty()) outcome.output = settings.outputDirectory / job.output;
    if (job.failure) {
        outcome.failure = *job.failure;
        return outcome;
    }
    std::error_code ec;
    if (settings.skipExisting && !job.failureIfReadable && fs::is_regular_file(fs::symlink_status(outcome.output, ec))) {
        // Written whole or not at all, an output that is there is a whole one.
        outcome.skipped = true;
        return outcome;
    }
    try {
        const OpenedDocument document(job.input);
        outcome.bytesIn = document.size();
        outcome.converted = convertAndWrite(job, settings, document, made, &outcome);
    } catch (const std::bad_alloc&) {
        outcome.converted = false;
        outcome.failure = Failure{FailureReason::kOutOfMemory};
    } catch (const std::exception& e) {
        // A file system error the checks did not foresee: this document fails, the run goes on.
        outcome.converted = false;
        outcome.failure = Failure{FailureReason::kInternal, std::string(": ") + e.what()};
    }
    if (!outcome.converted) {
        outcome.bytesOut = 0;
        outcome.endsRun = failureEndsRun(settings);
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

}  // namespace

DocumentOutcome convertJob(const BatchJob& job, const BatchSettings& settings) { return convertOne(job, settings, nullptr); }

BatchEnd runBatch(BatchSource& source, BatchSource* counter, const BatchSettings& batchSettings,
                  const BatchEvents& events) {
    // A document that ends the run stops it as a signal does: no new document is started.
    std::atomic<bool> ended{false};
    BatchEnd end;
    size_t tried = 0;  // documents reported, under reporting
    BatchSettings settings = batchSettings;
    settings.stopRequested = [&] { return ended.load() || batchSettings.stopRequested(); };
    const auto report = [&](const DocumentOutcome& outcome) {
        if (!outcome.job->walkProblem) ++tried;
        events.report(outcome);
        if (outcome.endsRun && !ended.exchange(true)) end.endReason = failureText(outcome.failure);
    };
    JobQueue queue(settings.workers);
    StaleFileSweep sweep;
    std::mutex reporting;
    std::atomic<bool> sourceDone{false};
    bool countKnown = false;  // under reporting
    const auto counted = [&](size_t documents, bool final) {
        const std::lock_guard<std::mutex> lock(reporting);
        if (countKnown && !final) return;
        countKnown = true;
        if (events.counted) events.counted(documents);
    };
    const auto work = [&] {
        WorkerFolders folders(&sweep);
        WorkerJobs jobs(queue);
        while (const BatchJob* job = jobs.next(settings.stopRequested)) {
            const DocumentOutcome outcome = convertOne(*job, settings, &folders);
            const std::lock_guard<std::mutex> lock(reporting);
            report(outcome);
        }
    };
    const auto count = [&] {
        size_t documents = 0;
        BatchJob job;
        while (counter->next(&job))
            if (!job.walkProblem) ++documents;
        if (!sourceDone.load() && !settings.stopRequested()) counted(documents, false);
    };

    platform::keepFreedMemoryForReuse();
    std::vector<std::thread> threads;
    {
        InterruptsOnThisThreadOnly interrupts;
        const size_t threadCount = std::max(1u, settings.workers);
        threads.reserve(threadCount + 1);
        try {
            for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // The system gives fewer threads than asked for: those there are do all the work.
        }
        if (counter && !threads.empty()) {
            try {
                threads.emplace_back(count);
            } catch (const std::system_error&) {
                counter = nullptr;  // the total is known at the end, then
            }
        }
    }
    size_t documents = 0;
    BatchJob job;
    if (threads.empty()) {
        // Not even one thread: the documents one after the other on this one.
        WorkerFolders folders(&sweep);
        while (source.next(&job)) {
            if (!job.walkProblem) ++documents;
            report(convertOne(job, settings, &folders));
            if (ended.load()) break;
        }
    } else {
        while (source.next(&job)) {
            if (!job.walkProblem) ++documents;
            if (!queue.push(std::move(job), settings.stopRequested)) break;
        }
    }
    sourceDone.store(true);
    if (counter) counter->abandon();
    if (!settings.stopRequested()) counted(documents, true);
    queue.close();
    for (std::thread& thread : threads) thread.join();
    if (ended.load()) {
        // The rest is only counted, to say how many were not tried.
        while (source.next(&job))
            if (!job.walkProblem) ++documents;
        end.notTried = documents - tried;
    }
    return end;
}

}  // namespace tarn::tool
