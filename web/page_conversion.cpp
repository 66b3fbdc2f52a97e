// SPDX-License-Identifier: MIT
// The web page's converter: what its script calls in the WebAssembly module. outputFormats()
// lists the formats the page offers (output_formats.h); one call of convertDocument converts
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
#include "convert/output_formats.h"
#include "host/opened_document.h"

namespace {

using emscripten::val;

val stringList(const std::vector<std::string>& lines) {
    val list = val::array();
    for (const std::string& line : lines) list.call<void>("push", line);
    return list;
}

// { ok, output (a Uint8Array of its own), problem, reason, notes: [...] }: reason is the failure's
// code (failure_reasons.h, "no-works-stream"), which the page words for a person by.
val convertDocument(const std::string& name, const std::string& bytes, const std::string& formatName) {
    val result = val::object();
    result.set("ok", false);
    result.set("problem", std::string());
    result.set("reason", std::string());
    result.set("notes", val::array());
    // The page asks by the formats' own names, those outputFormats() gives it.
    const tarn::convert::OutputFormatEntry* format = nullptr;
    for (const tarn::convert::OutputFormatEntry& known : tarn::convert::outputFormats())
        if (formatName == known.name) format = &known;
    if (!format) {
        result.set("problem", "no such format: " + formatName);
        return result;
    }
    const tarn::host::OpenedDocument document(name, bytes.data(), bytes.size());
    tarn::convert::RenderSettings settings;
    settings.format = format->format;
    // One file carries the whole page: pictures as data: URLs, other objects as download links.
    settings.embedObjects = format->format == tarn::convert::OutputFormat::kHtml;
    std::ostringstream out;
    // A document whose formatting is damaged gives its text without it, as in the tool without
    // --strict; the warning says what was dropped.
    tarn::convert::DocumentRendered rendered = tarn::convert::renderDocumentTo(out, document, settings);
    if (rendered.failure) {
        result.set("problem", tarn::host::failureText(*rendered.failure));
        result.set("reason", std::string(tarn::host::failureCode(*rendered.failure)));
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

// The formats of the page's download buttons, in the table's order: [{ name, label, extension,
// type }], the name the one convertDocument takes.
val outputFormats() {
    val list = val::array();
    for (const tarn::convert::OutputFormatEntry& format : tarn::convert::outputFormats()) {
        val entry = val::object();
        entry.set("name", std::string(format.name));
        entry.set("label", std::string(format.label));
        entry.set("extension", std::string(format.extension));
        entry.set("type", std::string(format.mediaType));
        list.call<void>("push", entry);
    }
    return list;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tarn_page) {
    emscripten::function("convertDocument", &convertDocument);
    emscripten::function("outputFormats", &outputFormats);
}
