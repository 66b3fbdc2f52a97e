// SPDX-License-Identifier: MIT
// One document converted by the reader and written out as plain text, an HTML page, RTF,
// Markdown, DOCX or ODT: what tarn text, tarn html, tarn rtf, tarn md, tarn docx, tarn odt and
// each document of tarn convert do.
//
// The output is written as the document is read wherever the order allows: the main text's plain
// text and Markdown fill by fill. The formats that say something before the main text that the reader gives
// only with it or after it (the header, read last; the page; RTF's colours) read the document
// twice: the first reading checks the whole document, keeps the header and footer (small) in
// the compact form of document_content.h, reads the objects and surveys the main text; finish()
// then writes the file, reading the main text a second time as it writes its body. What a format
// gathers from the whole main text for what it says first is gathered in the first reading too
// where it can be: ODT's automatic styles (odt_writer.h), which would otherwise cost a reading of
// their own. The main text is never held, so memory stays that of a few fills whatever the
// document's size.
#ifndef TARN_CONVERT_DOCUMENT_RENDERING_H
#define TARN_CONVERT_DOCUMENT_RENDERING_H

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/document_content.h"
#include "convert/output_formats.h"
#include "host/document_probe.h"
#include "host/document_session.h"
#include "host/failure_reasons.h"
#include "convert/markdown_writer.h"
#include "convert/plain_text_writer.h"

namespace tarn::convert {

using host::Conversion;
using host::ConversionOptions;
using host::DocumentProbe;
using host::DocumentSession;
using host::Failure;
using host::FillRecord;
using host::OpenedDocument;
using host::Token;

class OdtStylesGathering;

struct RenderSettings {
    OutputFormat format = OutputFormat::kText;
    PlainTextParts textParts;  // plain text only: an HTML page always has the header and footer
    // HTML only: where each object of the main text is linked to (see HtmlOptions).
    std::vector<std::string> objectLinks;
    // HTML only: the page's title instead of the file's name (a document read from standard
    // input has no name of its own; an empty title is the writer's "Untitled document").
    std::optional<std::u32string> title;
    // HTML only: every object goes into the page itself (see HtmlOptions::embedObjects); the
    // document's objects are read, with their bytes, for it.
    bool embedObjects = false;
    // HTML only, for renderDocumentTo: called once the document is read and before the page is
    // written, with the objects read, to put them where the page will find them; it gives the
    // link of each ("" leaves one unlinked), or false and why in *failure, which fails the
    // document. When set, the objects are read with their bytes. (tarn convert
    // --objects writes them into a folder beside each page.)
    std::function<bool(const std::vector<ObjectRead>& objects, std::vector<std::string>* links, Failure* failure)>
        placeObjects;
    // The day a date field shows, as YYYY-MM-DD: in HTML, Markdown, PDF and PNG, and in the
    // date format of RTF's, DOCX's and ODT's fields. Empty: the day of the conversion
    // (conversion_date.h), taken once when the rendering is made.
    std::string printedDate;
    // PNG only: the page drawn (from 1) and the image's width in pixels (0: the page at 96 to
    // the inch).
    uint32_t imagePage = 1;
    uint32_t imageWidth = 0;
    // PNG only, when not 0: the image fits in imageBox by imageBox pixels, its longer side that
    // long (a file manager's preview), whatever imageWidth says.
    uint32_t imageBox = 0;
    // A document whose formatting fails the reader fails, as the reader has it. Without it, such
    // a document is read a second time without the damaged formatting (text_recovery.h) and gives
    // its text, with warnings() saying what was dropped.
    bool strict = false;
};

// A document written to out in two steps: convert() reads it, writing what can be written as it
// comes; finish() writes the rest, reading the main text again where the format needs to. The
// document given to convert() stays open until finish() has run. An HTML page is titled with
// the file's name unless the settings give a title.
class DocumentRendering {
public:
    DocumentRendering(std::ostream& out, RenderSettings settings);
    ~DocumentRendering();
    // False and why in *failure when the document cannot be read. Text handed to out by then
    // stays there (the output goes out in pieces of 64 KiB).
    bool convert(const std::string& path, ConversionOptions options, Failure* failure);
    // The same for a document the caller has open. The document's header probe
    // (document_probe.h) is made once for the rendering: it says why a document the reader
    // fails on failed, and what a document read costs (its warnings). A caller that has made it
    // already (tarn convert asks it before it makes any folder) passes it as probe; otherwise
    // the rendering makes it here, before the reading.
    bool convert(const OpenedDocument& document, ConversionOptions options, Failure* failure,
                 const DocumentProbe* probe = nullptr);
    const Conversion& conversion() const { return session_.conversion(); }
    // After a successful convert(): what the document lost on the way, one sentence each, for
    // "tarn: FILE: warning: ..." lines: the formatting dropped to give its text, a page that
    // cannot be one replaced by the default page, then what its header costs it (the probe's).
    // No caller need look at the document again for them.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // After a successful convert(). objectLinks, when given, replace the settings' links. The
    // objects the conversion read (with readObjects) go to the page, so that images show. False
    // and why in *failure when the format's writer cannot make its file.
    bool finish(const std::vector<std::string>* objectLinks = nullptr, Failure* failure = nullptr);
    // What the output could not carry and the user should hear of, one line each without the
    // file's name (an object that is no picture), once finish() has run.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    // After a reading that succeeded: a page the document gives that cannot be one (for the
    // formats that draw pages), then what the probe found the header costs the document.
    void gatherWarnings();
    // One reading of the document into content_, through the view without `tablesDropped` when
    // that is not 0.
    bool read(const OpenedDocument& document, ConversionOptions options, uint32_t tablesDropped, Failure* failure);
    // The main text read again, as the reading that succeeded read it, every token to take.
    // False and why in *failure when it cannot be, or gives other fills than that reading did.
    bool readMainTextAgain(const std::function<void(const Token&)>& take, Failure* failure);

