// SPDX-License-Identifier: MIT
// What each output format costs a document, side by side in one run:
//
//   format/FORMAT/DOCUMENT  the whole of one document's conversion as tarn writes it (the
//                           reader and storage library loaded as the tool loads them, the
//                           document read, the format's writer), its output thrown away.
//
// The documents are real ones: the sample and the Works fixtures. bench/run prints each
// format's time per document against HTML's, the format every page reader knows, so that a
// writer whose cost runs away (a zip package is several files, compressed) shows at once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "convert/document_rendering.h"

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

// An output that keeps nothing: the writers' cost without the file system's.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct FormatName {
    convert::OutputFormat format;
    const char* name;
};

const FormatName kFormats[] = {
    {convert::OutputFormat::kText, "text"}, {convert::OutputFormat::kHtml, "html"}, {convert::OutputFormat::kDocx, "docx"},
    {convert::OutputFormat::kOdt, "odt"},   {convert::OutputFormat::kRtf, "rtf"},   {convert::OutputFormat::kMarkdown, "md"},
};

void BM_Format(benchmark::State& state, convert::OutputFormat format, std::string path) {
    Discard nothing;
    std::ostream out(&nothing);
    convert::RenderSettings settings;
    settings.format = format;
    for (auto _ : state) {
        if (const convert::DocumentRendered rendered = convert::renderDocumentTo(out, path, settings); rendered.failure) {
            state.SkipWithError(("cannot convert " + path + ": " + host::failureText(*rendered.failure)).c_str());
            return;
        }
    }
}

std::vector<fs::path> realDocuments() {
    std::vector<fs::path> documents = {fs::path(TARN_SOURCE_DIR) / "samples" / "sample.wps"};
    const fs::path works = fs::path(TARN_SHARED_FIXTURES_DIR) / "works";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(works, ec))
        if (entry.path().extension() == ".wps") documents.push_back(entry.path());
    return documents;
}

bool registerFormatBenchmarks() {
    for (const fs::path& document : realDocuments())
        for (const FormatName& format : kFormats)
            benchmark::RegisterBenchmark(
                (std::string("format/") + format.name + "/" + document.stem().string()).c_str(), BM_Format,
                format.format, document.string())
                ->Unit(benchmark::kMicrosecond);
    return true;
}

const bool kRegistered = registerFormatBenchmarks();

}  // namespace
}  // namespace tarn::bench
