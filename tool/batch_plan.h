// SPDX-License-Identifier: MIT
// Which documents a tarn convert run converts and where each one's output goes, found as the run
// goes rather than all at first, so that conversion starts at once and a huge archive costs no
// memory for its list of documents.
//
// Where outputs go, below the output directory:
//   - a FILE named on the command line: its base name, the extension replaced (a/b/x.wps -> x.txt);
//   - a DIRECTORY named on the command line keeps its name, as cp -r does: every .wps file below
//     it goes to NAME/its path below the directory ("." and "/" name no folder: their documents
//     go straight into the output directory);
//   - a path from a --files-from list, and with --parents an operand too, keeps its relative path
//     (docs/x.wps -> docs/x.txt); an absolute one takes its base name, or with --parents its path
//     without the leading "/" (as cp --parents and rsync -R: /a/x.wps -> a/x.txt); one that
//     climbs out with ".." takes its base name; a directory listed there is walked as above,
//     below that path.
// Two documents whose outputs would be one file: the first keeps it, the second fails, naming it.
// Names equal but for case (Unicode's simple case folding) are one file, on every system. Only
// then, for the two of them, is their start looked at: a file that does not begin with the
// compound-file signature (a picture beside the document, an empty file) is refused by the
// reader at once and writes nothing, so it gives up the name (or never takes it) and fails for
// its own reason. A compound file keeps the name however it fails later, so that which document
// gets which output never depends on timing.
#ifndef TARN_TOOL_BATCH_PLAN_H
#define TARN_TOOL_BATCH_PLAN_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/document_rendering.h"
#include "host/failure_reasons.h"
#include "tool/output_files.h"

namespace tarn::tool {

using host::Failure;
using convert::OutputFormat;

struct BatchJob {
    std::string input;                   // UTF-8, as named or as found below a named directory
    std::filesystem::path output;        // below the output directory; empty when there is none
    std::optional<Failure> failure;      // set: the document is not converted, for this reason
    // Not a document but a folder, an entry or a list that could not be read (the failure says
    // why): the report's status "error".
    bool walkProblem = false;
    // Set for a file whose output is another's but which did not begin as a compound file when
    // the run was planned: it fails for its own reason, and for this one should it be readable
    // after all (changed since), so that it never writes over the other's output.
    std::optional<Failure> failureIfReadable = std::nullopt;
};

// A --files-from list, open: its name ("-" for standard input), read one path per line in
// pieces as they come (a pipe's writer may still be finding them); a CR before the LF dropped.
// With --null the paths end with a NUL byte instead (find -print0), taken as they are.
class ListReader {
public:
    enum class Line { kLine, kEnd, kError };

    ListReader(std::string name, int fd, char separator = '\n')
        : name_(std::move(name)), fd_(fd), separator_(separator) {}
    ~ListReader();
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    const std::string& name() const { return name_; }
    const Failure& failure() const { return failure_; }  // after kError

    // A read the system breaks off for a signal is tried again unless stopRequested says true.
    Line readLine(std::string* line, const std::function<bool()>& stopRequested);

private:
    long readSome(char* into, size_t size);

