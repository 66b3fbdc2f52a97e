// tarn convert: many documents to text or HTML files at once, on worker threads, with a
// progress bar, a line per failure, a summary and, on request, a JSON report line per
// document.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "tool/batch_plan.h"
#include "tool/batch_report.h"
#include "host/document_probe.h"
#include "tool/batch_runner.h"
#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/output_files.h"

#if defined(_WIN32)
#  include <io.h>
#  include <stdio.h>
#else
#  include <unistd.h>
#endif

namespace tarn::host {

namespace {

const char kUsage[] =
    "usage: tarn convert --to text|html --out DIR [-j N] [--files-from LIST] [--report FILE]\n"
    "                    [--header] [--footer] [--embed-objects] [FILE|DIRECTORY]...";

const char kHelp[] =
    "\n\nConverts many documents, each to one file under DIR: FILE's path (made relative, with\n"
    "its root dropped when it is absolute) or, for a DIRECTORY, the path of each .wps file below\n"
    "it relative to the directory, with the extension replaced by .txt or .html. Each output is\n"
    "written under a temporary name and renamed into place, so it is there whole or not at all;\n"
    "a document that cannot be read leaves no output. Two documents whose outputs would be the\n"
    "same file: the second fails; a document whose output would be one of the inputs fails and\n"
    "nothing is written over that input. Documents are converted in parallel, each by a reader\n"
    "context of its own; one that fails does not stop the others. Interrupted (SIGINT, SIGTERM),\n"
    "tarn convert removes its temporary files; a later run removes those a killed one left.\n"
    "\nStandard error shows a progress bar when it is a terminal, one line 'tarn: FILE: problem'\n"
    "per document that fails, and a summary at the end.\n"
    "\nOptions:\n"
    "  --to FORMAT         text (as tarn text) or html (as tarn html)\n"
    "  --out DIR           the output directory, made when missing\n"
    "  -j, --jobs N        N documents at a time (default: the number of processors)\n"
    "  --files-from LIST   also convert the paths in LIST, one per line ('-': standard input)\n"
    "  --report FILE       write one JSON line per document to FILE ('-': standard output):\n"
    "                      path, output, status (ok or failed), error, bytes_in, bytes_out,\n"
    "                      seconds and warnings (what the document's own header costs it, as\n"
    "                      on standard error), in the order the documents finish; for a path\n"
    "                      or output that is not UTF-8 also path_bytes or output_bytes, its\n"
    "                      exact bytes in base64\n"
    "  --header, --footer  with --to text: the header's and footer's text too (as tarn text)\n"
    "  --embed-objects     with --to html: every object in its page (as tarn html)\n"
    "  --help              this text\n"
    "\nExit codes: 0 every document converted, 1 a document that failed (or a list, report or\n"
    "output directory that cannot be used), 2 bad usage.\n";

constexpr unsigned kMostWorkers = 1024;

struct ConvertRequest {
    bool formatGiven = false;
    BatchSettings settings;
    std::string outputDirectory;
    std::vector<std::string> lists;
    std::string reportPath;
    std::vector<std::string> inputs;
};

bool standardErrorIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Reads one path per line (a CR before the LF dropped, empty lines skipped).
bool readList(std::istream& in, std::vector<std::string>* paths) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths->push_back(line);
    }
    return !in.bad();
}

CommandLine parse(const CommandArgs& args, ConvertRequest* request, std::string* problem) {
    BatchSettings& settings = request->settings;
    settings.workers = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<OptionRule> rules = {
        {"--to", nullptr, true,
         [&](const std::string& value, std::string* why) {
             request->formatGiven = value == "text" || value == "html";
             settings.render.format = value == "html" ? OutputFormat::kHtml : OutputFormat::kText;
             if (!request->formatGiven) *why = "--to wants text or html";
             return request->formatGiven;
         }},
        valueOption("--out", &request->outputDirectory, "a directory"),
        {"--jobs", "-j", true,
         [&](const std::string& value, std::string* why) {
             if (parseCount(value, kMostWorkers, &settings.workers)) return true;
             *why = "-j wants a number of workers from 1 to " + std::to_string(kMostWorkers);
             return false;
         }},
        {"--files-from", nullptr, true,
         [&](const std::string& value, std::string*) {
             request->lists.push_back(value);
             return true;
         }},
        valueOption("--report", &request->reportPath, "a file"),
        flagOption("--header", &settings.render.textParts.header),
        flagOption("--footer", &settings.render.textParts.footer),
        flagOption("--embed-objects", &settings.render.embedObjects),
    };
    const CommandLine outcome = parseCommandLine(args, rules, &request->inputs, problem);
    if (outcome != CommandLine::kRun) return outcome;
    const bool headerOrFooter = settings.render.textParts.header || settings.render.textParts.footer;
    if (!request->formatGiven) *problem = "--to is missing";
    else if (request->outputDirectory.empty()) *problem = "--out is missing";
    else if (request->inputs.empty() && request->lists.empty()) *problem = "no FILE, DIRECTORY or --files-from given";
    else if (headerOrFooter && settings.render.format == OutputFormat::kHtml)
        *problem = "--header and --footer go with --to text (a page always has them)";
    else if (settings.render.embedObjects && settings.render.format != OutputFormat::kHtml)
        *problem = "--embed-objects goes with --to html";
    return problem->empty() ? CommandLine::kRun : CommandLine::kBadUsage;
}

