// SPDX-License-Identifier: MIT
// tarn convert: many documents to text, HTML, DOCX, ODT, RTF or Markdown files at once, on worker threads, with a
// progress bar, a line per failure, a summary and, on request, a JSON report line per
// document.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "tool/batch_plan.h"
#include "tool/batch_report.h"
#include "tool/progress_line.h"
#include "host/document_probe.h"
#include "tool/batch_runner.h"
#include "tool/command_options.h"
#include "tool/date_option.h"
#include "tool/commands.h"
#include "tool/output_files.h"
#include "tool/platform.h"
#include "tool/reader_trace.h"

namespace tarn::tool {

using host::failureText;
using host::warningLine;
using convert::OutputFormat;
using convert::OutputFormatEntry;
using convert::outputFormatNamed;
using convert::outputFormats;

namespace {

// The names of every format, and the other names they answer to, "a, b or c".
std::string listOfNames(bool aliases) {
    // With aliases, the other names of all formats run together in one list, in table order.
    std::vector<const char*> names;
    for (const OutputFormatEntry& format : outputFormats()) {
        if (!aliases) names.push_back(format.name);
        else names.insert(names.end(), format.aliases.begin(), format.aliases.end());
    }
    std::string list;
    // Only the main names end in " or "; the aliases are joined by commas throughout, since the
    // --to message puts them in brackets after the main list.
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() && !aliases ? " or " : ", ") + std::string(names[i]);
    return list;
}

// Built on each call and not kept as a constant, because installDrawnFormats can add formats to
// the table before a command runs. There is no newline at the end: kHelp starts with the ones that
// follow.
std::string usage() {
    std::string names;
    // The separator is empty only while names is, so the list reads "text|html" with no bar at
    // either end.
    for (const OutputFormatEntry& format : outputFormats()) names += (names.empty() ? "" : "|") + std::string(format.name);
    return "usage: tarn convert --to " + names + " --out DIR [-j N] [--files-from LIST [--null]]\n"
           "                    [--report FILE] [--parents] [--skip-existing] [--quiet] [-v] [--header]\n"
           "                    [--footer] [--objects] [--embed-objects] [--date YYYY-MM-DD] [--strict]\n"
           "                    [FILE|DIRECTORY]...";
}

const char kHelp[] =
    "\n\nConverts many documents, each to one file under DIR, its extension replaced by .txt,\n"
    ".html, .docx, .odt, .rtf or .md: a FILE to DIR/its base name; a DIRECTORY keeps its name,\n"
    "as with cp -r, each .wps file below it going to DIR/NAME/its path below the directory ('.'\n"
    "and '/' to DIR/its path); a path from a list keeps its relative path (an absolute one, or\n"
    "one that climbs out with '..', its base name), and with --parents every FILE and DIRECTORY\n"
    "does too. Symbolic links are followed; a link back into a directory being walked is\n"
    "reported once and not followed. Documents are found as the run goes, so that conversion\n"
    "starts at once, and are converted in parallel, each by a reader context of its own; one\n"
    "that fails does not stop the others, nor does a folder or entry that cannot be read (it is\n"
    "reported, and the run ends with exit code 1). Each output is written under a temporary\n"
    "name and renamed into place, so it is there whole or not at all; a document that cannot be\n"
    "read leaves no output. Two documents whose outputs would be the same file (names equal but\n"
    "for case are one, on every system): the second fails. The run is planned before anything\n"
    "is written: an output is never written over an operand or list of the run (whatever it\n"
    "holds), nor over any compound file. Output folders are held open and never followed when\n"
    "swapped for a symbolic link meanwhile. Objects whose data would outgrow the document\n"
    "(records on one block) are left out, with a warning.\n"
    "\nInterrupted (SIGINT, Ctrl+C, or SIGTERM), tarn convert starts no new document, lets the\n"
    "running ones finish, removes its temporary files and ends with exit code 130 (143 for\n"
    "SIGTERM); the report holds every document done. A second signal ends it at once. Run again\n"
    "with --skip-existing, it converts only what is missing; a later run also removes the\n"
    "temporary files a killed one left.\n"
    "\nStandard error shows a progress line when it is a terminal (documents done, of how many\n"
    "once that is known, failures, the time gone, the rate and the time left, the bar as wide as\n"
    "the terminal leaves room for), one line 'tarn: FILE: problem'\n"
    "per document that fails or entry that cannot be read, and a summary at the end.\n"
    "\nOptions:\n"
    "  -t, --to FORMAT     text (as tarn text), html (as tarn html), docx, odt, rtf or md (as\n"
    "                      tarn docx, odt, rtf, md); txt and plain name text too, htm names\n"
    "                      html, markdown names md; in any case (HTML, Docx)\n"
    "  -o, --out DIR           the output directory, made when missing\n"
    "  -j, --jobs N        N documents at a time (default, and 0: the number of processors)\n"
    "  --files-from LIST   also convert the paths in LIST, one per line ('-': standard input),\n"
    "                      each as soon as it is read\n"
    "  -0, --null          the paths in each LIST end with a NUL byte instead of a newline\n"
    "                      (find -print0, as xargs -0 and tar --null read them)\n"
    "  --report FILE       write one JSON line per document to FILE ('-': standard output):\n"
    "                      path, output, status (ok, failed, skipped, or error for a folder,\n"
    "                      entry or list that cannot be read), error, error_code (a word for\n"
    "                      the error: empty, not-compound, damaged, no-works-stream, ...),\n"
    "                      bytes_in, bytes_out, seconds and warnings (what the document's\n"
    "                      own header costs it, the formatting dropped to give its text, and\n"
    "                      the objects an RTF file shows as placeholders, as on standard\n"
    "                      error), in the order the\n"
    "                      documents finish; for a path or output that is not UTF-8 also\n"
    "                      path_bytes or output_bytes, its exact bytes in base64\n"
    "                      (FILE as -o takes it: a device or FIFO written into, a link\n"
    "                      followed, never over an operand or a compound file)\n"
    "  --parents           FILE and DIRECTORY operands keep their relative paths below DIR, as\n"
    "                      a list's paths do (cp --parents): for batches handed over by xargs\n"
    "  --skip-existing     leave a document whose output is there already (status skipped)\n"
    "  --quiet             no progress line, summary or warnings: only the failures\n"
    "  -v, --verbose       the reader's own trace lines too ('bOpen[1]' as it reads an object),\n"
    "                      each as 'tarn: FILE: reader trace: LINE'; without it they are not\n"
    "                      shown\n"
    "  --header, --footer  with --to text: the header's and footer's text too (as tarn text)\n"
    "  --objects           with --to html: each document's objects in a folder beside its\n"
    "                      page, NAME.objects/object-K (.png, .jpg, .gif, .bmp for pictures,\n"
    "                      else .bin), linked from the page\n"
    "  --embed-objects     with --to html: every object in its page (as tarn html)\n"
    "  --date YYYY-MM-DD   the day the date fields show (default: the day of the conversion\n"
    "                      in UTC, or SOURCE_DATE_EPOCH's), for the same output on any day\n"
    "  --strict            a document whose formatting is damaged fails: without it, such a\n"
    "                      document (a property page the reader cannot load) is read again\n"
    "                      without that formatting, and converted when that reading gives all\n"
    "                      of its text, with the warning 'character formatting dropped: ...'\n"
    "                      (or paragraph) on standard error and in the report\n"
    "  --help              this text\n"
    "\nExit codes: 0 every document converted (or skipped), 1 a document that failed or an entry\n"
    "that cannot be read (or a list, report or output directory that cannot be used), 2 bad\n"
    "usage, 130 interrupted by SIGINT, 143 by SIGTERM.\n";

// The highest number -j accepts; the refusal message quotes the same constant.
constexpr unsigned kMostWorkers = 1024;

// What parse gathers and runConvertCommand carries out. Paths stay as the words given on the
// command line; they become file paths only through pathFromUtf8 in runConvertCommand.
struct ConvertRequest {
    // Needed beside settings.render.format, since a format value alone does not tell whether --to
    // was given.
    bool formatGiven = false;
    BatchSettings settings;
    std::string outputDirectory;
    // One entry per --files-from, in the order given; "-" is standard input.
    std::vector<std::string> lists;
    // Empty means no report, "-" means standard output.
    std::string reportPath;
    std::vector<std::string> inputs;
    bool quiet = false;
    bool parents = false;
    bool nullSeparated = false;  // --null: the lists' paths end with NUL bytes, not newlines
};

using platform::standardErrorIsTerminal;

// The terminal's width in columns, asked each time the line is drawn (a window can be resized
// while a run goes on); COLUMNS when the terminal does not say, else 80.
size_t terminalWidth() {
    // A width of zero means the terminal did not say, and COLUMNS is tried next.
    if (const size_t columns = platform::standardErrorColumns()) return columns;
    if (const char* columns = std::getenv("COLUMNS")) {
        unsigned width = 0;
        // COLUMNS counts only as a plain number from 1 to 10000; "0", "wide" or "80x" fall through
        // to 80.
        if (parseCount(columns, 10000, &width)) return width;
    }
    return 80;
}

// Fills the request in two steps: the rules store each option as it is read, then the checks after
// parseCommandLine look at the combination, so the order of the options does not matter. *problem
// must be empty on entry, because its being empty at the end is what means success.
CommandLine parse(const CommandArgs& args, ConvertRequest* request, std::string* problem) {
    BatchSettings& settings = request->settings;
    // hardware_concurrency may return 0 when the number is not known, so at least one worker is
    // set. This stands as the default unless -j replaces it.
    settings.workers = std::max(1u, std::thread::hardware_concurrency());
    // The lambdas refer to this function's own variables, so the table must not outlive the call.
    const std::vector<OptionRule> rules = {
        {"--to", "-t", true,
         [&](const std::string& value, std::string* why) {
             // Format names in any case, as pandoc takes them ("HTML", "Docx").
             std::string lower = value;
             // Only A to Z are changed, whatever the locale: "HTML" becomes "html", and bytes
             // outside ASCII stay as they are.
             for (char& c : lower)
                 if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
             if (const OutputFormatEntry* format = outputFormatNamed(lower)) {
                 request->formatGiven = true;
                 settings.render.format = format->format;
             }
             if (!request->formatGiven)
                 *why = "--to wants " + listOfNames(false) + " (or " + listOfNames(true) + ")";
             return request->formatGiven;
         }},
        {"--out", "-o", true,
         [&](const std::string& value, std::string* why) {
             request->outputDirectory = value;
             if (value.empty()) *why = "--out wants a directory";
             return !value.empty();
         }},
        {"--jobs", "-j", true,
         [&](const std::string& value, std::string* why) {
             if (value == "0") return true;  // one per processor, the default (as xargs -P 0 and make)
             // A refused number leaves settings.workers alone, as parseCount writes only on
             // success.
             if (parseCount(value, kMostWorkers, &settings.workers)) return true;
             *why = "-j wants a number of workers from 1 to " + std::to_string(kMostWorkers) +
                    " (0: one per processor)";
             return false;
         }},
        {"--files-from", nullptr, true,
         [&](const std::string& value, std::string*) {
             // The option may be repeated, each use adding a list. The name is checked only when
             // runConvertCommand opens it.
             request->lists.push_back(value);
             return true;
         }},
        valueOption("--report", &request->reportPath, "a file"),
        flagOption("--header", &settings.render.textParts.header),
        flagOption("--footer", &settings.render.textParts.footer),
        flagOption("--skip-existing", &settings.skipExisting),
        flagOption("--quiet", &request->quiet),
        flagOption("--parents", &request->parents),
        flagOption("--embed-objects", &settings.render.embedObjects),
        flagOption("--objects", &settings.objectFolders),
        flagOption("--strict", &settings.render.strict),
        dateOption(&settings.render.printedDate),
        {"--verbose", "-v", false, [](const std::string&, std::string*) { return showReaderTrace(), true; }},
        {"--null", "-0", false,
         [&](const std::string&, std::string*) { return request->nullSeparated = true; }},
    };
    // Operands go straight into request->inputs, files and directories alike; nothing here looks
    // at the disk.
    const CommandLine outcome = parseCommandLine(args, rules, &request->inputs, problem);
    if (outcome != CommandLine::kRun) return outcome;
    const bool headerOrFooter = settings.render.textParts.header || settings.render.textParts.footer;
    // The checks form one else-if chain, so only the first problem is told. What is missing comes
    // before what does not fit together, since the later checks compare options with the chosen
    // format.
    if (!request->formatGiven) *problem = "--to is missing";
    else if (request->outputDirectory.empty()) *problem = "--out is missing";
    else if (request->inputs.empty() && request->lists.empty()) *problem = "no FILE, DIRECTORY or --files-from given";
    else if (headerOrFooter && settings.render.format != OutputFormat::kText)
        *problem = "--header and --footer go with --to text (the other formats have them, or cannot say them)";
    else if (settings.render.embedObjects && settings.render.format != OutputFormat::kHtml)
        *problem = "--embed-objects goes with --to html";
    else if (settings.objectFolders && settings.render.format != OutputFormat::kHtml)
        *problem = "--objects goes with --to html";
    else if (request->nullSeparated && request->lists.empty())
        *problem = "--null goes with --files-from";
    else if (settings.objectFolders && settings.render.embedObjects)
        *problem = "--objects and --embed-objects: one or the other";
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

// The progress line, the failure lines and the report, fed one outcome at a time.
class RunMonitor {
public:
    // The streams are borrowed and must outlive the monitor; report may be null. The clock starts
    // here, so the times shown count from the monitor's construction and leave out the opening of
    // lists and folders. --quiet turns the progress line off even when the caller asks for one.
    RunMonitor(std::ostream& err, std::ostream* report, bool showProgress, bool quiet)
        : err_(err), report_(report), showProgress_(showProgress && !quiet), quiet_(quiet),
          start_(std::chrono::steady_clock::now()) {
        // Until counted() brings a total, the tally must not be read as having one.
        tally_.totalKnown = false;
    }

    // On the thread that converted the document: its trace lines are that thread's.
    void take(const DocumentOutcome& outcome) {
        // The result is kept in a variable so that the hold lasts to the end of the method.
        // counted, finish and say take it too; draw and clearProgress do not, and rely on their
        // caller having it.
        const auto hold = holdReaderTrace();
        for (const std::string& line : takeReaderTrace()) {
            // Anything written to err_ has to clear the progress line first, or the text would
            // land on the end of it. A second call is harmless, as shown_ is then 0.
            clearProgress();
            err_ << readerTraceLine(shownName(outcome.job->input), line);
        }
        tally_.seconds = elapsed();
        // A folder, entry or list that cannot be read arrives as an outcome as well, but it is no
        // document. It goes to notRead and never to done or failed: two documents converted, one
        // failed and one unreadable folder give done 3, failed 1, notRead 1.
        const bool walkProblem = outcome.job->walkProblem;
        if (walkProblem) ++tally_.notRead;
        else ++tally_.done;
        if (outcome.skipped) ++tally_.skipped;
        // A skipped document is not converted either, so both flags are tested to keep it from
        // being told as a failure.
        if (!outcome.converted && !outcome.skipped) {
            if (!walkProblem) ++tally_.failed;
            clearProgress();
            err_ << "tarn: " << shownName(outcome.job->input) << ": " << failureText(outcome.failure) << "\n";
        }
        // --quiet hides the warnings here but not the failures above, and the report line below is
        // written either way.
        if (!quiet_) {
            if (!outcome.warnings.empty()) clearProgress();
            for (const std::string& warning : outcome.warnings)
                err_ << warningLine(shownName(outcome.job->input), warning);
        }
        if (report_) {
            *report_ << jsonReportLine(outcome);
            // Flushed after every line, so that a run that is killed leaves a report of the
            // documents done so far.
            report_->flush();
        }
        // A failure has just wiped the progress line, so it is drawn again at once; a skipped
        // document forces this too. A converted one waits for the time limit in draw.
        draw(!outcome.converted);
    }

    // Gives the progress line its total, which may come while documents are already being
    // converted.
    void counted(size_t documents) {
        const auto hold = holdReaderTrace();
        tally_.total = documents;
        tally_.totalKnown = true;
        draw(false);
    }

    void finish(int interruptedBy) {
        const auto hold = holdReaderTrace();
        tally_.seconds = elapsed();
        tally_.interruptedBy = interruptedBy;
        // The line is cleared for good: nothing draws it again, and the summary takes its place.
        // Under --quiet there is no summary.
        clearProgress();
        if (!quiet_) err_ << summaryLine(tally_) << "\n";
    }

    // A line of its own, the progress line cleared first.
    void say(const std::string& line) {
        // The text must bring its own newline, because none is added here.
        const auto hold = holdReaderTrace();
        clearProgress();
        err_ << line;
    }

    // Reads the tally without the hold, so it belongs after runBatch has returned. Skipped
    // documents do not count against the run.
    bool allWell() const { return tally_.failed == 0 && tally_.notRead == 0; }

private:
    // Redrawn at most ten times a second: a terminal is slower than a small document.
    void draw(bool now) {
        if (!showProgress_) return;
        tally_.seconds = elapsed();
        // Drawn when forced, when a tenth of a second has passed, or when the last document is
        // done, so that the bar does not stop short of its end. At 2.05 s after a drawing at 2.00
        // s, an ordinary call returns here.
        if (!now && tally_.seconds - drawnAt_ < 0.1 && !(tally_.totalKnown && tally_.done == tally_.total)) return;
        clearProgress();
        // Built before shown_ is set, since clearProgress needs the length of exactly what was
        // written.
        const std::string line = progressLine(tally_, terminalWidth());
        // The line has no newline, so without the flush it could stay in a buffer.
        err_ << line << std::flush;
        shown_ = line.size();
        drawnAt_ = tally_.seconds;
    }
    double elapsed() const {
        // The steady clock does not jump when the system's time is set, so the time gone and the
        // redraw limit never run backwards.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    void clearProgress() {
        // With nothing shown nothing is written, which keeps carriage returns out of an err that
        // is a file or a pipe.
        if (shown_ == 0) return;
        // Returns to the first column, covers the old text with as many blanks, and returns again
        // so that the next text starts at the left.
        err_ << '\r' << std::string(shown_, ' ') << '\r';
        shown_ = 0;
    }

    std::ostream& err_;
    // Null when no report was asked for.
    std::ostream* report_;
    bool showProgress_;
    bool quiet_;
    std::chrono::steady_clock::time_point start_;
    BatchTally tally_;
    // Length of the progress line now on the terminal, 0 when there is none.
    size_t shown_ = 0;
    // Seconds into the run of the last drawing. Starting at -1 puts the first call more than 0.1 s
    // after it, so the first drawing is never held back.
    double drawnAt_ = -1;
};

}  // namespace

// Goes from cheap checks to work: the command line, the lists, the output folder, the protected
// inputs and the report are settled in that order, and each can end the run with its exit code
// before a document is converted. Only then are the signal handling, the source and the monitor
// set up and runBatch started.
int runConvertCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    ConvertRequest request;
    std::string problem;
    const CommandLine outcome = parse(args, &request, &problem);
    // The text from usage() is a temporary that lives until this call has returned, so its c_str()
    // is good for long enough. A code of -1 means go on.
    if (const int code = finishCommandLine(outcome, "convert", problem, usage().c_str(), kHelp, out, err); code >= 0)
        return code;

