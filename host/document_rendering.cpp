#include "host/document_rendering.h"

#include "host/html_writer.h"
#include "host/text_decoding.h"

namespace tarn::host {

bool convertToContent(const std::string& path, const ConversionOptions& options, DocumentSession& session,
                      DocumentContent* content, std::string* problem) {
    return session.convert(path, problem, options) &&
           readDocumentContent(session.conversion(), session.host().fonts(), content, problem);
}

std::string renderDocument(const DocumentContent& content, const RenderSettings& settings, const std::string& path) {
    if (settings.format == OutputFormat::kText) return renderPlainText(content, settings.textParts);
    HtmlOptions options;
    options.title = fileNameOf(path);
    options.objectLinks = settings.objectLinks;
    return renderHtml(content, options);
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
