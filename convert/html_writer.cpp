#include "convert/html_writer.h"

#include <sstream>

#include "convert/html_styles.h"
#include "host/text_decoding.h"

namespace tarn::host {

namespace {

// Letter paper with one-inch margins, for documents that state no page.
constexpr uint32_t kDefaultTextWidth = 6 * 1440 + 720;

std::string styleSheet(const std::optional<PageGeometry>& page) {
    const std::string textWidth = points(page ? page->textWidth() : kDefaultTextWidth);
    std::string css =
        "body { margin: 2em auto; padding: 0 1em; max-width: " + textWidth +
        "; font-family: serif; font-size: 12pt; }\n"
        // The document says every paragraph's spacing itself. Its spaces and tabs are kept; a
        // tab in a paragraph without stops goes to the next default stop.
        "p { margin: 0; white-space: pre-wrap; overflow-wrap: break-word; tab-size: " +
        points(TabStopLayout::kDefaultStopSpacing) +
        "; }\n"
        // Text after a tab in a paragraph with stops is placed at its stop: left edge, right
        // edge or centre there.
        "p.tabbed { position: relative; }\n"
        ".tab-stop { position: absolute; white-space: pre; }\n"
        ".tab-right { transform: translateX(-100%); }\n"
        ".tab-center { transform: translateX(-50%); }\n"
        "header { margin-bottom: 1em; padding-bottom: 0.5em; border-bottom: 1px solid #ccc; }\n"
        "footer { margin-top: 1em; padding-top: 0.5em; border-top: 1px solid #ccc; }\n"
        "hr.page-break { break-after: page; border: 0; border-top: 1px dashed #999; margin: 1em 0; }\n";
    if (page)
        css += "@page { size: " + points(page->width) + " " + points(page->height) + "; margin: " + points(page->top) +
               " " + points(page->right) + " " + points(page->bottom) + " " + points(page->left) + "; }\n";
    css += "@media print { body { margin: 0; padding: 0; max-width: none; } header, footer { border: 0; } "
           "hr.page-break { border: 0; margin: 0; } }\n";
    return css;
}

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushBytes = size_t{1} << 16;

// The page as it is written: a buffer handed to the stream whenever it has grown large.
class PageOutput {
public:
    explicit PageOutput(std::ostream& stream) : stream_(stream) {}
    PageOutput(const PageOutput&) = delete;
    PageOutput& operator=(const PageOutput&) = delete;
    std::string& buffer() { return buffer_; }
    void flushWhenLarge() {
        if (buffer_.size() >= kFlushBytes) flush();
    }
    void flush() {
        stream_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    std::ostream& stream_;
    std::string buffer_;
};

// Writes one stream (main text, header or footer) as paragraphs. A paragraph opens at its first
// content, with the paragraph format announced by then, and closes at its end; runs of one
// character format are spans inside it, opened at their first text, so that no element crosses
// a paragraph. After a tab in a paragraph with stops the text up to the next tab or line end
// is a positioned span of its own.
class StreamWriter : public ContentSink {
public:
    StreamWriter(PageOutput& page, const std::vector<std::u32string>& fontFaces,
                 const std::vector<std::string>* objectLinks)
        : page_(page), out_(page.buffer()), fontFaces_(fontFaces), objectLinks_(objectLinks) {}

    void write(const StreamContent& stream) {
        stream.replay(*this);
        closeParagraph();
    }

    void text(std::u32string_view characters) override {
        openRun();
        appendHtmlText(out_, characters);
        lineIsEmpty_ = false;
        page_.flushWhenLarge();
    }

