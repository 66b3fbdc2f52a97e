// SPDX-License-Identifier: MIT
#include "tool/batch_plan.h"

#include "tool/case_folding.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tool/platform.h"

namespace tarn::tool {

using host::Failure;
using host::FailureReason;
using host::otherFailure;
using convert::outputFormat;
using convert::OutputFormat;

namespace fs = std::filesystem;

// ---- Lists ----------------------------------------------------------------------------------

namespace {

// A line longer than any file name is not a list's: a list of something else, or garbage.
constexpr size_t kLongestLine = 1 << 20;

}  // namespace

ListReader::~ListReader() {
    if (fd_ <= 0) return;
    platform::closeFile(fd_);
}

long ListReader::readSome(char* into, size_t size) {
    return platform::readSome(fd_, into, size);
}

ListReader::Line ListReader::readLine(std::string* line, const std::function<bool()>& stopRequested) {
    line->clear();
    for (;;) {
        const size_t newline = buffer_.find(separator_, start_);
        if (newline != std::string::npos) {
            line->assign(buffer_, start_, newline - start_);
            start_ = newline + 1;
            if (separator_ == '\n' && !line->empty() && line->back() == '\r') line->pop_back();
            return Line::kLine;
        }
        buffer_.erase(0, start_);
        start_ = 0;
        if (ended_) {
            if (buffer_.empty()) return Line::kEnd;
            line->swap(buffer_);  // the last line, without its LF
            buffer_.clear();
            if (separator_ == '\n' && !line->empty() && line->back() == '\r') line->pop_back();
            return Line::kLine;
        }
        if (buffer_.size() > kLongestLine) {
            failure_ = Failure{FailureReason::kUnreadableList, ": a line longer than any file name"};
            return Line::kError;
        }
        char piece[1 << 16];
        const long got = readSome(piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            if (stopRequested()) return Line::kEnd;
            continue;
        }
        if (got < 0) {
            failure_ = Failure{FailureReason::kUnreadableList, ": " + std::error_code(errno, std::generic_category()).message()};
            return Line::kError;
        }
        if (got == 0) ended_ = true;
        buffer_.append(piece, static_cast<size_t>(got));
    }
}

std::unique_ptr<ListReader> openList(const std::string& name, std::string* problem, char separator) {
    if (name == "-") {
        platform::standardInputAsBytes();
        return std::make_unique<ListReader>(name, 0, separator);
    }
    const int fd = platform::openForReading(pathFromUtf8(name));
    if (fd < 0) {
        *problem = std::error_code(errno, std::generic_category()).message();
        return nullptr;
    }
    return std::make_unique<ListReader>(name, fd, separator);
}

bool listCanBeReadTwice(const std::string& name) {
    std::error_code ec;
    return name != "-" && fs::is_regular_file(pathFromUtf8(name), ec);
}

// ---- Names ----------------------------------------------------------------------------------

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return lowerAscii(c); });
    return text;
}

bool isWorksDocumentName(const fs::path& file) { return lowerAscii(pathToUtf8(file.extension())) == ".wps"; }

// Two outputs are one file when their paths are equal but for case (Unicode's simple case
// folding), on every system: a file system that ignores case (a USB stick, a Windows or macOS
// share, ext4 with casefold) takes them as one, and the run must come out the same wherever it
// lands.
std::string collisionKey(const fs::path& output) { return caseFoldedUtf8(pathToUtf8(output)); }

uint64_t hashOf(const std::string& key) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

bool climbsOut(const fs::path& path) { return !path.empty() && *path.begin() == ".."; }

// A path's last name, a trailing separator ignored: "a/b/" -> "b"; empty for ".", ".." and "/".
fs::path lastName(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    fs::path name = normal.filename();
    if (name == "." || name == "..") return {};
    return name;
}

bool isAbsolute(const fs::path& path) { return path.has_root_name() || path.has_root_directory(); }

