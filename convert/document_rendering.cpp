#include "convert/document_rendering.h"

#include <new>
#include <sstream>

#include "convert/html_writer.h"
#include "convert/markdown_writer.h"
#include "convert/office_formats.h"
#include "convert/rtf_writer.h"
#include "host/text_decoding.h"

namespace tarn::host {

namespace {

HtmlOptions htmlOptions(const RenderSettings& settings, const std::string& path,
                        const std::vector<std::string>* objectLinks) {
    HtmlOptions options;
    options.title = settings.title ? *settings.title : fileNameOf(path);
    options.objectLinks = objectLinks ? *objectLinks : settings.objectLinks;
    return options;
}

}  // namespace

DocumentRendering::DocumentRendering(std::ostream& out, RenderSettings settings)
    : out_(out), settings_(std::move(settings)), text_(out) {}

bool DocumentRendering::convert(const std::string& path, ConversionOptions options, std::string* problem) {
    path_ = path;
    const bool text = settings_.format == OutputFormat::kText;
    // Plain text that starts with the header keeps the main text until the header is read.
    mainTextStreamed_ = text && !settings_.textParts.header;
    // Markdown has no header or footer to say them in.
    const bool markdown = settings_.format == OutputFormat::kMarkdown;
    const bool keepHeader = text ? settings_.textParts.header : !markdown;
    const bool keepFooter = text ? settings_.textParts.footer : !markdown;
    // RTF embeds the objects that are pictures.
    if (settings_.format == OutputFormat::kRtf) options.readObjects = options.keepObjectBytes = true;
    DocumentReading reading(&content_, mainTextStreamed_ ? &text_ : nullptr, keepHeader, keepFooter);
    reading.attach(options);
    return session_.convert(path, problem, options) &&
           reading.finish(session_.conversion(), session_.host().fonts(), problem);
}

bool DocumentRendering::finish(const std::vector<std::string>* objectLinks, std::string* problem) {
    std::string ignored;
    switch (settings_.format) {
        case OutputFormat::kText:
            if (mainTextStreamed_)
                writePlainTextFooter(text_, content_, settings_.textParts);
            else
                writePlainText(text_, content_, settings_.textParts);
            text_.flush();
            return true;
        case OutputFormat::kHtml: writeHtml(out_, content_, htmlOptions(settings_, path_, objectLinks)); return true;
        case OutputFormat::kRtf: {
            RtfOptions options;
            options.objects = &session_.conversion().objects;
            writeRtf(out_, content_, options, &notes_);
            return true;
        }
        case OutputFormat::kMarkdown: writeMarkdown(out_, content_); return true;
        case OutputFormat::kDocx:
        case OutputFormat::kOdt:
            return writePackageDocument(settings_.format, content_, settings_, out_, problem ? problem : &ignored);
    }
    return true;
}

bool renderDocumentTo(std::ostream& out, const std::string& path, const RenderSettings& settings,
                      std::string* problem, std::vector<std::string>* notes) {
    try {
        DocumentRendering rendering(out, settings);
        if (!rendering.convert(path, {}, problem) || !rendering.finish(nullptr, problem)) return false;
        if (notes) *notes = rendering.notes();
        return true;
    } catch (const std::bad_alloc&) {
        *problem = "out of memory";
        return false;
    }
}

bool convertToContent(const std::string& path, const ConversionOptions& options, DocumentSession& session,
                      DocumentContent* content, std::string* problem) {
    DocumentReading reading(content, nullptr, true, true);
    ConversionOptions streaming = options;
    reading.attach(streaming);
    return session.convert(path, problem, streaming) &&
           reading.finish(session.conversion(), session.host().fonts(), problem);
}

std::string renderDocument(const DocumentContent& content, const RenderSettings& settings, const std::string& path) {
    switch (settings.format) {
        case OutputFormat::kText: return renderPlainText(content, settings.textParts);
        case OutputFormat::kHtml: return renderHtml(content, htmlOptions(settings, path, nullptr));
        case OutputFormat::kRtf: return renderRtf(content);
        case OutputFormat::kMarkdown: return renderMarkdown(content);
        case OutputFormat::kDocx:
        case OutputFormat::kOdt: {
            std::ostringstream out;
            std::string problem;
            writePackageDocument(settings.format, content, settings, out, &problem);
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
