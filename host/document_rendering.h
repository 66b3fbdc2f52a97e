// One document converted by the reader and written out as plain text or as an HTML page: what
// tarn text, tarn html and each document of tarn convert do.
#ifndef TARN_HOST_DOCUMENT_RENDERING_H
#define TARN_HOST_DOCUMENT_RENDERING_H

#include <string>
#include <vector>

#include "host/document_content.h"
#include "host/document_session.h"
#include "host/plain_text_writer.h"

namespace tarn::host {

enum class OutputFormat { kText, kHtml };

struct RenderSettings {
    OutputFormat format = OutputFormat::kText;
    PlainTextParts textParts;  // plain text only: an HTML page always has the header and footer
    // HTML only: where each object of the main text is linked to (see HtmlOptions).
    std::vector<std::string> objectLinks;
};

// Converts the document in session and reads its streams. False and a one-line reason in
// *problem when the document cannot be read.
bool convertToContent(const std::string& path, const ConversionOptions& options, DocumentSession& session,
                      DocumentContent* content, std::string* problem);

// The document's text or page; an HTML page is titled with the file's name.
std::string renderDocument(const DocumentContent& content, const RenderSettings& settings, const std::string& path);

// The last part of a path given as UTF-8 ("notes/a.wps" -> "a.wps").
std::u32string fileNameOf(const std::string& path);

}  // namespace tarn::host

#endif
