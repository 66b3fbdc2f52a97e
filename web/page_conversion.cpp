// The web page's converter: what its script calls in the WebAssembly module. One call converts
// one document, given by its file name and bytes, to one format, exactly as the tool's command
// of that format does (tarn text, tarn html --embed-objects, tarn docx, tarn odt, tarn rtf,
// tarn md), and gives back the output's bytes, or the one-line reason the tool would print for
// a file that cannot be read.
//
// The page has no files: the storage library reads the document's bytes where the page gave
// them (OpenedDocument on memory, brindlioOpenDocumentFromMemory), under the file's name, which
// titles the HTML page as the tool's file name does.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/document_rendering.h"
#include "host/opened_document.h"

namespace {

using emscripten::val;

struct FormatName {
    const char* name;
    tarn::host::OutputFormat format;
};

// The names the page's buttons use, those of tarn convert --to.
const FormatName kFormats[] = {
    {"text", tarn::host::OutputFormat::kText}, {"html", tarn::host::OutputFormat::kHtml},
    {"docx", tarn::host::OutputFormat::kDocx}, {"odt", tarn::host::OutputFormat::kOdt},
    {"rtf", tarn::host::OutputFormat::kRtf},   {"md", tarn::host::OutputFormat::kMarkdown},
};

val stringList(const std::vector<std::string>& lines) {
    val list = val::array();
    for (const std::string& line : lines) list.call<void>("push", line);
    return list;
}

// { ok, output (a Uint8Array of its own), problem, notes: [...] }.
val convertDocument(const std::string& name, const std::string& bytes, const std::string& formatName) {
    val result = val::object();
    result.set("ok", false);
    result.set("problem", std::string());
    result.set("notes", val::array());
    const FormatName* format = nullptr;
    for (const FormatName& known : kFormats)
        if (formatName == known.name) format = &known;
    if (!format) {
        result.set("problem", "no such format: " + formatName);
        return result;
    }
    const tarn::host::OpenedDocument document(name, bytes.data(), bytes.size());
    tarn::host::RenderSettings settings;
    settings.format = format->format;
    // One file carries the whole page: pictures as data: URLs, other objects as download links.
    settings.embedObjects = format->format == tarn::host::OutputFormat::kHtml;
    std::ostringstream out;
    // A document whose formatting is damaged gives its text without it, as in the tool without
    // --strict; the warning says what was dropped.
    tarn::host::DocumentRendered rendered = tarn::host::renderDocumentTo(out, document, settings);
    if (rendered.failure) {
        result.set("problem", tarn::host::failureText(*rendered.failure));
        return result;
    }
    std::vector<std::string> notes = std::move(rendered.notes);
    for (const std::string& warning : rendered.warnings) notes.push_back("warning: " + warning);
    const std::string output = std::move(out).str();
    // A copy that the page keeps: the module's memory may move when it grows.
    val view(emscripten::typed_memory_view(output.size(), reinterpret_cast<const uint8_t*>(output.data())));
    result.set("output", val::global("Uint8Array").new_(view));
    result.set("notes", stringList(notes));
    result.set("ok", true);
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tarn_page) {
    emscripten::function("convertDocument", &convertDocument);
}
