// SPDX-License-Identifier: MIT
// The extension module tarn._tarn: what the package tarn (tarn/__init__.py) builds its Document,
// its errors and tarn.convert on. Every call that reads a document releases the GIL while it
// reads, so that Python threads convert at once, each document in a session of its own as tarn
// convert's workers have it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <sstream>

#include "convert/document_rendering.h"
#include "convert/image_signature.h"
#include "convert/office_paragraphs.h"
#include "convert/output_formats.h"
#include "host/opened_document.h"
#include "python/batch_conversion.h"
#include "python/document_model.h"
#include "python/failure_exceptions.h"
#include "tool/reader_trace.h"

namespace py = pybind11;

namespace tarn::python {

namespace {

using convert::OutputFormatEntry;

const OutputFormatEntry& formatNamed(const std::string& name) {
    // Any case, as tarn convert --to takes the names.
    std::string lower = name;
    // Only the ASCII letters are changed, whatever the locale: 'D' is 68 - 65 + 97 = 100, 'd', so
    // "DOCX" is looked up as "docx". The error below still quotes the name as the caller wrote it.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const OutputFormatEntry* format = convert::outputFormatNamed(lower);
    if (!format) throw py::value_error("no such format: " + name);
    return *format;
}

// The render binding fills this by position, as {header, footer, embedObjects, strict}. All four
// are bool, so a change of order here would swap options there without a compiler error.
struct RenderOptions {
    bool header = false;
    bool footer = false;
    bool embedObjects = false;
    bool strict = false;
};

// A document opened from Python: a file, opened anew for each output as the tool opens it, or
// bytes the document keeps. What the tool gives for it is made on demand; the paragraphs and the
// rest of the model once, on first use.
class Document {
public:
    // The constructor is private, which rules out std::make_shared. Nothing is opened yet: a bad
    // path shows only when something is first read.
    static std::shared_ptr<Document> fromPath(std::string path) {
        return std::shared_ptr<Document>(new Document(std::move(path), std::string(), false));
    }
    // The name serves as the label for failures and for the opened document; the content comes
    // from bytes alone.
    static std::shared_ptr<Document> fromBytes(std::string bytes, std::string name) {
        return std::shared_ptr<Document>(new Document(std::move(name), std::move(bytes), true));
    }

    // The document as the tool's command of the format writes it; raises its failure.
    std::string render(const OutputFormatEntry& format, const RenderOptions& options) const {
        // Each call opens the document anew and keeps its settings and stream local, and the
        // members it reads do not change after construction, so several threads may render one
        // Document at once.
        convert::RenderSettings settings;
        settings.format = format.format;
        settings.textParts.header = options.header;
        settings.textParts.footer = options.footer;
        settings.embedObjects = options.embedObjects;
        settings.strict = options.strict;
        // Bytes have no file name to title a page with, as standard input has none for the tool.
        if (fromBytes_) settings.title = std::u32string();
        // The output is gathered in memory, so when the rendering fails the part already written
        // is discarded with the stream and the caller gets only the exception.
        std::ostringstream out;
        const std::unique_ptr<host::OpenedDocument> document = open();
        convert::DocumentRendered rendered = convert::renderDocumentTo(out, *document, settings);
        if (rendered.failure) throw DocumentFailure(name_, *rendered.failure);
        return std::move(out).str();
    }

    // What plain text loses on the way, as tarn text says it.
    std::vector<std::string> warnings() const {
        // This is a full rendering under the default settings whose text is thrown away; only the
        // warnings are kept. Nothing is cached, so each call costs as much as a render.
        convert::RenderSettings settings;
        std::ostringstream out;
        const std::unique_ptr<host::OpenedDocument> document = open();
        convert::DocumentRendered rendered = convert::renderDocumentTo(out, *document, settings);
        if (rendered.failure) throw DocumentFailure(name_, *rendered.failure);
        return rendered.warnings;
    }