    // What the reading that succeeded gave of the main text, for the readings after it to match:
    // its fills, their bytes, and the last fill's bytes. A file rewritten or grown under the
    // rendering changes one of them; a change of equal length inside the text before its last
    // fill does not show here (seeing it would cost a hash of every byte of every reading).
    struct MainFills {
        uint64_t count = 0;
        uint64_t bytes = 0;
        std::vector<uint8_t> last;
        void take(const FillRecord& fill);
        bool operator==(const MainFills&) const = default;
    };

    std::ostream& out_;
    RenderSettings settings_;
    std::string path_;
    std::unique_ptr<OpenedDocument> ownDocument_;  // the document convert(path) opened
    const OpenedDocument* document_ = nullptr;
    ConversionOptions againOptions_;  // the first reading's, for the main text alone
    uint32_t tablesDropped_ = 0;
    MainFills mainFills_;
    DocumentSession session_;
    // The readings again have a session of their own: the first one's conversion holds the
    // objects the writers show.
    std::unique_ptr<DocumentSession> againSession_;
    DocumentProbe probe_;
    DocumentContent content_;
    PlainTextWriter text_;
    // Markdown's writer, when it is written as the document is read.
    std::unique_ptr<MarkdownWriter> markdown_;
    // ODT's automatic styles, gathered in the reading that succeeded.
    std::unique_ptr<OdtStylesGathering> odtStyles_;
    bool mainTextStreamed_ = false;
    bool keepHeader_ = false;
    bool keepFooter_ = false;
    std::vector<std::string> notes_;
    std::vector<std::string> warnings_;
};

// What renderDocumentTo gives besides the output.
struct DocumentRendered {
    // Set when the document cannot be read or written, or memory runs out; out then holds part
    // of the output at most, which the caller throws away.
    std::optional<Failure> failure;
    // After a success, the rendering's notes and warnings (DocumentRendering's).
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

// The document's text or page to out, for a caller that writes it where it likes (tarn convert
// writes it into a file under a temporary name). probe as DocumentRendering::convert's.
DocumentRendered renderDocumentTo(std::ostream& out, const std::string& path, const RenderSettings& settings);
DocumentRendered renderDocumentTo(std::ostream& out, const OpenedDocument& document, const RenderSettings& settings,
                                  const DocumentProbe* probe = nullptr);

// The whole-document form: the document read into content (every stream kept), and its output
// as one string. The commands no longer use it; it is the plain reference that the streamed
// output is checked against.
bool convertToContent(const std::string& path, const ConversionOptions& options, DocumentSession& session,
                      DocumentContent* content, Failure* failure);
std::string renderDocument(const DocumentContent& content, const RenderSettings& settings, const std::string& path);

// The last part of a path given as UTF-8 ("notes/a.wps" -> "a.wps").
std::u32string fileNameOf(const std::string& path);

}  // namespace tarn::convert

#endif
