// SPDX-License-Identifier: MIT
// The formats a document is written in, in one table: each format's name and the other names it
// answers to, the extension and media type of its files, the words a button shows for it, what
// it keeps of the document, and the function that writes it. The rendering (document_rendering.h)
// writes through the table; tarn convert --to, the batch's output names, the commands' help and
// the web page's buttons and downloads read it, so that a format is described once.
//
// The table's order is the order the formats are offered in: the --to names in the usage, the
// web page's buttons.
#ifndef TARN_CONVERT_OUTPUT_FORMATS_H
#define TARN_CONVERT_OUTPUT_FORMATS_H

#include <ostream>
#include <string>
#include <vector>

#include "host/failure_reasons.h"

namespace tarn::host {
struct ObjectRead;
}  // namespace tarn::host

namespace tarn::convert {

using host::Failure;

// kPdf and kPng are drawn pages: their writers live above convert/ (layout/) and are in the
// table only once the program that has them installs them (installOutputFormat).
enum class OutputFormat { kText, kHtml, kRtf, kMarkdown, kDocx, kOdt, kPdf, kPng };

struct DocumentContent;
class OdtStylesGathering;
using host::ObjectRead;
struct RenderSettings;
class PlainTextWriter;

// What a format's writer is handed once the document is read: the content kept, where the file
// goes, and what the writer may add to the notes.
struct FormatOutput {
    std::ostream& out;
    // Plain text goes through this writer over out; the main text already went through it when
    // mainTextStreamed is set, and only the footer is left. Markdown streamed is all written by
    // then.
    PlainTextWriter& text;
    bool mainTextStreamed;
    const DocumentContent& content;
    const RenderSettings& settings;
    const std::string& path;  // the document's, for the page's title
    // The links of the page's objects instead of the settings', when given.
    const std::vector<std::string>* objectLinks;
    // The objects the conversion read; null: none was read, and every object shows as its
    // placeholder.
    const std::vector<ObjectRead>* objects;
    // What the file could not carry, one line each without the file's name; null: unheard.
    std::vector<std::string>* notes;
    Failure* failure;  // never null
    // ODT only: content.xml's automatic styles as the first reading gathered them, or null.
    const OdtStylesGathering* odtStyles = nullptr;
};

// Writes the whole file to out (the rest of it, for streamed plain text). False and why in
// *failure when the writer cannot make its file.
using FormatWriter = bool (*)(const FormatOutput& output);

struct OutputFormatEntry {
    OutputFormat format;
    const char* name;                  // tarn convert --to's, the single-document command's, the page's
    std::vector<const char*> aliases;  // the other names --to takes for it
    const char* extension;             // of its files, with the dot
    const char* mediaType;             // of a file the web page hands out
    const char* label;                 // the web page's button, after "Save as "
    FormatWriter write;
    // Its files are zip packages: bytes, not text, for a terminal.
    bool package;
    // It lays the text out on the document's page, so a page that cannot be one is heard of.
    bool drawsPages;
    // It embeds the objects that are pictures, which are then read with their bytes.
    bool embedsPictures;
    // It can say the header and footer (plain text says them when asked to).
    bool headerAndFooter;
    // Its writer notes each object it shows as a placeholder, those left out for their size
    // among them; for the others the rendering notes those.
    bool notesPlaceholders;
};

// Every format, in the order they are offered.
const std::vector<OutputFormatEntry>& outputFormats();

// Adds a format whose writer a room above this one makes (the drawn pages of layout/), after
// those of the table; a format already there stays as it is. A program calls it at its start,
// before any conversion runs: the web page and a build without the page libraries never do,
// so the format is not theirs to offer.
void installOutputFormat(OutputFormatEntry entry);

// The format's entry.
const OutputFormatEntry& outputFormat(OutputFormat format);

// The format a name or alias names (exactly, as typed), or null.
const OutputFormatEntry* outputFormatNamed(const std::string& name);

// Whether the format's files are zip packages (DOCX, ODT): bytes, not text, for a terminal.
bool isPackageFormat(OutputFormat format);

}  // namespace tarn::convert

#endif