    void token(const Token& token) override {
        take(token);
        page_.flushWhenLarge();
    }

private:
    void take(const Token& token) {
        if (applyCharacterToken(character_, token) || applyParagraphToken(announced_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab: tab(); break;
            case TokenTag::kLineBreak: lineBreak(); break;
            case TokenTag::kParaEnd: paragraphEnd(); break;
            case TokenTag::kPageBreak: pageBreak(); break;
            case TokenTag::kSpecial:
                if (token.form == TokenForm::kField) inlineElement("<span class=\"field\">", fieldPlaceholder(token), "</span>");
                break;
            case TokenTag::kObject: object(token); break;
            // The page layout goes to the style sheet; section formats, the paragraph flag and
            // the header and footer references change nothing on the page.
            default: break;
        }
    }

    void inlineElement(const char* open, std::u32string_view characters, const char* close) {
        openRun();
        out_ += open;
        appendHtmlText(out_, characters);
        out_ += close;
        lineIsEmpty_ = false;
    }

    void object(const Token& token) {
        const size_t index = objectsSeen_++;
        const bool linked = objectLinks_ && index < objectLinks_->size() && !(*objectLinks_)[index].empty();
        if (!linked) {
            inlineElement("<span class=\"object\">", objectPlaceholder(token), "</span>");
            return;
        }
        std::string open = "<a class=\"object\" href=\"";
        appendHtmlText(open, decodeUtf8Lossy((*objectLinks_)[index]));
        open += "\">";
        inlineElement(open.c_str(), objectPlaceholder(token), "</a>");
    }

    // The leader a tab carries is not drawn.
    void tab() {
        openParagraph();
        closeSegment();
        // The tab itself stays in the flow: it is the tab of the page's text, and it keeps the
        // line's height when the positioned text is all the line holds.
        out_ += '\t';
        lineIsEmpty_ = false;
        if (!layout_.hasStops()) return;
        const TabStopLayout::Placement place = layout_.place(tabsOnLine_++, line_ == 0);
        using Alignment = TabStopLayout::Alignment;
        out_ += place.alignment == Alignment::kRight    ? "<span class=\"tab-stop tab-right\" style=\"left:"
                : place.alignment == Alignment::kCenter ? "<span class=\"tab-stop tab-center\" style=\"left:"
                                                        : "<span class=\"tab-stop\" style=\"left:";
        out_ += points(place.position) + "\">";
        segmentOpen_ = true;
    }

    void lineBreak() {
        openParagraph();
        closeSegment();
        out_ += "<br>";
        ++line_;
        tabsOnLine_ = 0;
        lineIsEmpty_ = true;
    }

    // Tab stops are announced at every paragraph run that has them and not at one that has
    // none, so they hold for the paragraph they are announced in and are dropped at its end.
    void paragraphEnd() {
        openParagraph();
        closeParagraph();
        announced_.tabStops.clear();
    }

    // A page break inside a paragraph ends the paragraph's element there (no rule may stand
    // inside a paragraph); its text goes on in a new one after the rule.
    void pageBreak() {
        closeParagraph();
        out_ += "<hr class=\"page-break\">\n";
    }

    void openParagraph() {
        if (paragraphOpen_) return;
        layout_ = TabStopLayout(announced_);
        out_ += layout_.hasStops() ? "<p class=\"tabbed\"" : "<p";
        const std::string css = paragraphCss(announced_);
        if (!css.empty()) out_ += " style=\"" + css + "\"";
        out_ += '>';
        paragraphOpen_ = true;
        lineIsEmpty_ = true;
        line_ = 0;
        tabsOnLine_ = 0;
    }

    void openRun() {
        openParagraph();
        const std::string css = characterCss(character_, fontFaces_);
        if (runOpen_ && css == runCss_) return;
        closeRun();
        if (css.empty()) return;
        out_ += "<span style=\"";
        appendHtmlText(out_, decodeUtf8Lossy(css));
        out_ += "\">";
        runOpen_ = true;
        runCss_ = css;
    }

    void closeRun() {
        if (!runOpen_) return;
        out_ += "</span>";
        runOpen_ = false;
    }

    void closeSegment() {
        closeRun();
        if (!segmentOpen_) return;
        out_ += "</span>";
        segmentOpen_ = false;
    }

    void closeParagraph() {
        if (!paragraphOpen_) return;
        closeSegment();
        // An empty last line would have no height; a break gives it one.
        if (lineIsEmpty_) out_ += "<br>";
        out_ += "</p>\n";
        paragraphOpen_ = false;
    }

    PageOutput& page_;
    std::string& out_;
    const std::vector<std::u32string>& fontFaces_;
    const std::vector<std::string>* objectLinks_;
    CharacterFormat character_;
    ParagraphFormat announced_;
    TabStopLayout layout_{ParagraphFormat{}};
    std::string runCss_;
    bool paragraphOpen_ = false;
    bool runOpen_ = false;
    bool segmentOpen_ = false;
    bool lineIsEmpty_ = true;
    size_t line_ = 0;
    size_t tabsOnLine_ = 0;
    size_t objectsSeen_ = 0;
};

std::optional<PageGeometry> documentPage(const StreamContent& main) {
    std::optional<PageGeometry> page;
    main.forEachToken([&](const Token& token) {
        if (token.tag != TokenTag::kPageLayout) return true;
        page = pageGeometry(token);
        return false;
    });
    return page;
}

bool allowedInPage(char32_t c) {
    const bool whiteSpace = c == '\t' || c == '\n' || c == '\f' || c == '\r';
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return (whiteSpace || !control) && !isNoncharacter(c) && !isSurrogate(c) && c <= 0x10FFFF;
}

}  // namespace

void appendHtmlText(std::string& out, std::u32string_view text) {
    for (char32_t c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: appendUtf8(out, allowedInPage(c) ? c : kReplacementCharacter);
        }
    }
}

void writeHtml(std::ostream& stream, const DocumentContent& document, const HtmlOptions& options) {
    PageOutput page(stream);
    std::string& out = page.buffer();
    out +=
        "<!DOCTYPE html>\n"
        // The document does not say its language: "und" is the tag for one not determined.
        "<html lang=\"und\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    appendHtmlText(out, options.title.empty() ? U"Untitled document" : std::u32string_view(options.title));
    out += "</title>\n<style>\n" + styleSheet(documentPage(document.main)) + "</style>\n</head>\n<body>\n";
    const struct {
        const std::optional<StreamContent>* stream;
        const char* element;
        const std::vector<std::string>* objectLinks;
    } sections[] = {
        {&document.header, "header", nullptr},
        {nullptr, "main", &options.objectLinks},
        {&document.footer, "footer", nullptr},
    };
    for (const auto& section : sections) {
        const StreamContent* stream = section.stream ? (*section.stream ? &**section.stream : nullptr) : &document.main;
        if (!stream) continue;
        out += std::string("<") + section.element + ">\n";
        StreamWriter(page, document.fontFaces, section.objectLinks).write(*stream);
        out += std::string("</") + section.element + ">\n";
    }
    out += "</body>\n</html>\n";
    page.flush();
}

std::string renderHtml(const DocumentContent& document, const HtmlOptions& options) {
    std::ostringstream page;
    writeHtml(page, document, options);
    return page.str();
}

}  // namespace tarn::host