// A name as a failure line shows it: a NUL byte (which only a list can hold) as "\0".
std::string shownName(const std::string& name) {
    std::string shown;
    for (char c : name) {
        if (c == '\0') shown += "\\0";
        else shown += c;
    }
    return shown;
}

// The progress bar, the failure lines and the report, fed one outcome at a time.
class RunMonitor {
public:
    RunMonitor(std::ostream& err, std::ostream* report, bool showProgress, size_t total)
        : err_(err), report_(report), showProgress_(showProgress), start_(std::chrono::steady_clock::now()) {
        tally_.total = total;
    }

    void take(const DocumentOutcome& outcome) {
        ++tally_.done;
        tally_.seconds = elapsed();
        if (!outcome.converted) {
            ++tally_.failed;
            clearProgress();
            err_ << "tarn: " << shownName(outcome.job->input) << ": " << outcome.problem << "\n";
        }
        if (!outcome.warnings.empty()) clearProgress();
        for (const std::string& warning : outcome.warnings) err_ << warningLine(shownName(outcome.job->input), warning);
        if (report_) {
            *report_ << jsonReportLine(outcome);
            report_->flush();
        }
        // Redrawn at most ten times a second: a terminal is slower than a small document.
        if (showProgress_ && (tally_.seconds - drawnAt_ >= 0.1 || tally_.done == tally_.total || !outcome.converted)) {
            clearProgress();
            const std::string line = progressLine(tally_);
            err_ << line << std::flush;
            shown_ = line.size();
            drawnAt_ = tally_.seconds;
        }
    }

    void finish() {
        tally_.seconds = elapsed();
        clearProgress();
        err_ << summaryLine(tally_) << "\n";
    }

    size_t failed() const { return tally_.failed; }

private:
    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    void clearProgress() {
        if (shown_ == 0) return;
        err_ << '\r' << std::string(shown_, ' ') << '\r';
        shown_ = 0;
    }

    std::ostream& err_;
    std::ostream* report_;
    bool showProgress_;
    std::chrono::steady_clock::time_point start_;
    BatchTally tally_;
    size_t shown_ = 0;
    double drawnAt_ = -1;
};

}  // namespace

int runConvertCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    ConvertRequest request;
    std::string problem;
    const CommandLine outcome = parse(args, &request, &problem);
    if (const int code = finishCommandLine(outcome, "convert", problem, kUsage, kHelp, out, err); code >= 0)
        return code;

    std::vector<std::string> inputs = request.inputs;
    for (const std::string& list : request.lists) {
        std::ifstream file;
        if (list != "-") file.open(pathFromUtf8(list), std::ios::binary);
        std::istream& in = list == "-" ? std::cin : file;
        if ((list != "-" && !file.is_open()) || !readList(in, &inputs)) {
            err << "tarn: " << list << ": cannot read the list of documents\n";
            return kExitBadInput;
        }
    }
    request.settings.outputDirectory = pathFromUtf8(request.outputDirectory);
    if (!makeOutputDirectory(request.settings.outputDirectory, &problem)) {
        err << "tarn: " << request.outputDirectory << ": " << problem << "\n";
        return kExitBadInput;
    }
    std::ofstream reportFile;
    std::ostream* report = nullptr;
    if (!request.reportPath.empty()) {
        if (request.reportPath != "-") reportFile.open(pathFromUtf8(request.reportPath), std::ios::binary | std::ios::trunc);
        report = request.reportPath == "-" ? &out : &reportFile;
        if (!*report || (request.reportPath != "-" && !reportFile.is_open())) {
            err << "tarn: " << request.reportPath << ": cannot write the report\n";
            return kExitBadInput;
        }
    }

    const std::vector<BatchJob> jobs = planBatch(inputs, request.settings.render.format, request.settings.outputDirectory);
    // Only the process's own standard error can be a terminal; a stream a caller passes is not.
    RunMonitor monitor(err, report, &err == &std::cerr && standardErrorIsTerminal(), jobs.size());
    const PartialFilesRemovedOnInterrupt interruptible;
    runBatch(jobs, request.settings, [&](const DocumentOutcome& done) { monitor.take(done); });
    monitor.finish();
    if (report && !*report) {
        err << "tarn: " << request.reportPath << ": cannot write the report\n";
        return kExitBadInput;
    }
    return monitor.failed() == 0 ? kExitOk : kExitBadInput;
}

}  // namespace tarn::host
