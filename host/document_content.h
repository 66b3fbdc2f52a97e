// A converted document as the converters read it: the main text, the header and the footer,
// each as its tokens in stream order with adjacent texts joined and decoded to Unicode, and the
// face names of the fonts the reader registered. The plain-text and HTML writers both work
// from it, so both say the same thing about a document.
#ifndef TARN_HOST_DOCUMENT_CONTENT_H
#define TARN_HOST_DOCUMENT_CONTENT_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "host/token_stream.h"

namespace tarn::host {

struct ContentItem {
    Token token;
    std::u32string text;  // TokText: its characters, in whichever encoding the stream was in
};

struct StreamContent {
    std::vector<ContentItem> items;
    // The stream ended in two-byte text (a TokTextEncoding 51 came in it, or before it).
    bool endsInTwoByteText = false;
};

struct DocumentContent {
    StreamContent main;
    std::optional<StreamContent> header;
    std::optional<StreamContent> footer;
    // By TokFont's number: the host font id minus 1 is the place in registration order.
    std::vector<std::u32string> fontFaces;
};

// Decodes one stream's bytes (its fills one after the other). twoByteText is the encoding in
// force when the stream starts. False, and "byte N: ..." in *problem, when the bytes break the
// token layouts.
bool decodeStreamContent(std::span<const uint8_t> bytes, bool twoByteText, StreamContent* content,
                         std::string* problem);

// The whole document. False, and a one-line reason in *problem, when a stream's fills report
// more bytes than they hold or break the token layouts.
bool readDocumentContent(const Conversion& conversion, const std::vector<RegisteredFont>& fonts,
                         DocumentContent* content, std::string* problem);

// What stands in a converted text for a field and for an embedded object.
std::u32string fieldPlaceholder(const Token& field);
std::u32string objectPlaceholder(const Token& object);

}  // namespace tarn::host

#endif