    // Every list is opened before anything is converted, so that one that cannot be is told at once.
    std::vector<std::unique_ptr<ListReader>> lists;
    for (const std::string& list : request.lists) {
        std::string why;
        // openList gives null on failure, with the reason in why. The separator applies to every
        // list of the run.
        lists.push_back(openList(list, &why, request.nullSeparated ? '\0' : '\n'));
        if (!lists.back()) {
            err << "tarn: " << list << ": cannot read the list of documents: " << why << "\n";
            return kExitBadInput;
        }
    }
    request.settings.outputDirectory = pathFromUtf8(request.outputDirectory);
    if (!makeOutputDirectory(request.settings.outputDirectory, &problem)) {
        err << "tarn: " << request.outputDirectory << ": " << problem << "\n";
        return kExitBadInput;
    }
    // Shared because the settings keep the folder too. It is opened after makeOutputDirectory,
    // which creates the directory when it is missing.
    auto outputFolder = std::make_shared<OutputFolder>();
    if (!OutputFolder::open(request.settings.outputDirectory, outputFolder.get(), &problem)) {
        err << "tarn: " << request.outputDirectory << ": " << problem << "\n";
        return kExitBadInput;
    }
    request.settings.outputFolder = outputFolder;
    // The run is planned before anything is written: every operand and list is known as an
    // input now, whatever its contents, so that no output and no report goes over one (a list's
    // documents join them as the list is read).
    auto inputs = std::make_shared<ProtectedFiles>();
    // A name with a NUL byte is left out, as no file path can contain one.
    for (const std::string& input : request.inputs)
        if (input.find('\0') == std::string::npos) inputs->add(pathFromUtf8(input));
    // Standard input has no path to protect.
    for (const std::string& list : request.lists)
        if (list != "-") inputs->add(pathFromUtf8(list));
    // The settings share this set and do not copy it, so paths added later, by the report below or
    // by the source, are seen there too.
    request.settings.inputs = inputs;
    // The report goes where -o would put an output: into a device or a FIFO as it is, through a
    // link to the file it names, over a regular file (its mode kept) unless that is an input or
    // a compound file. It is written as the run goes, not renamed into place.
    std::unique_ptr<FileInPlace> reportFile;
    // Stays null without --report. Otherwise it points at out or into reportFile, which therefore
    // has to live until the end of the run.
    std::ostream* report = nullptr;
    if (request.reportPath == "-") {
        report = &out;
    } else if (!request.reportPath.empty()) {
        OutputTarget target;
        // The report is checked against the same inputs as the outputs are, so it must be opened
        // after they have been added.
        const Untouchable untouchable{inputs.get(), std::nullopt};
        if (resolveOutputTarget(pathFromUtf8(request.reportPath), &target, &problem))
            reportFile = openInPlace(target, untouchable, &problem);
        // Also reached when the target could not be resolved, since openInPlace is then not called
        // and the pointer is still null; problem holds the reason in both cases.
        if (!reportFile) {
            err << "tarn: " << request.reportPath << ": cannot write the report: " << problem << "\n";
            return kExitBadInput;
        }
        report = &reportFile->stream();
        // No output of the run goes over its own report either.
        if (target.kind != OutputTarget::Kind::kOther) inputs->add(target.path);
    }

