#include "convert/document_rendering.h"

#include <algorithm>
#include <new>
#include <sstream>

#include "convert/conversion_date.h"
#include "convert/html_styles.h"
#include "convert/html_writer.h"
#include "convert/markdown_writer.h"
#include "convert/office_formats.h"
#include "convert/rtf_writer.h"
#include "host/failure_reasons.h"
#include "host/text_decoding.h"
#include "host/text_recovery.h"

namespace tarn::host {

namespace {

HtmlOptions htmlOptions(const RenderSettings& settings, const std::string& path,
                        const std::vector<std::string>* objectLinks, const std::vector<ObjectRead>* objects) {
    HtmlOptions options;
    options.title = settings.title ? *settings.title : fileNameOf(path);
    options.objectLinks = objectLinks ? *objectLinks : settings.objectLinks;
    options.objects = objects;
    options.embedObjects = settings.embedObjects;
    options.printedDate = settings.printedDate.empty() ? conversionDate() : settings.printedDate;
    return options;
}

bool readsObjects(const RenderSettings& settings) {
    return settings.format == OutputFormat::kHtml && (settings.embedObjects || settings.placeObjects);
}

bool drawsPages(OutputFormat format) {
    return format == OutputFormat::kHtml || format == OutputFormat::kRtf || format == OutputFormat::kDocx ||
           format == OutputFormat::kOdt;
}

// A page the document gives that cannot be one (no width or height, margins that meet across
// the page, a side over 100 inches): the writers then fall back to their default page, and the
// user hears why. Six zeros are no page at all, what a document that says nothing of its page
// gives (every two-byte document does): the default page then goes without a word.
std::optional<std::string> unusablePageWarning(const StreamContent& main) {
    std::optional<std::string> warning;
    main.forEachToken([&](const Token& token) {
        if (token.tag != TokenTag::kPageLayout) return true;
        const PageLayoutValues v = pageLayoutValues(token);
        const bool stated = (v.width | v.height | v.left | v.top | v.right | v.bottom) != 0;
        if (stated && !pageGeometry(token))
            warning = "the document's page cannot be a page (" + std::to_string(v.width) + " x " +
                   std::to_string(v.height) + " twips, margins left " + std::to_string(v.left) + " top " +
                   std::to_string(v.top) + " right " + std::to_string(v.right) + " bottom " +
                   std::to_string(v.bottom) + "); written on a Letter page with 1-inch margins instead";
        return false;
    });
    return warning;
}

}  // namespace

DocumentRendering::DocumentRendering(std::ostream& out, RenderSettings settings)
    : out_(out), settings_(std::move(settings)), text_(out) {}

bool DocumentRendering::convert(const std::string& path, ConversionOptions options, Failure* failure) {
    const OpenedDocument document(path);
    return convert(document, std::move(options), failure);
}

bool DocumentRendering::convert(const OpenedDocument& document, ConversionOptions options, Failure* failure,
                                const DocumentProbe* probe) {
    path_ = document.path();
    warnings_.clear();
    // Made before the reading rather than after it: the session takes a failure's reason from
    // it, and a success its warnings; either way the document is probed once.
    probe_ = probe ? *probe : probeDocument(document);
    const bool text = settings_.format == OutputFormat::kText;
    // Plain text that starts with the header keeps the main text until the header is read.
    mainTextStreamed_ = text && !settings_.textParts.header;
    // Markdown has no header or footer to say them in.
    const bool markdown = settings_.format == OutputFormat::kMarkdown;
    keepHeader_ = text ? settings_.textParts.header : !markdown;
    keepFooter_ = text ? settings_.textParts.footer : !markdown;
    // RTF, DOCX and ODT embed the objects that are pictures; a page does when asked to.
    const bool embedsPictures = settings_.format == OutputFormat::kRtf || settings_.format == OutputFormat::kDocx ||
                                settings_.format == OutputFormat::kOdt;
    if (embedsPictures || readsObjects(settings_)) {
        options.readObjects = true;
        options.keepObjectBytes = true;
    }
    if (read(document, options, 0, failure)) {
        warnAboutThePage();
        return true;
    }
    if (settings_.strict) return false;
    const std::optional<TextRecovery> recovery = planTextRecovery(session_.conversion(), document);
    if (!recovery) return false;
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
    warnAboutThePage();
    return true;
}

void DocumentRendering::warnAboutThePage() {
    if (drawsPages(settings_.format))
        if (std::optional<std::string> warning = unusablePageWarning(content_.main))
            warnings_.push_back(std::move(*warning));
    // What the header costs the document comes last, after what the rendering itself met.
    warnings_.insert(warnings_.end(), probe_.warnings.begin(), probe_.warnings.end());
}

bool DocumentRendering::read(const OpenedDocument& document, ConversionOptions options, uint32_t tablesDropped,
                             Failure* failure) {
    // What a reading before this one kept goes.
    content_.main = StreamContent();
    content_.header.reset();
    content_.footer.reset();
    content_.fontFaces.clear();
    // Object records that all point at one block would make every output (and the memory that
    // holds the objects) a multiple of the document: the objects keep no more bytes together
    // than the document has. Those past that are left out with a note; the output stays within
    // a small multiple of the document's size.
    if (options.readObjects) options.objectBytesLimit = std::min(options.objectBytesLimit, document.size());
    DocumentReading reading(&content_, mainTextStreamed_ ? &text_ : nullptr, keepHeader_, keepFooter_);
    reading.attach(options);
    const bool converted = tablesDropped ? session_.convertTextOnly(document, tablesDropped, failure, options, &probe_)
                                         : session_.convert(document, failure, options, &probe_);
    return converted && reading.finish(session_.conversion(), session_.host().fonts(), failure);
}

bool DocumentRendering::finish(const std::vector<std::string>* objectLinks, Failure* failure) {
    Failure ignored;
    // RTF's writer notes each object it shows as its placeholder, these among them.
    if (settings_.format != OutputFormat::kRtf)
        for (const ObjectRead& object : session_.conversion().objects)
            if (object.leftOut) notes_.push_back("object " + object.name + " " + kObjectLeftOut + "; left out, its placeholder in its place");
    switch (settings_.format) {
        case OutputFormat::kText:
            if (mainTextStreamed_)
                writePlainTextFooter(text_, content_, settings_.textParts);
            else
                writePlainText(text_, content_, settings_.textParts);
            text_.flush();
            return true;
        case OutputFormat::kHtml:
            writeHtml(out_, content_, htmlOptions(settings_, path_, objectLinks, &session_.conversion().objects));
            return true;
        case OutputFormat::kRtf: {
            RtfOptions options;
            options.objects = &session_.conversion().objects;
            writeRtf(out_, content_, options, &notes_);
            return true;
        }
        case OutputFormat::kMarkdown: writeMarkdown(out_, content_); return true;
        case OutputFormat::kDocx:
        case OutputFormat::kOdt: {
            std::vector<std::string> leftOut;
            const OfficeObjects objects{&session_.conversion().objects, &leftOut};
            const bool written =
                writePackageDocument(settings_.format, content_, settings_, objects, out_, failure ? failure : &ignored);
            const std::vector<ObjectRead>& read = session_.conversion().objects;
            for (const std::string& name : leftOut) {
                const bool shared = std::any_of(read.begin(), read.end(),
                                                [&](const ObjectRead& o) { return o.name == name && o.leftOut; });
                if (!shared) notes_.push_back("object " + name + " is not a picture; left out, its placeholder in its place");
            }
            return written;
        }
    }
    return true;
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
    DocumentReading reading(content, nullptr, true, true);
    ConversionOptions streaming = options;
    reading.attach(streaming);
    return session.convert(path, failure, streaming) &&
           reading.finish(session.conversion(), session.host().fonts(), failure);
}

std::string renderDocument(const DocumentContent& content, const RenderSettings& settings, const std::string& path) {
    switch (settings.format) {
        case OutputFormat::kText: return renderPlainText(content, settings.textParts);
        case OutputFormat::kHtml: return renderHtml(content, htmlOptions(settings, path, nullptr, nullptr));
        case OutputFormat::kRtf: return renderRtf(content);
        case OutputFormat::kMarkdown: return renderMarkdown(content);
        case OutputFormat::kDocx:
        case OutputFormat::kOdt: {
            std::ostringstream out;
            Failure failure;
            writePackageDocument(settings.format, content, settings, OfficeObjects{}, out, &failure);
            return out.str();
        }
    }
    return {};
}

bool isPackageFormat(OutputFormat format) { return format == OutputFormat::kDocx || format == OutputFormat::kOdt; }

std::u32string fileNameOf(const std::string& path) {
    // Split by hand rather than by std::filesystem, whose idea of a name differs between systems
    // for the same words, so the tool writes the same title everywhere.
#if defined(_WIN32)
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    return decodeUtf8Lossy(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace tarn::host