    std::string name_;
    int fd_;
    char separator_;
    std::string buffer_;
    size_t start_ = 0;
    bool ended_ = false;
    Failure failure_;
};

// Opens a list for reading; null and *problem when it cannot be.
std::unique_ptr<ListReader> openList(const std::string& name, std::string* problem, char separator = '\n');
// Whether the list can be read twice: a regular file (not standard input, a pipe or a fifo).
bool listCanBeReadTwice(const std::string& name);

// The jobs of a run, one at a time: the operands in the order given, then each list's lines in
// order; a directory's documents sorted by path, each directory's documents before those of
// its subdirectories that sort after them. Memory: the entries of the directories being
// walked (one listing per level), and a small key per document named by a list, to tell
// outputs apart.
//
// Problems are jobs too, so that they are reported with the others: an input that does not
// exist or whose name holds a NUL byte, one whose output is already another's (as a document
// with a problem), and a directory that cannot be listed, an entry whose kind cannot be read, a
// symbolic link to nothing, a link back into a directory being walked (reported once, not
// followed) and a list that cannot be read to its end (as walk problems). Links to files and to
// directories are followed.
class BatchSource {
public:
    // stopRequested is asked between jobs (and while a list is being waited for): once it says
    // true, next() returns false. With claims false (to count the documents ahead of the run)
    // outputs are not compared, and no memory goes to that.
    BatchSource(std::vector<std::string> operands, std::vector<std::unique_ptr<ListReader>> lists,
                OutputFormat format, std::filesystem::path outputDirectory, std::function<bool()> stopRequested,
                bool claims = true);
    ~BatchSource();
    BatchSource(const BatchSource&) = delete;
    BatchSource& operator=(const BatchSource&) = delete;

    // The next job; false when there is none left or a stop was asked for.
    bool next(BatchJob* job);
    // From any thread: next() returns false from now on.
    void abandon() { abandoned_.store(true); }
    // Operands keep their paths below the output directory as a list's paths do (cp --parents),
    // so that a batch of paths handed over as arguments (xargs), and absolute paths, of
    // operands and of list entries alike, keep the archive's folders.
    void keepOperandPaths() { operandsKeepPaths_ = true; }
    // Each input a list names goes into inputs as it is read, so that no output written after
    // that goes over it (the operands are there before the run starts).
    void protectInputs(ProtectedFiles* inputs) { inputs_ = inputs; }

private:
    struct Frame;
    void startOperand(const std::string& input, bool fromList);
    void enterDirectory(const std::filesystem::path& directory, const std::string& shown,
                        const std::filesystem::path& output, bool fromList, bool rootClaims, std::string refusal);
    void stepWalk();
    void addDocument(const std::string& input, const std::filesystem::path& output, bool fromList,
                     std::map<std::string, std::string>* siblings, const std::string& refusal);
    // A document named `name` in the frame's directory.
    void addDocumentBelow(const Frame& frame, const std::string& shown, const std::filesystem::path& name,
                          std::map<std::string, std::string>* siblings);
    void walkProblem(const std::string& input, Failure failure);
    // The job's output is owner's: the job fails naming it, unless one of the two is refused by
    // its signature (see the top); *owner becomes input when input takes the name over.
    void contest(BatchJob* job, std::string* owner, const std::string& shownOutput);

    std::vector<std::string> operands_;
    std::vector<std::unique_ptr<ListReader>> lists_;
    OutputFormat format_;
    std::filesystem::path outputDirectory_;
    std::function<bool()> stopRequested_;
    bool claims_;
    bool operandsKeepPaths_ = false;
    ProtectedFiles* inputs_ = nullptr;
    std::atomic<bool> abandoned_{false};
    size_t nextOperand_ = 0;
    size_t nextList_ = 0;
    std::deque<BatchJob> pending_;
    std::vector<std::unique_ptr<Frame>> frames_;
    // The names taken straight below the output directory (by operands, and by the top entries
    // of a directory whose documents go straight there), each with the input that took it.
    std::map<std::string, std::string> rootClaims_;
    // The outputs of documents named by lists (or found below directories they name), by the
    // hash of their key, each with the place in listInputs_ of the input that took it: a
    // collision names that input. The names are kept end to end, NUL after each, in one string.
    std::unordered_map<uint64_t, size_t> listClaims_;
    std::string listInputs_;
};

// The output path for a document a list names: its path made relative with the extension
// replaced; for an absolute path its base name, or with keepAbsolute its path without the root
// ("/a/x.wps" -> "a/x.txt"); for one that climbs out with "..", its base name. Empty when the
// path names no file.
std::filesystem::path outputPathFor(const std::filesystem::path& input, OutputFormat format, bool keepAbsolute = false);

}  // namespace tarn::tool

#endif