    // The first SIGINT or SIGTERM stops the run between documents; a second one ends it at once.
    const PartialFilesRemovedOnInterrupt interruptible(FirstInterrupt::kAsksToStop);
    // Captures nothing, because stopSignal is static. The settings, the source and the counter all
    // get this same test, so one signal reaches each of them.
    const auto stopRequested = [] { return PartialFilesRemovedOnInterrupt::stopSignal() != 0; };
    request.settings.stopRequested = stopRequested;
    const OutputFormat format = request.settings.render.format;
    // The lists are moved into the source and cannot be read again here; the counter below opens
    // its own from request.lists.
    BatchSource source(request.inputs, std::move(lists), format, request.settings.outputDirectory, stopRequested);
    // The counter gets the same call below, so that both treat the operands alike.
    if (request.parents) source.keepOperandPaths();
    source.protectInputs(inputs.get());

    // Only the process's own standard error can be a terminal; a stream a caller passes is not.
    const bool showProgress = &err == &std::cerr && standardErrorIsTerminal() && !request.quiet;
    RunMonitor monitor(err, report, showProgress, request.quiet);
    // For the progress line, the documents are counted ahead of the run when the inputs can be
    // walked twice (not a list on standard input or a pipe).
    std::unique_ptr<BatchSource> counter;
    // With no lists all_of is true, so a run of operands only is counted ahead.
    if (showProgress && std::all_of(request.lists.begin(), request.lists.end(), listCanBeReadTwice)) {
        std::vector<std::unique_ptr<ListReader>> again;
        for (const std::string& list : request.lists) {
            std::string why;
            again.push_back(openList(list, &why, request.nullSeparated ? '\0' : '\n'));
            // One list that does not open a second time means no counting, but it does not fail
            // the run. Once cleared, again can no longer reach the full number: with two lists and
            // the first failing it ends at 1, not 2, and the size test below leaves counter null.
            if (!again.back()) again.clear();
        }
        if (again.size() == request.lists.size())
            counter = std::make_unique<BatchSource>(request.inputs, std::move(again), format,
                                                    request.settings.outputDirectory, stopRequested, false);
        if (counter && request.parents) counter->keepOperandPaths();
    }
    BatchEvents events;
    // The callbacks hold references to monitor, which is declared before them and lives past
    // runBatch.
    events.report = [&](const DocumentOutcome& done) { monitor.take(done); };
    events.counted = [&](size_t documents) { monitor.counted(documents); };
    // A null counter means the total is not counted ahead.
    const BatchEnd end = runBatch(source, counter.get(), request.settings, events);
    // Read once after the batch, so that the summary and the exit code speak of the same signal.
    const int interruptedBy = PartialFilesRemovedOnInterrupt::stopSignal();
    // Said under --quiet too: it is why the run is incomplete.
    if (!end.endReason.empty())
        monitor.say("tarn convert: stopped, as every document would fail so: " + end.endReason + "; " +
                    std::to_string(end.notTried) + (end.notTried == 1 ? " document" : " documents") + " not tried\n");
    monitor.finish(interruptedBy);
    std::string reportProblem;
    // A stream that has already failed is enough, and then close is not called and reportProblem
    // stays empty. Otherwise the close is tested too, since the last bytes may fail only there.
    // Standard output is judged by its state alone.
    if ((report && !*report) || (reportFile && !reportFile->close(&reportProblem))) {
        err << "tarn: " << request.reportPath << ": cannot write the report"
            << (reportProblem.empty() ? "" : ": " + reportProblem) << "\n";
        // A report that could not be written comes before the other results: even an interrupted
        // run then ends with 1.
        return kExitBadInput;
    }
    // The shell's convention for a signal: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    // It goes before allWell, so an interrupted run does not return 0 even if every document it
    // tried was converted.
    if (interruptedBy) return 128 + interruptedBy;
    return monitor.allWell() ? kExitOk : kExitBadInput;
}

}  // namespace tarn::tool
