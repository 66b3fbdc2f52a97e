// SPDX-License-Identifier: MIT
#include "convert/output_formats.h"

#include <algorithm>
#include <functional>

#include "convert/document_rendering.h"
#include "convert/docx_writer.h"
#include "convert/html_writer.h"
#include "convert/markdown_writer.h"
#include "convert/odt_writer.h"
#include "convert/plain_text_writer.h"
#include "convert/rtf_writer.h"

namespace tarn::convert {

using host::Failure;

namespace {

bool writeText(const FormatOutput& output) {
    // When the main text went out while the document was being read, only what follows it is still
    // to be written; writing the whole text here would repeat it.
    if (output.mainTextStreamed)
        writePlainTextFooter(output.text, output.content, output.settings.textParts);
    else
        writePlainText(output.text, output.content, output.settings.textParts);
    output.text.flush();
    return true;
}

bool writePage(const FormatOutput& output) {
    const RenderSettings& settings = output.settings;
    HtmlOptions options;
    options.title = settings.title ? *settings.title : fileNameOf(output.path);
    // Links given for this one output take precedence over those in the settings.
    options.objectLinks = output.objectLinks ? *output.objectLinks : settings.objectLinks;
    options.objects = output.objects;
    options.embedObjects = settings.embedObjects;
    options.printedDate = settings.printedDate;
    writeHtml(output.out, output.content, options);
    return true;
}

bool writeRichText(const FormatOutput& output) {
    RtfOptions options;
    options.objects = output.objects;
    writeRtf(output.out, output.content, options, output.notes);
    return true;
}

bool writeMarkdownText(const FormatOutput& output) {
    // Streamed, Markdown was written whole as the document was read.
    if (!output.mainTextStreamed) writeMarkdown(output.out, output.content, output.settings.printedDate);
    return true;
}

// DOCX and ODT leave out the objects that are no pictures; each is noted, unless the rendering
// noted it already as left out for its size.
bool writeOfficePackage(const FormatOutput& output, const std::function<bool(const OfficeObjects&)>& write) {
    std::vector<std::string> leftOut;
    // Without objects read, both pointers stay null, so leftOut stays empty and the loop below
    // never reaches output.objects.
    const OfficeObjects objects = output.objects ? OfficeObjects{output.objects, &leftOut} : OfficeObjects{};
    const bool written = write(objects);
    // The notes are added even when the package failed, since written is returned only after them.
    if (!output.notes) return written;
    for (const std::string& name : leftOut) {
        // Objects are matched by name. If the writer names "3" and the object read as "3" has
        // leftOut set, the rendering has its note already and none is added; with leftOut unset,
        // the note is added here.
        const bool shared = std::any_of(output.objects->begin(), output.objects->end(),
                                        [&](const ObjectRead& o) { return o.name == name && o.leftOut; });
        if (!shared)
            output.notes->push_back("object " + name + " is not a picture; left out, its placeholder in its place");
    }
    return written;
}

bool writeDocxPackage(const FormatOutput& output) {
    return writeOfficePackage(output, [&](const OfficeObjects& objects) {
        return writeDocx(output.content, output.settings, objects, output.out, output.failure);
    });
}

bool writeOdtPackage(const FormatOutput& output) {
    return writeOfficePackage(output, [&](const OfficeObjects& objects) {
        // odtStyles may be null, or may not fit this document; the writer then makes its own pass
        // over the main text for the styles.
        return writeOdt(output.content, output.settings, objects, output.out, output.failure, output.odtStyles);
    });
}

}  // namespace

namespace {

// The table is a local static, built at the first call, so an installOutputFormat that runs during
// another file's static initialisation still finds the built-in rows in place. The values of each
// row are positional and must follow the order of OutputFormatEntry's fields, the run of booleans
// above all, where a swap would still compile.
std::vector<OutputFormatEntry>& formatTable() {
    // The other names are those other converters know the formats by too (pandoc's "plain" and
    // "markdown") and the extensions.
    static std::vector<OutputFormatEntry> formats = {
        {OutputFormat::kText, "text", {"txt", "plain"}, ".txt", "text/plain;charset=utf-8", "text", &writeText,
         false, false, false, false, false},
        {OutputFormat::kHtml, "html", {"htm"}, ".html", "text/html;charset=utf-8", "HTML", &writePage,
         false, true, false, true, false},
        {OutputFormat::kDocx, "docx", {}, ".docx",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "DOCX", &writeDocxPackage,
         true, true, true, true, false},
        {OutputFormat::kOdt, "odt", {}, ".odt", "application/vnd.oasis.opendocument.text", "ODT", &writeOdtPackage,
         true, true, true, true, false},
        {OutputFormat::kRtf, "rtf", {}, ".rtf", "application/rtf", "RTF", &writeRichText,
         false, true, true, true, true},
        {OutputFormat::kMarkdown, "md", {"markdown"}, ".md", "text/markdown;charset=utf-8", "Markdown",
         &writeMarkdownText, false, false, false, false, false},
    };
    return formats;
}

}  // namespace

const std::vector<OutputFormatEntry>& outputFormats() { return formatTable(); }

void installOutputFormat(OutputFormatEntry entry) {
    // The first entry for a format stays: installing one that has a row already changes nothing.
    // Adding a row can move the others in memory, so entries are to be installed before anyone
    // keeps a reference or pointer from the lookups below.
    std::vector<OutputFormatEntry>& formats = formatTable();
    if (std::none_of(formats.begin(), formats.end(), [&](const OutputFormatEntry& e) { return e.format == entry.format; }))
        formats.push_back(std::move(entry));
}

// The format must have a row, built in or installed, because the search result is dereferenced as
// it is.
const OutputFormatEntry& outputFormat(OutputFormat format) {
    const std::vector<OutputFormatEntry>& formats = outputFormats();
    return *std::find_if(formats.begin(), formats.end(),
                         [&](const OutputFormatEntry& entry) { return entry.format == format; });
}

// Names are compared exactly, case included: "markdown" finds the md row through its alias,
// "Markdown" finds nothing and gives null. Rows are tried in table order, so an installed entry
// that reuses "txt" as an alias is hidden behind the text row.
const OutputFormatEntry* outputFormatNamed(const std::string& name) {
    for (const OutputFormatEntry& entry : outputFormats()) {
        if (name == entry.name) return &entry;
        for (const char* alias : entry.aliases)
            if (name == alias) return &entry;
    }
    return nullptr;
}

bool isPackageFormat(OutputFormat format) { return outputFormat(format).package; }

}  // namespace tarn::convert