// Where a list's directory goes: its relative path, or its name when absolute (with
// keepAbsolute, its path without the root) or climbing out.
fs::path listedDirectoryOutput(const fs::path& directory, bool keepAbsolute) {
    fs::path relative = directory.lexically_normal();
    if (keepAbsolute && isAbsolute(relative)) relative = relative.relative_path();
    if (isAbsolute(relative) || climbsOut(relative)) return lastName(directory);
    if (relative.empty()) return {};
    if (!relative.has_filename() && relative.has_relative_path()) relative = relative.parent_path();
    return relative == "." ? fs::path() : relative;
}

Failure failureOfStatus(const std::error_code& ec) {
    if (ec == std::errc::too_many_symbolic_link_levels) return Failure{FailureReason::kLoopOfLinks};
    return Failure{FailureReason::kUnreadableEntry, ": " + ec.message()};
}

}  // namespace

fs::path outputPathFor(const fs::path& input, OutputFormat format, bool keepAbsolute) {
    fs::path relative = input.lexically_normal();
    if (keepAbsolute && isAbsolute(relative)) relative = relative.relative_path();
    if (isAbsolute(relative) || climbsOut(relative)) relative = relative.filename();
    if (!relative.has_filename() || relative.filename() == "." || relative.filename() == ".." || climbsOut(relative))
        return {};
    relative.replace_extension(outputFormat(format).extension);
    return relative;
}

// ---- The walk -------------------------------------------------------------------------------

struct BatchSource::Frame {
    fs::path directory;
    std::string shown;          // the directory as the inputs below it are named, UTF-8
    fs::path output;            // below the output directory
    FileIdentity identity;
    bool knownIdentity = false;
    bool fromList = false;
    struct Entry {
        fs::path name;
        // What the listing itself said the entry is (the file system's entry type, where it
        // keeps one): a regular file, not a link. The walk then asks nothing more about it.
        bool regularFile = false;
        bool operator<(const Entry& other) const { return name < other.name; }
    };
    std::vector<Entry> names;  // the entries, sorted
    size_t next = 0;
    std::map<std::string, std::string> siblings;  // the outputs named here, by key, with their input
    bool rootClaims = false;      // its entries take names straight below the output directory
    std::string refusal;          // set: every document below fails, for this reason
};

BatchSource::BatchSource(std::vector<std::string> operands, std::vector<std::unique_ptr<ListReader>> lists,
                         OutputFormat format, fs::path outputDirectory, std::function<bool()> stopRequested,
                         bool claims)
    : operands_(std::move(operands)),
      lists_(std::move(lists)),
      format_(format),
      outputDirectory_(std::move(outputDirectory)),
      stopRequested_(std::move(stopRequested)),
      claims_(claims) {}

BatchSource::~BatchSource() = default;

bool BatchSource::next(BatchJob* job) {
    while (!abandoned_.load() && !stopRequested_()) {
        if (!pending_.empty()) {
            *job = std::move(pending_.front());
            pending_.pop_front();
            return true;
        }
        if (!frames_.empty()) {
            stepWalk();
        } else if (nextOperand_ < operands_.size()) {
            startOperand(operands_[nextOperand_++], operandsKeepPaths_);
        } else if (nextList_ < lists_.size()) {
            ListReader& list = *lists_[nextList_];
            std::string line;
            switch (list.readLine(&line, stopRequested_)) {
                case ListReader::Line::kLine:
                    if (!line.empty()) startOperand(line, true);
                    break;
                case ListReader::Line::kError:
                    walkProblem(list.name(), list.failure());
                    ++nextList_;
                    break;
                case ListReader::Line::kEnd: ++nextList_; break;
            }
        } else {
            return false;
        }
    }
    return false;
}

void BatchSource::walkProblem(const std::string& input, Failure failure) {
    pending_.push_back({input, {}, std::move(failure), true});
}

