// SPDX-License-Identifier: MIT
#include "convert/document_rendering.h"

#include <algorithm>
#include <new>
#include <sstream>

#include "convert/conversion_date.h"
#include "convert/html_styles.h"
#include "convert/odt_writer.h"
#include "host/failure_reasons.h"
#include "host/text_decoding.h"
#include "host/text_recovery.h"

namespace tarn::convert {

using host::ConversionOptions;
using host::decodeUtf8Lossy;
using host::DocumentProbe;
using host::DocumentSession;
using host::Failure;
using host::FailureReason;
using host::findDamagedFormatting;
using host::gaveTheWholeText;
using host::kObjectLeftOut;
using host::OpenedDocument;
using host::PageLayoutValues;
using host::planTextRecovery;
using host::probeDocument;
using host::TextRecovery;
using host::Token;
using host::TokenTag;

namespace {

// Either setting needs the objects' bytes, and neither counts for another format than HTML.
bool readsObjects(const RenderSettings& settings) {
    return settings.format == OutputFormat::kHtml && (settings.embedObjects || settings.placeObjects);
}

// A page the document gives that cannot be one (no width or height, margins that meet across
// the page, a side over 100 inches): the writers then fall back to their default page, and the
// user hears why. Six zeros are no page at all, what a document that says nothing of its page
// gives (every two-byte document does): the default page then goes without a word.
std::optional<std::string> unusablePageWarning(const MainText& main) {
    if (!main.survey().pageLayout) return std::nullopt;
    const Token& token = *main.survey().pageLayout;
    const PageLayoutValues v = pageLayoutValues(token);
    const bool stated = (v.width | v.height | v.left | v.top | v.right | v.bottom) != 0;
    if (!stated || pageGeometry(token)) return std::nullopt;
    return "the document's page cannot be a page (" + std::to_string(v.width) + " x " + std::to_string(v.height) +
           " twips, margins left " + std::to_string(v.left) + " top " + std::to_string(v.top) + " right " +
           std::to_string(v.right) + " bottom " + std::to_string(v.bottom) +
           "); written on a Letter page with 1-inch margins instead";
}

}  // namespace

DocumentRendering::DocumentRendering(std::ostream& out, RenderSettings settings)
    : out_(out), settings_(std::move(settings)), text_(out) {
    if (settings_.printedDate.empty()) settings_.printedDate = conversionDate();
}

DocumentRendering::~DocumentRendering() = default;

void DocumentRendering::MainFills::take(const FillRecord& fill) {
    ++count;
    bytes += fill.bytes.size();
    last = fill.bytes;
}

bool DocumentRendering::convert(const std::string& path, ConversionOptions options, Failure* failure) {
    ownDocument_ = std::make_unique<OpenedDocument>(path);
    return convert(*ownDocument_, std::move(options), failure);
}

bool DocumentRendering::convert(const OpenedDocument& document, ConversionOptions options, Failure* failure,
                                const DocumentProbe* probe) {
    path_ = document.path();
    document_ = &document;
    warnings_.clear();
    const OutputFormatEntry& format = outputFormat(settings_.format);
    // Made before the reading rather than after it: the session takes a failure's reason from
    // it, and a success its warnings; either way the document is probed once.
    probe_ = probe ? *probe : probeDocument(document);
    const bool text = settings_.format == OutputFormat::kText;
    // Markdown says nothing but the main text, so it goes out as it is read, as plain text does
    // unless it starts with the header (the main text is then read again after it). Unless the
    // document's formatting is damaged: a reading without it (text_recovery.h) would give other
    // Markdown than what had gone out with it, which cannot be taken back. Such a document is
    // read as the formats that say something first are, and written once it is read.
    const bool markdown = settings_.format == OutputFormat::kMarkdown;
    markdown_.reset();
    if (markdown && (settings_.strict || findDamagedFormatting(document).empty()))
        markdown_ = std::make_unique<MarkdownWriter>(out_, settings_.printedDate);
    mainTextStreamed_ = (text && !settings_.textParts.header) || markdown_ != nullptr;
    // Markdown has no header or footer to say them in.
    keepHeader_ = text ? settings_.textParts.header : format.headerAndFooter;
    keepFooter_ = text ? settings_.textParts.footer : format.headerAndFooter;
    // RTF, DOCX and ODT embed the objects that are pictures; a page does when asked to.
    if (format.embedsPictures || readsObjects(settings_)) {
        options.readObjects = true;
        options.keepObjectBytes = true;
    }
    if (read(document, options, 0, failure)) {
        if (markdown_) markdown_->finish();
        gatherWarnings();
        return true;
    }
    if (settings_.strict) return false;
    const std::optional<TextRecovery> recovery = planTextRecovery(session_.conversion(), document);
    // Markdown streams only a document the host finds no damaged formatting in, which has no
    // plan; what it wrote could not be taken back.
    if (!recovery || markdown_) return false;
    // Counted as saved only when the second reading gives the whole text; otherwise the document
    // fails with the first reading's reason, which is its own.
    if (mainTextStreamed_) text_.readAgain();
    Failure textOnlyFailure;
    if (!read(document, options, recovery->tables, &textOnlyFailure) || !gaveTheWholeText(session_.conversion()))
        return false;
    if (mainTextStreamed_ && !text_.readAgainAlike()) {
        *failure = Failure{FailureReason::kInternal,
                           ": read without its formatting, the document gave other text than with it"};
        return false;
    }
    warnings_ = recovery->warnings;
    gatherWarnings();
    return true;
}

void DocumentRendering::gatherWarnings() {
    if (outputFormat(settings_.format).drawsPages)
        if (std::optional<std::string> warning = unusablePageWarning(content_.main))
            warnings_.push_back(std::move(*warning));
    // What the header costs the document comes last, after what the rendering itself met.
    warnings_.insert(warnings_.end(), probe_.warnings.begin(), probe_.warnings.end());
}

bool DocumentRendering::read(const OpenedDocument& document, ConversionOptions options, uint32_t tablesDropped,
                             Failure* failure) {
    // What a reading before this one kept goes.
    content_.main = MainText();
    content_.header.reset();
    content_.footer.reset();
    content_.fontFaces.clear();
    // Object records that all point at one block would make every output (and the memory that
    // holds the objects) a multiple of the document: the objects keep no more bytes together
    // than the document has. Those past that are left out with a note; the output stays within
    // a small multiple of the document's size.
    if (options.readObjects) options.objectBytesLimit = std::min(options.objectBytesLimit, document.size());
    againOptions_ = options;
    tablesDropped_ = tablesDropped;
    mainFills_ = MainFills();
    options.onMainFill = [this, also = std::move(options.onMainFill)](const FillRecord& fill) {
        mainFills_.take(fill);
        if (also) also(fill);
    };
    ContentSink* streamed = markdown_ ? static_cast<ContentSink*>(markdown_.get()) : &text_;
    // ODT's automatic styles come from this reading, as its main text comes (odt_writer.h).
    odtStyles_.reset();
    if (settings_.format == OutputFormat::kOdt) {
        odtStyles_ = std::make_unique<OdtStylesGathering>([this] { return fontFacesOf(session_.host().fonts()); });
        streamed = odtStyles_.get();
    }
    DocumentReading reading(&content_, mainTextStreamed_ || odtStyles_ ? streamed : nullptr, keepHeader_, keepFooter_, false,
                            [this](const std::function<void(const Token&)>& take, Failure* failed) {
                                return readMainTextAgain(take, failed);
                            });
    reading.attach(options);
    const bool converted = tablesDropped ? session_.convertTextOnly(document, tablesDropped, failure, options, &probe_)
                                         : session_.convert(document, failure, options, &probe_);
    if (!converted || !reading.finish(session_.conversion(), session_.host().fonts(), failure)) return false;
    if (odtStyles_) odtStyles_->finish();
    return true;
}

bool DocumentRendering::readMainTextAgain(const std::function<void(const Token&)>& take, Failure* failure) {
    // The main text alone: no header or footer, no object (the first reading's are kept).
    ConversionOptions options = againOptions_;
    options.readHeaderAndFooter = false;
    options.readPartsEarly = false;
    options.readObjects = false;
    options.keepObjectBytes = false;
    options.wantedObject.reset();
    options.keepMainFills = false;
    options.keepPartFills = false;
    options.onPartFill = nullptr;
    MainFills fills;
    StreamReading reading("main text", take);
    options.onMainFill = [&](const FillRecord& fill) {
        fills.take(fill);
        reading.fill(fill);
    };
    // With neither the header and footer nor the objects read, what the fills announce is of no
    // use: the host need not walk them for it.
    options.announceMainFill = [](const FillRecord&, host::HeaderFooterAnnouncement*) {};
    if (!againSession_) againSession_ = std::make_unique<DocumentSession>();
    const bool converted = tablesDropped_
                               ? againSession_->convertTextOnly(*document_, tablesDropped_, failure, options, &probe_)
                               : againSession_->convert(*document_, failure, options, &probe_);
    if (!converted) return false;
    reading.finish();
    if (reading.failure()) {
        *failure = *reading.failure();
        return false;
    }
    if (!(fills == mainFills_)) {
        *failure = Failure{FailureReason::kInternal, ": read a second time, the document gave other text than the first time"};
        return false;
    }
    return true;
}

bool DocumentRendering::finish(const std::vector<std::string>* objectLinks, Failure* failure) {
    Failure ignored;
    const OutputFormatEntry& format = outputFormat(settings_.format);
    const std::vector<ObjectRead>& objects = session_.conversion().objects;
    // RTF's writer notes each object it shows as its placeholder, these among them.
    if (!format.notesPlaceholders)
        for (const ObjectRead& object : objects)
            if (object.leftOut) notes_.push_back("object " + object.name + " " + kObjectLeftOut + "; left out, its placeholder in its place");
    Failure* failed = failure ? failure : &ignored;
    const bool written = format.write({out_, text_, mainTextStreamed_, content_, settings_, path_, objectLinks, &objects,
                                       &notes_, failed, odtStyles_.get()});
    // A reading of the main text again that failed fails the document, whatever the writer made
    // of the text it had by then.
    if (written && content_.main.failure()) {
        *failed = *content_.main.failure();
        return false;
    }
    return written;
}

DocumentRendered renderDocumentTo(std::ostream& out, const std::string& path, const RenderSettings& settings) {
    const OpenedDocument document(path);
    return renderDocumentTo(out, document, settings);
}

DocumentRendered renderDocumentTo(std::ostream& out, const OpenedDocument& document, const RenderSettings& settings,
                                  const DocumentProbe* probe) {
    DocumentRendered rendered;
    try {
        Failure failure;
        const auto failed = [&] {
            rendered.failure = std::move(failure);
            return std::move(rendered);
        };
        DocumentRendering rendering(out, settings);
        if (!rendering.convert(document, {}, &failure, probe)) return failed();
        std::vector<std::string> links;
        const bool placed = readsObjects(settings) && settings.placeObjects;
        if (placed && !settings.placeObjects(rendering.conversion().objects, &links, &failure)) return failed();
        if (!rendering.finish(placed ? &links : nullptr, &failure)) return failed();
        rendered.notes = rendering.notes();
        rendered.warnings = rendering.warnings();
    } catch (const std::bad_alloc&) {
        rendered = DocumentRendered();
        rendered.failure = Failure{FailureReason::kOutOfMemory};
    }
    return rendered;
}

bool convertToContent(const std::string& path, const ConversionOptions& options, DocumentSession& session,
                      DocumentContent* content, Failure* failure) {
    DocumentReading reading(content, nullptr, true, true, true);
    ConversionOptions streaming = options;
    reading.attach(streaming);
    return session.convert(path, failure, streaming) &&
           reading.finish(session.conversion(), session.host().fonts(), failure);
}

std::string renderDocument(const DocumentContent& content, const RenderSettings& settings, const std::string& path) {
    std::ostringstream out;
    PlainTextWriter text(out);
    Failure failure;
    outputFormat(settings.format).write({out, text, false, content, settings, path, nullptr, nullptr, nullptr, &failure});
    return out.str();
}

std::u32string fileNameOf(const std::string& path) {
    // Split by hand rather than by std::filesystem, whose idea of a name differs between systems
    // for the same words, so the tool writes the same title everywhere.
#if defined(_WIN32)
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    // Without a slash the whole path is the name; a path that ends in one gives an empty name.
    return decodeUtf8Lossy(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace tarn::convert
