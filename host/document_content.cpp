#include "host/document_content.h"

#include "host/text_decoding.h"

namespace tarn::host {

namespace {

// The fills of one stream, one after the other: tokens never straddle two fills, but a run of
// text does, and so may a surrogate pair, so the text is joined across them before decoding.
bool concatenateFills(const std::vector<FillRecord>& fills, const char* streamName, std::vector<uint8_t>* bytes,
                      std::string* problem) {
    for (size_t i = 0; i < fills.size(); ++i) {
        const FillRecord& fill = fills[i];
        if (fill.byteCount != fill.bytes.size()) {
            *problem = std::string("the ") + streamName + ": fill " + std::to_string(i + 1) + " reports " +
                       std::to_string(fill.byteCount) + " bytes, more than the " + std::to_string(fill.bytes.size()) +
                       " of its buffer";
            return false;
        }
        bytes->insert(bytes->end(), fill.bytes.begin(), fill.bytes.end());
    }
    return true;
}

bool readStream(const std::vector<FillRecord>& fills, const char* streamName, bool twoByteText,
                StreamContent* content, std::string* problem) {
    std::vector<uint8_t> bytes;
    if (!concatenateFills(fills, streamName, &bytes, problem)) return false;
    std::string error;
    if (decodeStreamContent(bytes, twoByteText, content, &error)) return true;
    *problem = std::string("malformed token stream in the ") + streamName + ": " + error;
    return false;
}

std::u32string faceName(const FontDescriptor& descriptor) {
    std::vector<uint8_t> name;
    for (char c : descriptor.faceName) {
        if (c == '\0') break;
        name.push_back(static_cast<uint8_t>(c));
    }
    return decodeWindows1252(name);
}

std::u32string ascii(const std::string& text) { return std::u32string(text.begin(), text.end()); }

}  // namespace

bool decodeStreamContent(std::span<const uint8_t> bytes, bool twoByteText, StreamContent* content,
                         std::string* problem) {
    std::string error;
    std::vector<Token> tokens = mergeAdjacentTextTokens(decodeTokens(bytes, &error));
    if (!error.empty()) {
        *problem = error;
        return false;
    }
    content->items.clear();
    content->items.reserve(tokens.size());
    for (Token& token : tokens) {
        if (token.tag == TokenTag::kTextEncoding) twoByteText = true;
        ContentItem item{std::move(token), {}};
        if (item.token.tag == TokenTag::kText)
            item.text = twoByteText ? decodeUtf16Le(item.token.text) : decodeWindows1252(item.token.text);
        content->items.push_back(std::move(item));
    }
    content->endsInTwoByteText = twoByteText;
    return true;
}

bool readDocumentContent(const Conversion& conversion, const std::vector<RegisteredFont>& fonts,
                         DocumentContent* content, std::string* problem) {
    if (!readStream(conversion.fills, "main text", false, &content->main, problem)) return false;
    // Two-byte text is a property of the whole document, announced once at the start of the
    // main text; a sub-stream is read by the same pump and starts in the encoding the main text
    // is in.
    const bool twoByteText = content->main.endsInTwoByteText;
    const std::pair<const std::optional<SubStreamRead>*, std::optional<StreamContent>*> parts[] = {
        {&conversion.header, &content->header},
        {&conversion.footer, &content->footer},
    };
    for (const auto& [read, part] : parts) {
        part->reset();
        if (!*read) continue;
        StreamContent stream;
        if (!readStream((**read).fills, read == &conversion.header ? "header" : "footer", twoByteText, &stream,
                        problem))
            return false;
        *part = std::move(stream);
    }
    content->fontFaces.clear();
    for (const RegisteredFont& font : fonts) content->fontFaces.push_back(faceName(font.descriptor));
    return true;
}

std::u32string fieldPlaceholder(const Token& field) {
    return field.numbers.front() == kFieldKindPageNumber ? U"[page]" : U"[date]";
}

std::u32string objectPlaceholder(const Token& object) { return U"[object " + ascii(object.objectName) + U"]"; }

}  // namespace tarn::host