    // Threads that come while the first is reading wait for it and then share its result. If the
    // reading throws, call_once leaves the flag unset and the next call tries again. The reference
    // is valid as long as the Document lives, and the model is not changed after it is read.
    const DocumentModel& model() const {
        std::call_once(modelRead_, [this] {
            const std::unique_ptr<host::OpenedDocument> document = open();
            host::Failure failure;
            if (!readDocumentModel(*document, &model_, &failure)) throw DocumentFailure(name_, failure);
        });
        return model_;
    }

    const std::string& name() const { return name_; }
    bool fromBytes() const { return fromBytes_; }

private:
    Document(std::string name, std::string bytes, bool fromBytes)
        : name_(std::move(name)), bytes_(std::move(bytes)), fromBytes_(fromBytes) {}

    // Gives a fresh document to each caller, or throws, so callers never see one that failed to
    // open. For bytes it passes a pointer into bytes_, which outlives the opened document because
    // every caller drops that before it returns.
    std::unique_ptr<host::OpenedDocument> open() const {
        auto document = fromBytes_ ? std::make_unique<host::OpenedDocument>(name_, bytes_.data(), bytes_.size())
                                   : std::make_unique<host::OpenedDocument>(name_);
        if (document->failure()) throw DocumentFailure(name_, *document->failure());
        return document;
    }