void BatchSource::startOperand(const std::string& input, bool fromList) {
    // A list's line can hold any byte; the system would take a NUL as the end of the name.
    if (input.find('\0') != std::string::npos) {
        pending_.push_back({input, {}, otherFailure("a file name cannot hold a NUL byte")});
        return;
    }
    const fs::path path = pathFromUtf8(input);
    if (inputs_ && fromList) inputs_->add(path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        if (fromList) {
            enterDirectory(path, input, listedDirectoryOutput(path, operandsKeepPaths_), true, false, "");
            return;
        }
        // An operand's folder takes its name below the output directory; "." and "/" none: their
        // entries take names there themselves.
        const fs::path name = lastName(path);
        std::string refusal;
        if (!name.empty() && claims_) {
            const auto [owner, isNew] = rootClaims_.emplace(collisionKey(name), input);
            // Every document below it fails, so that each one is in the report.
            if (!isNew)
                refusal = "its output folder " + pathToUtf8(outputDirectory_ / name) + " is already the output of " +
                          owner->second;
        }
        enterDirectory(path, input, name, false, name.empty(), refusal);
        return;
    }
    if (ec && status.type() != fs::file_type::not_found) {
        pending_.push_back({input, {}, otherFailure("cannot read it: " + ec.message())});
        return;
    }
    if (!fs::exists(status)) {
        std::error_code linkError;
        const bool dangling = fs::is_symlink(fs::symlink_status(path, linkError));
        pending_.push_back({input, {}, Failure{dangling ? FailureReason::kDanglingLink : FailureReason::kNoSuchFile}});
        return;
    }
    fs::path output = fromList ? outputPathFor(path, format_, operandsKeepPaths_) : lastName(path);
    if (!fromList && !output.empty()) output.replace_extension(outputFormat(format_).extension);
    if (output.empty()) {
        pending_.push_back({input, {}, otherFailure("no output file can be named for it")});
        return;
    }
    addDocument(input, output, fromList, fromList ? nullptr : &rootClaims_, "");
}

void BatchSource::enterDirectory(const fs::path& directory, const std::string& shown, const fs::path& output,
                                 bool fromList, bool rootClaims, std::string refusal) {
    auto frame = std::make_unique<Frame>();
    frame->directory = directory;
    frame->shown = shown;
    frame->output = output;
    frame->fromList = fromList;
    frame->rootClaims = rootClaims;
    frame->refusal = std::move(refusal);
    frame->knownIdentity = fileIdentity(directory, true, &frame->identity);
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    // A folder that can be listed but not searched (read without execute permission) gives names
    // whose files cannot be looked at: there every entry is looked at, for its own reason.
    const bool searchable = platform::folderSearchable(directory);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Asked of the listing's entry, these are answered from the type the listing gave, where
        // it gave one, without a look at the file: one call fewer for every document of a batch.
        std::error_code typeError;
        const bool regular = searchable && !it->is_symlink(typeError) && !typeError &&
                             it->is_regular_file(typeError) && !typeError;
        frame->names.push_back({it->path().filename(), regular});
    }
    // What was listed before a failure is still walked.
    if (ec) walkProblem(shown, Failure{FailureReason::kUnlistableFolder, ": " + ec.message()});
    std::sort(frame->names.begin(), frame->names.end());
    frames_.push_back(std::move(frame));
}

