#include "tool/batch_plan.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "tool/output_files.h"

namespace tarn::host {

namespace fs = std::filesystem;

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return lowerAscii(c); });
    return text;
}

bool isWorksDocumentName(const fs::path& file) { return lowerAscii(pathToUtf8(file.extension())) == ".wps"; }

// Two outputs are one file when their paths are equal, and on systems whose file names ignore
// case also when they differ in case only (ASCII case: what every such system folds).
std::string collisionKey(const fs::path& output) {
#if defined(_WIN32) || defined(__APPLE__)
    return lowerAscii(pathToUtf8(output));
#else
    return pathToUtf8(output);
#endif
}

bool climbsOut(const fs::path& path) { return !path.empty() && *path.begin() == ".."; }

// Every .wps file below directory (links to files followed, links to directories not), sorted
// by path; false and *problem when the directory cannot be listed to its end.
bool findDocuments(const fs::path& directory, OutputFormat format, std::vector<BatchJob>* jobs, std::string* problem) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (it->is_regular_file(statusError) && isWorksDocumentName(it->path())) found.push_back(it->path());
    }
    if (ec) {
        *problem = "cannot list the directory: " + ec.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& file : found) {
        fs::path output = file.lexically_relative(directory);
        output.replace_extension(outputExtension(format));
        jobs->push_back({pathToUtf8(file), output, ""});
    }
    return true;
}

// A document whose output would be one of the inputs (by any of its names: the same file, not
// only the same path) fails before anything is written, so that no input is overwritten before
// it is read. The output is asked about as it is (a link there is replaced, not written
// through); an input as it is read, through its links.
void refuseOutputsThatAreInputs(std::vector<BatchJob>& jobs, const fs::path& outputDirectory) {
    std::map<FileIdentity, const BatchJob*> inputs;
    for (const BatchJob& job : jobs) {
        FileIdentity identity;
        if (job.problem.empty() && fileIdentity(pathFromUtf8(job.input), true, &identity))
            inputs.emplace(identity, &job);
    }
    for (BatchJob& job : jobs) {
        FileIdentity identity;
        if (!job.problem.empty() || !fileIdentity(outputDirectory / job.output, false, &identity)) continue;
        const auto input = inputs.find(identity);
        if (input == inputs.end()) continue;
        job.problem = "its output " + pathToUtf8(outputDirectory / job.output) +
                      (input->second == &job ? " is the document itself" : " is the input " + input->second->input);
    }
}

}  // namespace

const char* outputExtension(OutputFormat format) { return format == OutputFormat::kHtml ? ".html" : ".txt"; }

fs::path outputPathFor(const fs::path& input, OutputFormat format) {
    fs::path relative = input.lexically_normal();
    if (relative.has_root_name() || relative.has_root_directory() || climbsOut(relative)) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(input, ec);
        if (ec) return {};
        relative = absolute.lexically_normal().relative_path();
    }
    if (!relative.has_filename() || relative.filename() == "." || relative.filename() == ".." || climbsOut(relative))
        return {};
    relative.replace_extension(outputExtension(format));
    return relative;
}

std::vector<BatchJob> planBatch(const std::vector<std::string>& inputs, OutputFormat format,
                                const fs::path& outputDirectory) {
    std::vector<BatchJob> jobs;
    for (const std::string& input : inputs) {
        // A list's line can hold any byte; the system would take a NUL as the end of the name.
        if (input.find('\0') != std::string::npos) {
            jobs.push_back({input, {}, "a file name cannot hold a NUL byte"});
            continue;
        }
        const fs::path path = pathFromUtf8(input);
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        std::string problem;
        if (fs::is_directory(status)) {
            if (!findDocuments(path, format, &jobs, &problem)) jobs.push_back({input, {}, problem});
        } else if (!fs::exists(status)) {
            jobs.push_back({input, {}, "no such file"});
        } else {
            const fs::path output = outputPathFor(path, format);
            jobs.push_back({input, output, output.empty() ? "no output file can be named for it" : ""});
        }
    }
    refuseOutputsThatAreInputs(jobs, outputDirectory);
    // The first input to claim an output keeps it; a later one is refused, never overwrites.
    std::map<std::string, const BatchJob*> claimed;
    for (BatchJob& job : jobs) {
        if (!job.problem.empty()) continue;
        const auto [owner, isNew] = claimed.emplace(collisionKey(job.output), &job);
        if (!isNew)
            job.problem = "its output " + pathToUtf8(outputDirectory / job.output) + " is already the output of " +
                          owner->second->input;
    }
    return jobs;
}

}  // namespace tarn::host