    std::string name_;
    // Empty for a document opened from a path.
    std::string bytes_;
    // Kept as a flag of its own because an empty bytes_ does not tell a path from bytes of length
    // zero.
    bool fromBytes_;
    // Mutable, as is the model, because model() is const and fills them on first use.
    mutable std::once_flag modelRead_;
    mutable DocumentModel model_;
};

// Any value but 1, 2 and 3 reads as left, so a number out of range still gives a usable name.
const char* alignmentName(uint32_t alignment) {
    switch (alignment) {
        case 1: return "right";
        case 2: return "center";
        case 3: return "justify";
        default: return "left";
    }
}

// Left tabs, and any kind not named here, take the default.
const char* tabAlignmentName(convert::TabAlignment alignment) {
    switch (alignment) {
        case convert::TabAlignment::kRight: return "right";
        case convert::TabAlignment::kCenter: return "center";
        case convert::TabAlignment::kDecimal: return "decimal";
        default: return "left";
    }
}

// Both branches are wrapped in py::object because the conditional needs one type. The text is
// evaluated even when it is absent, so callers have to pass something harmless, such as an empty
// string.
py::object optionalText(bool present, const std::string& text) {
    return present ? py::object(py::str(text)) : py::object(py::none());
}

// Builds Python objects, so the GIL must be held, as for the other functions here that return a
// list or a dict.
py::dict runDict(const RunModel& run, const std::vector<std::string>& fonts) {
    const convert::CharacterFormat& format = run.format;
    py::dict result;
    result["text"] = py::str(run.text);
    // The font number comes from the document and may lie past the table: with 3 fonts, 2 names
    // the last one and 3 gives None. The check must come before the index below.
    const bool knownFont = format.font && *format.font < fonts.size();
    result["font"] = optionalText(knownFont, knownFont ? fonts[*format.font] : std::string());
    // 0 points means that no size is known, and becomes None.
    result["size"] = format.points ? py::object(py::int_(format.points)) : py::object(py::none());
    result["color"] = optionalText(bool(format.color), format.color ? convert::hexColor(*format.color) : std::string());
    result["bold"] = py::bool_((format.attributes & convert::kBold) != 0);
    result["italic"] = py::bool_((format.attributes & convert::kItalic) != 0);
    result["underline"] = py::bool_((format.attributes & convert::kUnderline) != 0);
    result["strike"] = py::bool_((format.attributes & convert::kStrikeThrough) != 0);
    return result;
}

py::list paragraphList(const std::vector<ParagraphModel>& paragraphs, const std::vector<std::string>& fonts) {
    py::list result;
    for (const ParagraphModel& paragraph : paragraphs) {
        py::dict entry;
        py::list runs;
        for (const RunModel& run : paragraph.runs) runs.append(runDict(run, fonts));
        entry["runs"] = runs;
        const convert::ParagraphFormat& format = paragraph.format;
        entry["alignment"] = alignmentName(format.alignment);
        entry["left_indent"] = format.leftIndent;
        entry["right_indent"] = format.rightIndent;
        entry["first_line_indent"] = format.firstLineIndent;
        entry["space_before"] = format.spaceBefore;
        entry["space_after"] = format.spaceAfter;
        py::list stops;
        // The leader belongs to the paragraph, so all of its stops share this one value. It is a
        // character code, made a string of one character: 46 gives ".", and 0 gives None.
        const py::object leader = paragraph.leader ? py::object(py::str(std::string(1, static_cast<char>(paragraph.leader))))
                                                   : py::object(py::none());
        for (const host::TabStop& stop : convert::orderedTabStops(format)) {
            py::dict tab;
            tab["position"] = stop.position;
            tab["alignment"] = tabAlignmentName(convert::tabAlignment(stop));
            tab["leader"] = leader;
            stops.append(tab);
        }
        entry["tab_stops"] = stops;
        result.append(entry);
    }
    return result;
}

// The model as plain Python values, for the package's classes.
py::dict modelDict(const Document& document) {
    // A pointer, since it is set inside the block and used after it. The block ends before the
    // first dict is made, because Python objects may only be touched with the GIL held again.
    const DocumentModel* model;
    {
        // The first use reads the whole document, and a later thread may wait for that reading;
        // neither should stop the other Python threads.
        py::gil_scoped_release released;
        model = &document.model();
    }
    py::dict result;
    result["paragraphs"] = paragraphList(model->paragraphs, model->fonts);
    // None says there is no header at all; an empty list would be a header without paragraphs.
    result["header"] = model->header ? py::object(paragraphList(*model->header, model->fonts)) : py::object(py::none());
    result["footer"] = model->footer ? py::object(paragraphList(*model->footer, model->fonts)) : py::object(py::none());
    const convert::PageGeometry& page = model->page;
    py::dict pageEntry;
    pageEntry["width"] = page.width;
    pageEntry["height"] = page.height;
    pageEntry["top"] = page.top;
    pageEntry["bottom"] = page.bottom;
    pageEntry["left"] = page.left;
    pageEntry["right"] = page.right;
    result["page"] = pageEntry;
    // pybind11/stl.h turns the vector into a list of str, in the order the runs' font numbers were
    // resolved against.
    result["fonts"] = model->fonts;
    py::list objects;
    for (const ObjectModel& object : model->objects) {
        py::dict entry;
        entry["name"] = object.name;
        entry["whole"] = object.whole;
        // py::bytes copies the data, so the result does not depend on the Document staying alive.
        // An object not read whole gives empty bytes here.
        entry["data"] = py::bytes(reinterpret_cast<const char*>(object.bytes.data()), object.bytes.size());
        // The type is judged from the bytes, so it is asked only for whole objects. A null answer,
        // for bytes that are not a known image, becomes None.
        const char* mediaType = object.whole ? convert::imageMediaType(object.bytes) : nullptr;
        entry["media_type"] = mediaType ? py::object(py::str(mediaType)) : py::object(py::none());
        objects.append(entry);
    }
    result["objects"] = objects;
    return result;
}

py::list formatList() {
    py::list result;
    for (const OutputFormatEntry& format : convert::outputFormats()) {
        py::dict entry;
        entry["name"] = format.name;
        // Copied into a vector of strings, a type pybind11/stl.h can turn into a Python list.
        std::vector<std::string> aliases(format.aliases.begin(), format.aliases.end());
        entry["aliases"] = aliases;
        entry["extension"] = format.extension;
        entry["media_type"] = format.mediaType;
        entry["package"] = format.package;
        result.append(entry);
    }
    return result;
}

py::list failureCodeList() {
    py::list result;
    // Walks the enum by number, from 0 up to and including kOther. A new reason has to be numbered
    // without a gap and before kOther, or its code will be absent from this list.
    for (int reason = 0; reason <= static_cast<int>(host::FailureReason::kOther); ++reason)
        result.append(host::failureCode(static_cast<host::FailureReason>(reason)));
    return result;
}

}  // namespace

}  // namespace tarn::python