void BatchSource::stepWalk() {
    Frame& frame = *frames_.back();
    if (frame.next == frame.names.size()) {
        frames_.pop_back();
        return;
    }
    const bool knownRegular = frame.names[frame.next].regularFile;
    const fs::path& name = frame.names[frame.next++].name;
    std::string shown = frame.shown;
    if (!shown.empty() && shown.back() != '/' && !(platform::backslashSeparates() && shown.back() == '\\'))
        shown += '/';
    shown += pathToUtf8(name);

    std::map<std::string, std::string>* siblings = frame.rootClaims ? &rootClaims_ : &frame.siblings;
    if (knownRegular) {
        if (!isWorksDocumentName(name)) return;
        return addDocumentBelow(frame, shown, name, siblings);
    }
    // Only what the listing could not tell is looked at by its path.
    const fs::path path = frame.directory / name;
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec) return walkProblem(shown, failureOfStatus(ec));
    fs::file_status status = own;
    if (fs::is_symlink(own)) {
        status = fs::status(path, ec);
        if (ec == std::errc::no_such_file_or_directory || (!ec && !fs::exists(status)))
            return walkProblem(shown, Failure{FailureReason::kDanglingLink});
        if (ec) return walkProblem(shown, failureOfStatus(ec));
    }
    if (fs::is_directory(status)) {
        // A directory reached again below itself (through a link) would be walked for ever.
        FileIdentity identity;
        if (fileIdentity(path, true, &identity)) {
            for (const auto& ancestor : frames_)
                if (ancestor->knownIdentity && ancestor->identity == identity)
                    return walkProblem(shown, Failure{FailureReason::kLinkLoop, " " + ancestor->shown + ": a loop, not followed"});
        }
        const fs::path output = frame.output / name;
        std::string refusal = frame.refusal;
        if (claims_ && refusal.empty()) {
            // A folder of the name a document's output has here already (or the other way round).
            const auto [owner, isNew] = siblings->emplace(collisionKey(name), shown);
            if (!isNew)
                refusal = "its output folder " + pathToUtf8(outputDirectory_ / output) + " is already the output of " +
                          owner->second;
        }
        const bool fromList = frame.fromList;
        return enterDirectory(path, shown, output, fromList, false, std::move(refusal));
    }
    if (!fs::is_regular_file(status) || !isWorksDocumentName(name)) return;
    addDocumentBelow(frame, shown, name, siblings);
}

void BatchSource::addDocumentBelow(const Frame& frame, const std::string& shown, const fs::path& name,
                                   std::map<std::string, std::string>* siblings) {
    fs::path output = frame.output / name;
    output.replace_extension(outputFormat(format_).extension);
    addDocument(shown, output, frame.fromList, siblings, frame.refusal);
}

void BatchSource::addDocument(const std::string& input, const fs::path& output, bool fromList,
                              std::map<std::string, std::string>* siblings, const std::string& refusal) {
    // A refusal is none of the reasons: the output's place is taken.
    BatchJob job{input, output, refusal.empty() ? std::nullopt : std::optional<Failure>(otherFailure(refusal))};
    if (claims_ && !job.failure) {
        const std::string shownOutput = pathToUtf8(outputDirectory_ / output);
        if (siblings) {
            const auto [owner, isNew] = siblings->emplace(collisionKey(output.filename()), input);
            if (!isNew) contest(&job, &owner->second, shownOutput);
        }
        if (fromList && !job.failure && !job.failureIfReadable) {
            // Below a name an operand took, or the output of another document a list named.
            const auto root = rootClaims_.find(collisionKey(*output.begin()));
            const auto [claim, isNew] = root != rootClaims_.end()
                                            ? std::pair{listClaims_.end(), false}
                                            : listClaims_.emplace(hashOf(collisionKey(output)), listInputs_.size());
            if (root != rootClaims_.end()) {
                contest(&job, &root->second, shownOutput);
            } else if (isNew) {
                listInputs_.append(input).push_back('\0');
            } else {
                std::string owner(listInputs_.c_str() + claim->second);
                contest(&job, &owner, shownOutput);
                if (!job.failure && !job.failureIfReadable) {
                    claim->second = listInputs_.size();
                    listInputs_.append(input).push_back('\0');
                }
            }
        }
    }
    pending_.push_back(std::move(job));
}

namespace {

// Whether the reader refuses the file at once, by its first bytes: a regular file (looked at
// first, so that a FIFO is never opened) that does not begin with the compound-file signature,
// or, for a document, anything else that is no regular file. An owner that is a folder keeps
// its name.
bool refusedBySignature(const std::string& input, bool document) {
    std::error_code ec;
    const fs::path path = pathFromUtf8(input);
    if (!fs::is_regular_file(path, ec)) return document;
    return !fileBeginsAsACompoundFile(path);
}

}  // namespace

void BatchSource::contest(BatchJob* job, std::string* owner, const std::string& shownOutput) {
    Failure taken = otherFailure("its output " + shownOutput + " is already the output of " + *owner);
    if (refusedBySignature(job->input, true)) {
        job->failureIfReadable = std::move(taken);
    } else if (refusedBySignature(*owner, false)) {
        *owner = job->input;
    } else {
        job->failure = std::move(taken);
    }
}

}  // namespace tarn::tool
