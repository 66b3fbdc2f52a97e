#include "convert/document_rendering.h"

#include <new>
#include <sstream>

#include "convert/conversion_date.h"
#include "convert/html_writer.h"
#include "host/text_decoding.h"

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

}  // namespace

DocumentRendering::DocumentRendering(std::ostream& out, RenderSettings settings)
    : out_(out), settings_(std::move(settings)), text_(out) {}

bool DocumentRendering::convert(const std::string& path, ConversionOptions options, std::string* problem) {
    path_ = path;
    const bool text = settings_.format == OutputFormat::kText;
    // Plain text that starts with the header keeps the main text until the header is read.
    mainTextStreamed_ = text && !settings_.textParts.header;
    const bool keepHeader = !text || settings_.textParts.header;
    const bool keepFooter = !text || settings_.textParts.footer;
    if (readsObjects(settings_)) {
        options.readObjects = true;
        options.keepObjectBytes = true;
    }
    DocumentReading reading(&content_, mainTextStreamed_ ? &text_ : nullptr, keepHeader, keepFooter);
    reading.attach(options);
    return session_.convert(path, problem, options) &&
           reading.finish(session_.conversion(), session_.host().fonts(), problem);
}

void DocumentRendering::finish(const std::vector<std::string>* objectLinks) {
    if (settings_.format == OutputFormat::kHtml) {
        writeHtml(out_, content_, htmlOptions(settings_, path_, objectLinks, &session_.conversion().objects));
        return;
    }
    if (mainTextStreamed_)
        writePlainTextFooter(text_, content_, settings_.textParts);
    else
        writePlainText(text_, content_, settings_.textParts);
    text_.flush();
}

bool renderDocumentTo(std::ostream& out, const std::string& path, const RenderSettings& settings,
                      std::string* problem) {
    try {
        DocumentRendering rendering(out, settings);
        if (!rendering.convert(path, {}, problem)) return false;
        if (readsObjects(settings) && settings.placeObjects) {
            std::vector<std::string> links;
            if (!settings.placeObjects(rendering.conversion().objects, &links, problem)) return false;
            rendering.finish(&links);
            return true;
        }
        rendering.finish();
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
    if (settings.format == OutputFormat::kText) return renderPlainText(content, settings.textParts);
    return renderHtml(content, htmlOptions(settings, path, nullptr, nullptr));
}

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