// Runs once, when Python imports the module. The name here must match the file name of the
// extension, since Python looks up the init function by it.
PYBIND11_MODULE(_tarn, module) {
    using namespace tarn::python;
    module.doc() = "The native part of the tarn package: see tarn/__init__.py.";
    registerFailureTranslation();
    // The reader's trace line ("bOpen[1]", written to standard error as it reads an object) is
    // kept off the Python process's standard error, as the tool keeps it off its own.
    tarn::tool::captureReaderTrace(false);

    // The holder is shared_ptr to match what fromPath and fromBytes return. No constructor is
    // bound, so Python gets a NativeDocument only from open_path or open_bytes.
    py::class_<Document, std::shared_ptr<Document>>(module, "NativeDocument")
        .def_property_readonly("name", [](const Document& document) { return py::bytes(document.name()); })
        .def_property_readonly("from_bytes", [](const Document& document) { return document.fromBytes(); })
        .def(
            "render",
            [](const Document& document, const std::string& format, bool header, bool footer, bool embedObjects,
               bool strict) {
                // Looked up before the GIL is released, so an unknown format raises ValueError
                // without the document being opened.
                const tarn::convert::OutputFormatEntry& entry = formatNamed(format);
                // Declared outside the block so that it outlives it: the rendering fills it
                // without the GIL, and the bytes object is made from it once the GIL is back.
                std::string output;
                {
                    py::gil_scoped_release released;
                    output = document.render(entry, {header, footer, embedObjects, strict});
                }
                return py::bytes(output);
            },
            py::arg("format"), py::arg("header") = false, py::arg("footer") = false, py::arg("embed_objects") = false,
            py::arg("strict") = false)
        .def("warnings",
             [](const Document& document) {
                 // The return value is a C++ vector, and pybind11 makes the Python list from it
                 // only after this guard has ended and taken the GIL again.
                 py::gil_scoped_release released;
                 return document.warnings();
             })
        .def("model", &modelDict);

    module.def(
        "open_path",
        [](const py::bytes& path) {
            // The path comes as bytes and is copied while the GIL is held, so no text encoding is
            // applied to it and the reading below touches no Python object.
            auto document = Document::fromPath(std::string(path));
            // Opened to say at once whether it can be read, as the tool's text says.
            {
                py::gil_scoped_release released;
                // The text itself is dropped. A document that cannot be read throws here, and the
                // guard takes the GIL back as the exception leaves the block, so the caller gets
                // the error and no document.
                document->render(tarn::convert::outputFormat(tarn::convert::OutputFormat::kText), {});
            }
            return document;
        },
        py::arg("path"));
    module.def(
        "open_bytes",
        [](const py::bytes& bytes, const py::bytes& name) {
            // The Document keeps its own copy of the data, so the caller's bytes object may go
            // away while later outputs are still made from it.
            auto document = Document::fromBytes(std::string(bytes), std::string(name));
            {
                py::gil_scoped_release released;
                document->render(tarn::convert::outputFormat(tarn::convert::OutputFormat::kText), {});
            }
            return document;
        },
        py::arg("data"), py::arg("name"));
    module.def(
        "run_convert",
        [](const std::vector<std::string>& args) {
            // The arguments are C++ strings by now, so the whole batch can run without the GIL. A
            // batch with failures returns normally, and the exit code in the tuple has to be
            // looked at.
            BatchRun run;
            {
                py::gil_scoped_release released;
                run = runBatchConversion(args);
            }
            return py::make_tuple(run.exitCode, py::bytes(run.report), py::bytes(run.messages));
        },
        py::arg("args"));
    module.def("formats", &formatList);
    module.def("failure_codes", &failureCodeList);
}
