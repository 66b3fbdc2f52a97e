#include "host/plain_text_writer.h"

#include "host/text_decoding.h"

namespace tarn::host {

namespace {

// What a token that is not text stands for in plain text; formatting tokens and the header
// and footer references stand for nothing.
std::u32string plainTextOf(const Token& token) {
    switch (token.tag) {
        case TokenTag::kParaEnd:
        case TokenTag::kLineBreak: return U"\n";
        case TokenTag::kTab: return U"\t";
        case TokenTag::kPageBreak: return U"\f";
        case TokenTag::kSpecial: return token.form == TokenForm::kField ? fieldPlaceholder(token) : U"";
        case TokenTag::kObject: return objectPlaceholder(token);
        default: return U"";
    }
}

}  // namespace

void appendPlainText(std::string& out, const StreamContent& stream) {
    for (const ContentItem& item : stream.items)
        out += toUtf8(item.token.tag == TokenTag::kText ? std::u32string_view(item.text) : plainTextOf(item.token));
}

std::string renderPlainText(const DocumentContent& document, PlainTextParts parts) {
    // A header or footer stands on lines of its own: the text before it, and it itself, end
    // with a newline when they do not already.
    const auto endLine = [](std::string& text) {
        if (!text.empty() && text.back() != '\n') text += '\n';
    };
    std::string out;
    if (parts.header && document.header) {
        appendPlainText(out, *document.header);
        endLine(out);
    }
    appendPlainText(out, document.main);
    if (parts.footer && document.footer) {
        std::string footer;
        appendPlainText(footer, *document.footer);
        if (!footer.empty()) {
            endLine(out);
            out += footer;
            endLine(out);
        }
    }
    return out;
}

}  // namespace tarn::host
