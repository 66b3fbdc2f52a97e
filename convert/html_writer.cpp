// SPDX-License-Identifier: MIT
#include "convert/html_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include "convert/data_url.h"
#include "convert/html_styles.h"
#include "convert/image_signature.h"
#include "convert/utf8_text.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::appendUtf8;
using host::decodeUtf8Lossy;
using host::fieldKind;
using host::isNoncharacter;
using host::isSurrogate;
using host::kFieldKindPageNumber;
using host::kReplacementCharacter;
using host::ObjectRead;
using host::tabLeader;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

// Letter paper with one-inch margins, for documents that state no page.
constexpr uint32_t kDefaultTextWidth = 6 * 1440 + 720;

// The characters a leader is drawn with, as many as the widest page needs.
std::string leaderRule(const char* name, char character) {
    return std::string(".leader-") + name + "::before { content: \"" + std::string(300, character) + "\"; }\n";
}

std::string styleSheet(const std::optional<PageGeometry>& page, const std::string& marginBoxes) {
    const std::string textWidth = points(page ? page->textWidth() : kDefaultTextWidth);
    std::string css =
        "body { margin: 2em auto; padding: 0 1em; max-width: " + textWidth +
        "; font-family: serif; font-size: 12pt; }\n"
        // The document says every paragraph's spacing itself. Its spaces and tabs are kept; a
        // tab in a paragraph without stops goes to the next default stop.
        "p { margin: 0; white-space: pre-wrap; overflow-wrap: break-word; tab-size: " +
        points(TabStopLayout::kDefaultStopSpacing) +
        "; }\n"
        // A line with tabs in a paragraph with stops is one unbroken box of cells, one for the
        // text before the first tab and one for each tab and the text after it. Without the
        // script, each cell runs from stop to stop, its text at the left edge, the right edge or
        // the centre of its stop, and grows when its text is wider, pushing the rest right: text
        // never lies over text. The script (placed) measures each text and gives each tab the
        // width that takes the text after it to its stop, as a word processor does. On a screen
        // narrower than the line, the paragraph scrolls sideways.
        "p.tabbed { overflow-x: auto; overflow-y: hidden; }\n"
        ".tab-line { display: inline-block; white-space: pre; text-indent: 0; text-align: left; }\n"
        ".tab-cell { display: inline-flex; align-items: baseline; box-sizing: border-box; }\n"
        ".tab-center { justify-content: center; }\n"
        ".tab-text { flex: none; }\n"
        // The leader box adds nothing to its cell's width (its leader characters would): it only
        // fills the room the cell has, or, placed, the width the script gives it.
        ".tab-lead { flex: 0 0 0; width: 0; min-width: 0; overflow: hidden; direction: rtl; box-sizing: border-box; }\n"
        ".tab-right > .tab-lead, .tab-decimal > .tab-lead { flex-grow: 1; }\n"
        ".placed > .tab-cell { margin-left: 0 !important; min-width: 0 !important; padding: 0 !important; "
        "justify-content: flex-start; }\n"
        ".placed .tab-lead { flex: none; }\n" +
        leaderRule("dot", '.') + leaderRule("dash", '-') + leaderRule("line", '_') + leaderRule("double", '=') +
        ".leader-dot::before { letter-spacing: 0.12em; }\n"
        // A leader keeps clear of the text on either side of it.
        ".leader-dot, .leader-dash, .leader-line, .leader-double { clip-path: inset(0 0.2em); }\n"
        "img.object { max-width: 100%; height: auto; }\n"
        "header { margin-bottom: 1em; padding-bottom: 0.5em; border-bottom: 1px solid #ccc; }\n"
        "footer { margin-top: 1em; padding-top: 0.5em; border-top: 1px solid #ccc; }\n"
        "hr.page-break { break-after: page; border: 0; border-top: 1px dashed #999; margin: 1em 0; }\n";
    if (page || !marginBoxes.empty()) {
        css += "@page {";
        if (page)
            css += " size: " + points(page->width) + " " + points(page->height) + "; margin: " + points(page->top) +
                   " " + points(page->right) + " " + points(page->bottom) + " " + points(page->left) + ";";
        css += marginBoxes + " }\n";
    }
    // Printed, the header and footer are in the margin boxes of every page instead.
    css += "@media print { body { margin: 0; padding: 0; max-width: none; zoom: 1 !important; } header, footer { display: none; } "
           "p.tabbed { overflow: visible; } hr.page-break { border: 0; margin: 0; } }\n";
    return css;
}

// Places the text after each tab at its stop once the page is laid out: the first stop right of
// where the text before the tab ends (or, past the last, the next default stop), with the text
// starting there, ending there, centred on it or with its decimal point on it, but never
// starting before the text before it ends. Stops are given to it per line in points from where
// the line starts (l, r, c, d for left, right, centre, decimal); data-origin is where the line
// starts from the margin, which the default stops count from. It holds no '<' (the page's
// markup reads the same to any reader) and no '[' (which a page has only in placeholders).
const char kPlacementScript[] = R"(<script>
(() => {
  'use strict';
  const pixelsPerPoint = 4 / 3;
  const defaultSpacing = 36 * pixelsPerPoint;
  const widthToDecimalPoint = (text) => {
    const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf('.');
      if (at === -1) continue;
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(node, at);
      return range.getBoundingClientRect().width;
    }
    return text.getBoundingClientRect().width;
  };
  const place = () => {
    const lines = Array.from(document.querySelectorAll('.tab-line'));
    for (const line of lines) line.classList.add('placed');
    const measured = lines.map((line) => {
      const stops = (line.dataset.stops || '').split(' ').filter(Boolean)
        .map((stop) => ({kind: stop.charAt(0), at: parseFloat(stop.slice(1)) * pixelsPerPoint}));
      const cells = Array.from(line.children).map((cell) => {
        const text = cell.querySelector('.tab-text');
        return {lead: cell.querySelector('.tab-lead'), width: text ? text.getBoundingClientRect().width : 0,
                toPoint: text ? widthToDecimalPoint(text) : 0};
      });
      return {stops, cells, origin: parseFloat(line.dataset.origin || '0') * pixelsPerPoint};
    });
    for (const {stops, cells, origin} of measured) {
      const lastStop = stops.length ? stops.at(-1).at : 0;
      let x = 0;
      for (const cell of cells) {
        if (cell.lead) {
          let stop = stops.find((s) => s.at > x + 0.01);
          if (!stop) {
            const from = Math.max(x, lastStop) + origin;
            stop = {kind: 'l', at: (Math.floor(from / defaultSpacing + 1e-6) + 1) * defaultSpacing - origin};
          }
          const before = stop.kind === 'r' ? cell.width : stop.kind === 'c' ? cell.width / 2 : stop.kind === 'd' ? cell.toPoint : 0;
          const start = Math.max(x, stop.at - before);
          cell.lead.style.width = (start - x) + 'px';
          x = start;
        }
        x += cell.width;
      }
    }
  };
  // On a screen narrower than the widest tab line, the page is scaled down to show it whole, so
  // that the columns of a table stay in line (without the script, each such paragraph scrolls).
  // A printed page has the document's width and is not scaled.
  const fit = () => {
    document.body.style.zoom = '';
    const viewport = document.documentElement.clientWidth;
    let widest = 0;
    for (const p of document.querySelectorAll('p.tabbed'))
      widest = Math.max(widest, p.scrollWidth - p.clientWidth + viewport);
    if (widest > viewport + 1) document.body.style.zoom = String(viewport / widest);
  };
  const start = () => {
    place();
    fit();
    window.addEventListener('resize', fit);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
</script>
)";

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushBytes = size_t{1} << 16;

// The page as it is written: a buffer handed to the stream whenever it has grown large.
class PageOutput {
public:
    explicit PageOutput(std::ostream& stream) : stream_(stream) {}
    PageOutput(const PageOutput&) = delete;
    PageOutput& operator=(const PageOutput&) = delete;
    std::string& buffer() { return buffer_; }
    // Hands on the first bytes of the buffer and keeps the rest.
    void flushFirst(size_t bytes) {
        stream_.write(buffer_.data(), static_cast<std::streamsize>(bytes));
        buffer_.erase(0, bytes);
    }
    void flush() { flushFirst(buffer_.size()); }

private:
    std::ostream& stream_;
    std::string buffer_;
};

const char* leaderClass(uint32_t leader) {
    switch (leader) {
        case '.': return " leader-dot";
        case '-': return " leader-dash";
        case '_': return " leader-line";
        case '=': return " leader-double";
        default: return "";
    }
}

// UTF-8 whose every character a page allows, with the markup characters escaped as
// appendHtmlText escapes them.
// The reference a markup character is written as, or null for every other character.
constexpr const char* markupReference(char32_t c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&#39;";
        default: return nullptr;
    }
}

void appendHtmlEscapedUtf8(std::string& out, std::string_view text) {
    for (char c : text) {
        if (const char* reference = markupReference(static_cast<unsigned char>(c))) out += reference;
        else out += c;
    }
}

// A length in twips as the number of points alone, for the script's data.
std::string pointNumber(int64_t twips) {
    std::string text = points(twips);
    text.resize(text.size() - 2);
    return text;
}

// Writes one stream (main text, header or footer) as paragraphs. A paragraph opens at its first
// content, with the paragraph format announced by then, and closes at its end; runs of one
// character format are spans inside it, opened at their first text, so that no element crosses
// a paragraph. A line with tabs in a paragraph with stops becomes a tab line (see the style
// sheet) when it ends: its text stays in the buffer until then.
class StreamWriter : public ContentSink {
public:
    // The objects of options are shown (the header's and footer's have none).
    StreamWriter(PageOutput& page, const std::vector<std::u32string>& fontFaces, const HtmlOptions* options)
        : page_(page), out_(page.buffer()), fontFaces_(fontFaces), options_(options) {}

    void write(const TokenSource& stream) {
        stream.replay(*this);
        closeParagraph();
    }

    void text(std::u32string_view characters) override { writeText(characters); }
    void textUtf8(std::string_view utf8) override { writeText(utf8); }

    void token(const Token& token) override {
        take(token);
        flushWhenLarge();
    }

private:
    // A tab of the line being written, in a paragraph with stops.
    struct LineTab {
        size_t at;  // where the text after it starts in the buffer
        TabStopLayout::Placement place;
        uint32_t leader;
    };

    // Text as code points or as UTF-8.
    template <typename Characters>
    void writeText(Characters characters) {
        openRun();
        appendHtmlText(out_, characters);
        lineIsEmpty_ = false;
        flushWhenLarge();
    }

    // The line being written in a paragraph with stops stays in the buffer.
    bool holdingLine() const { return paragraphOpen_ && layout_.hasStops(); }

    // A held line can outgrow the buffer's size by itself: then nothing before it is left to
    // hand on, and the next try waits until the line has grown by another buffer's worth, so
    // that a paragraph of a single line with a hundred thousand tabs is not looked at again for
    // every one of them.
    void flushWhenLarge() {
        if (out_.size() < flushAt_) return;
        const size_t handed = holdingLine() ? lineStart_ : out_.size();
        if (handed == 0) {
            flushAt_ = out_.size() + kFlushBytes;
            return;
        }
        page_.flushFirst(handed);
        flushAt_ = kFlushBytes;
        if (!holdingLine()) return;
        lineStart_ -= handed;
        for (LineTab& tab : lineTabs_) tab.at -= handed;
    }

    void take(const Token& token) {
        if (applyCharacterToken(character_, token) || applyParagraphToken(announced_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab: tab(tabLeader(token)); break;
            case TokenTag::kLineBreak: lineBreak(); break;
            case TokenTag::kParaEnd: paragraphEnd(); break;
            case TokenTag::kPageBreak: pageBreak(); break;
            case TokenTag::kSpecial:
                if (token.form == TokenForm::kField) inlineElement("<span class=\"field\">", fieldText(token, options_->printedDate), "</span>");
                break;
            case TokenTag::kObject: object(token); break;
            // The page layout goes to the style sheet; section formats, the paragraph flag and
            // the header and footer references change nothing on the page.
            default: break;
        }
    }

    void inlineElement(const std::string& open, std::u32string_view characters, const char* close) {
        openRun();
        out_ += open;
        appendHtmlText(out_, characters);
        out_ += close;
        lineIsEmpty_ = false;
    }

    void object(const Token& token) {
        const size_t index = objectsSeen_++;
        const std::vector<std::string>& links = options_->objectLinks;
        const std::string link = !options_->embedObjects && index < links.size() ? links[index] : "";
        const std::vector<ObjectRead>* read = options_->objects;
        const ObjectRead* bytes =
            read && index < read->size() && (*read)[index].whole() ? &(*read)[index] : nullptr;
        const char* image = bytes ? imageMediaType(bytes->bytes) : nullptr;
        const bool embedded = options_->embedObjects && bytes && !bytes->bytes.empty();
        if (image && (embedded || !link.empty())) {
            openRun();
            out_ += "<img class=\"object\" src=\"";
            if (embedded) appendDataUrl(out_, image, bytes->bytes);
            else appendHtmlText(out_, decodeUtf8Lossy(link));
            out_ += "\" alt=\"";
            appendHtmlText(out_, objectPlaceholder(token));
            out_ += "\">";
            lineIsEmpty_ = false;
            return;
        }
        if (embedded) {
            std::string open = "<a class=\"object\" download=\"object-" + std::to_string(index) + ".bin\" href=\"";
            appendDataUrl(open, "application/octet-stream", bytes->bytes);
            inlineElement(open + "\">", objectPlaceholder(token), "</a>");
            return;
        }
        if (link.empty()) {
            inlineElement("<span class=\"object\">", objectPlaceholder(token), "</span>");
            return;
        }
        std::string open = "<a class=\"object\" href=\"";
        appendHtmlText(open, decodeUtf8Lossy(link));
        inlineElement(open + "\">", objectPlaceholder(token), "</a>");
    }

    void tab(uint32_t leader) {
        openParagraph();
        closeRun();
        lineIsEmpty_ = false;
        if (!layout_.hasStops()) {
            out_ += '\t';
            return;
        }
        lineTabs_.push_back({out_.size(), layout_.place(lineTabs_.size(), line_ == 0), leader});
    }

    void lineBreak() {
        openParagraph();
        endLine();
        out_ += "<br>";
        ++line_;
        lineStart_ = out_.size();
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
        lineStart_ = out_.size();
        lineTabs_.clear();
    }

    // A run's span is made once for each format and kept (a few of them: run-dense text goes back
    // and forth between two or three), so that text in a format seen before costs a comparison.
    void openRun() {
        openParagraph();
        if (runOpen_ && character_ == runFormat_) return;
        const RunStyle& style = runStyle();
        runFormat_ = character_;
        if (runOpen_ && style.css == runCss_) return;
        closeRun();
        if (style.css.empty()) return;
        out_ += style.open;
        runOpen_ = true;
        runCss_ = style.css;
    }

    struct RunStyle {
        CharacterFormat format;
        std::string css;   // the declarations
        std::string open;  // the span's start tag
    };

    const RunStyle& runStyle() {
        for (const RunStyle& style : runStyles_)
            if (style.format == character_) return style;
        constexpr size_t kKeptStyles = 8;
        RunStyle style{character_, characterCss(character_, fontFaces_), {}};
        if (!style.css.empty()) {
            style.open = "<span style=\"";
            // The declarations are ASCII and face names whose every character a page allows
            // (characterCss escapes the others): only the markup characters need escaping.
            appendHtmlEscapedUtf8(style.open, style.css);
            style.open += "\">";
        }
        if (runStyles_.size() < kKeptStyles) {
            runStyles_.push_back(std::move(style));
            return runStyles_.back();
        }
        RunStyle& replaced = runStyles_[nextReplaced_];
        nextReplaced_ = (nextReplaced_ + 1) % kKeptStyles;
        replaced = std::move(style);
        return replaced;
    }

    void closeRun() {
        if (!runOpen_) return;
        out_ += "</span>";
        runOpen_ = false;
    }

    // The line ends: a line with tabs becomes its tab line.
    void endLine() {
        closeRun();
        if (lineTabs_.empty()) return;
        const std::string line = out_.substr(lineStart_);
        out_.resize(lineStart_);
        writeTabLine(line);
        lineTabs_.clear();
    }

    // The cells of the line whose text is `line` (the tabs' places in it in lineTabs_), each
    // with the box the style sheet places it by when no script runs: every cell runs from where
    // the one before ends, at least to where the next starts. A cell after a left stop starts at
    // the stop; one after any other stop shares the room between the stop before and its own
    // with the cell before it, and its text keeps to its stop by padding.
    void writeTabLine(const std::string& line) {
        using Alignment = TabStopLayout::Alignment;
        const bool firstLine = line_ == 0;
        const int64_t lineStart = layout_.lineStart(firstLine);
        const size_t count = lineTabs_.size();
        std::vector<int64_t> stopAt(count + 1, 0), cellStart(count + 2, 0);
        for (size_t i = 1; i <= count; ++i) {
            const TabStopLayout::Placement& place = lineTabs_[i - 1].place;
            stopAt[i] = place.position - lineStart;
            cellStart[i] = place.alignment == Alignment::kLeft ? stopAt[i] : (stopAt[i - 1] + stopAt[i]) / 2;
        }
        out_ += "<span class=\"tab-line\" data-stops=\"";
        bool firstStop = true;
        for (const TabStopLayout::Placement& stop : layout_.stopsAfterLineStart(firstLine)) {
            static const char kKinds[] = {'l', 'r', 'c', 'd'};
            if (!firstStop) out_ += ' ';
            out_ += kKinds[static_cast<int>(stop.alignment)] + pointNumber(stop.position - lineStart);
            firstStop = false;
        }
        out_ += '"';
        if (const int64_t origin = layout_.leftIndent() + lineStart; origin != 0)
            out_ += " data-origin=\"" + pointNumber(origin) + "\"";
        out_ += '>';
        for (size_t i = 0; i <= count; ++i) {
            const size_t from = i == 0 ? 0 : lineTabs_[i - 1].at - lineStart_;
            const size_t to = i == count ? line.size() : lineTabs_[i].at - lineStart_;
            const Alignment alignment = i == 0 ? Alignment::kLeft : lineTabs_[i - 1].place.alignment;
            // An empty first cell is left out; the next starts where it would have ended.
            if (i == 0 && from == to) continue;
            std::string css;
            if (i == 1 && from == 0) css += "margin-left:" + points(cellStart[1]) + ";";
            int64_t width = 0, padLeft = 0, padRight = 0;
            if (i < count) {
                width = cellStart[i + 1] - cellStart[i];
                if (alignment == Alignment::kRight || alignment == Alignment::kDecimal) {
                    padRight = cellStart[i + 1] - stopAt[i];
                } else if (alignment == Alignment::kCenter) {
                    const int64_t half = std::min(stopAt[i] - cellStart[i], cellStart[i + 1] - stopAt[i]);
                    padLeft = stopAt[i] - half - cellStart[i];
                    padRight = cellStart[i + 1] - stopAt[i] - half;
                }
            } else if (alignment != Alignment::kLeft) {
                width = (alignment == Alignment::kCenter ? 2 : 1) * (stopAt[i] - cellStart[i]);
            }
            if (width > 0) css += "min-width:" + points(width) + ";";
            if (padLeft > 0) css += "padding-left:" + points(padLeft) + ";";
            if (padRight > 0) css += "padding-right:" + points(padRight) + ";";
            if (!css.empty()) css.pop_back();
            static const char* const kCellClasses[] = {"tab-cell", "tab-cell tab-right", "tab-cell tab-center",
                                                      "tab-cell tab-decimal"};
            out_ += "<span class=\"";
            out_ += kCellClasses[static_cast<int>(alignment)];
            out_ += '"';
            if (!css.empty()) out_ += " style=\"" + css + "\"";
            out_ += '>';
            // The tab itself stays in the text: the leader box holds it, as a reference, which no
            // tidier takes for white space to drop.
            if (i > 0) out_ += std::string("<span class=\"tab-lead") + leaderClass(lineTabs_[i - 1].leader) + "\">&#9;</span>";
            if (from != to) {
                out_ += i == 0 ? "<span class=\"tab-text\">" : "<span class=\"tab-text tab-stop\">";
                out_.append(line, from, to - from);
                out_ += "</span>";
            }
            out_ += "</span>";
        }
        out_ += "</span>";
    }

    void closeParagraph() {
        if (!paragraphOpen_) return;
        endLine();
        // An empty last line would have no height; a break gives it one.
        if (lineIsEmpty_) out_ += "<br>";
        out_ += "</p>\n";
        paragraphOpen_ = false;
    }

    PageOutput& page_;
    std::string& out_;
    const std::vector<std::u32string>& fontFaces_;
    const HtmlOptions* options_;
    CharacterFormat character_;
    ParagraphFormat announced_;
    TabStopLayout layout_{ParagraphFormat{}};
    std::string runCss_;
    CharacterFormat runFormat_;
    std::vector<RunStyle> runStyles_;
    size_t nextReplaced_ = 0;
    bool paragraphOpen_ = false;
    bool runOpen_ = false;
    bool lineIsEmpty_ = true;
    size_t line_ = 0;
    size_t lineStart_ = 0;
    size_t flushAt_ = kFlushBytes;  // the buffer's size at which flushWhenLarge tries again
    std::vector<LineTab> lineTabs_;
    size_t objectsSeen_ = 0;
};

// Whether a stream shows anything: a character other than white space, a field or an object.
class VisibleContent : public ContentSink {
public:
    void text(std::u32string_view characters) override {
        for (char32_t c : characters)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0xA0) found = true;
    }
    void token(const Token& token) override {
        if ((token.tag == TokenTag::kSpecial && token.form == TokenForm::kField) || token.tag == TokenTag::kObject)
            found = true;
    }
    bool found = false;
};

bool showsAnything(const StreamContent& stream) {
    VisibleContent visible;
    stream.replay(visible);
    return visible.found;
}

bool allowedInPage(char32_t c);

// A header or footer as the three margin boxes of a printed page: the text a line starts with
// goes to the left, centre or right box by its paragraph's alignment, the text after a centre
// tab to the centre box and after a right or decimal tab to the right one; the page-number
// field is the page counter. Each box takes the character format of its first text.
class MarginBoxes : public ContentSink {
public:
    MarginBoxes(const std::vector<std::u32string>& fontFaces, const std::string& date)
        : fontFaces_(fontFaces), date_(decodeUtf8Lossy(date.empty() ? "[date]" : date)) {}

    void text(std::u32string_view characters) override { add(characters); }

    void token(const Token& token) override {
        if (applyCharacterToken(character_, token)) return;
        if (applyParagraphToken(announced_, token)) return;
        switch (token.tag) {
            case TokenTag::kTab: tab(); break;
            case TokenTag::kLineBreak: endLine(false); break;
            case TokenTag::kParaEnd: endLine(true); break;
            case TokenTag::kPageBreak: endLine(true); break;
            case TokenTag::kSpecial:
                if (token.form != TokenForm::kField) break;
                if (fieldKind(token) == kFieldKindPageNumber) {
                    Box& box = current();
                    if (!box.content.empty()) box.content += ' ';
                    box.content += "counter(page)";
                    box.pendingText = false;
                } else {
                    add(date_);
                }
                break;
            case TokenTag::kObject: add(objectPlaceholder(token)); break;
            default: break;
        }
    }

    // The margin boxes' rules for one edge ("top" or "bottom").
    std::string rules(const char* edge) const {
        static const char* const kPlaces[] = {"left", "center", "right"};
        std::string css;
        for (size_t i = 0; i < 3; ++i) {
            const Box& box = boxes_[i];
            if (box.content.empty()) continue;
            // Appended piece by piece: GCC 12 takes a chain of temporaries here for overlapping
            // copies (a false -Wrestrict).
            ((((css += " @") += edge) += '-') += kPlaces[i]) += " { content: ";
            (css += box.content) += "; white-space: pre;";
            if (!box.css.empty()) ((css += ' ') += replaceAll(box.css, ";", "; ")) += ';';
            css += " }";
        }
        return css;
    }

private:
    struct Box {
        std::string content;  // CSS content: strings and counter(page)
        std::string css;      // the first text's character format
        bool pendingText = false;  // the content ends in an open string
        bool lineEnded = false;    // a line ended since the box last took text
    };

    static std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }

    Box& current() {
        if (!lineStarted_) {
            lineStarted_ = true;
            layout_ = TabStopLayout(announced_);
            box_ = announced_.alignment == 2 ? 1 : announced_.alignment == 1 ? 2 : 0;
        }
        Box& box = boxes_[box_];
        if (box.content.empty()) box.css = characterCss(character_, fontFaces_);
        if (box.lineEnded) {
            appendString(box, U"\n");
            box.lineEnded = false;
        }
        return box;
    }

    void add(std::u32string_view characters) { appendString(current(), characters); }

    // Adds characters to the box's last string, opening one when needed. Quotes, backslashes and
    // line ends are escaped, and so is every character that could close the style element.
    static void appendString(Box& box, std::u32string_view characters) {
        if (!box.pendingText) {
            box.content += box.content.empty() ? "\"" : " \"";
            box.pendingText = true;
        } else {
            box.content.pop_back();
        }
        for (char32_t c : characters) {
            if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\n' || c == '\r' || c == '\t' ||
                c == '\f') {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%X ", static_cast<unsigned>(c == '\r' || c == '\f' ? '\n' : c == '\t' ? ' ' : c));
                box.content += escape;
            } else {
                appendUtf8(box.content, allowedInPage(c) ? c : kReplacementCharacter);
            }
        }
        box.content += '"';
    }

    void tab() {
        Box& before = current();
        if (!layout_.hasStops()) {
            appendString(before, U" ");
            return;
        }
        using Alignment = TabStopLayout::Alignment;
        const Alignment alignment = layout_.place(tabsOnLine_++, line_ == 0).alignment;
        if (alignment == Alignment::kCenter) box_ = 1;
        else if (alignment != Alignment::kLeft) box_ = 2;
        else appendString(before, U" ");
    }

    void endLine(bool paragraphEnds) {
        if (lineStarted_)
            for (Box& box : boxes_)
                if (!box.content.empty()) box.lineEnded = true;
        lineStarted_ = false;
        tabsOnLine_ = 0;
        if (!paragraphEnds) {
            ++line_;
            return;
        }
        line_ = 0;
        announced_.tabStops.clear();
    }

    const std::vector<std::u32string>& fontFaces_;
    std::u32string date_;
    CharacterFormat character_;
    ParagraphFormat announced_;
    TabStopLayout layout_{ParagraphFormat{}};
    Box boxes_[3];
    size_t box_ = 0;
    bool lineStarted_ = false;
    size_t line_ = 0;
    size_t tabsOnLine_ = 0;
};

std::optional<PageGeometry> documentPage(const MainText& main) {
    if (!main.survey().pageLayout) return std::nullopt;
    return pageGeometry(*main.survey().pageLayout);
}

bool allowedInPage(char32_t c) {
    const bool whiteSpace = c == '\t' || c == '\n' || c == '\f' || c == '\r';
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return (whiteSpace || !control) && !isNoncharacter(c) && !isSurrogate(c) && c <= 0x10FFFF;
}

// Where the stretch of printable ASCII without a character that has a reference, starting at
// utf8[from], ends (at most a few bytes short of it: the bytes after are looked at one by one).
// Eight bytes at a time, most of a page's text.
size_t plainHtmlEnd(std::string_view utf8, size_t from) {
    return firstWordThatStops(utf8, from, [](uint64_t word) {
        const uint64_t outside = ((word - kEachByte * 0x20) & ~word) | word | (word + kEachByte);
        // " # & ' are 0x22, 0x23, 0x26, 0x27 and < > 0x3C, 0x3E: two tests find them all, with #,
        // which the table then lets pass.
        return (outside & kHighBitOfEachByte) != 0 || hasZeroByte((word & ~(kEachByte * 0x05)) ^ (kEachByte * 0x22)) ||
               hasZeroByte((word & ~(kEachByte * 0x02)) ^ (kEachByte * 0x3C));
    });
}

}  // namespace

void appendHtmlText(std::string& out, std::u32string_view text) {
    for (char32_t c : text) {
        if (const char* reference = markupReference(c)) out += reference;
        else appendUtf8(out, allowedInPage(c) ? c : kReplacementCharacter);
    }
}

void appendHtmlText(std::string& out, std::string_view utf8) {
    // Copied in spans between the characters that are escaped or replaced. The bytes of printable
    // ASCII that no reference stands for go over by a table, the others are looked at one by one.
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> plain{};
        for (unsigned c = 0x20; c < 0x7F; ++c) plain[c] = markupReference(c) == nullptr;
        return plain;
    }();
    size_t from = 0;
    for (size_t at = 0; at < utf8.size();) {
        at = plainHtmlEnd(utf8, at);
        if (at == utf8.size()) break;
        if (kPlain[static_cast<unsigned char>(utf8[at])]) {
            ++at;
            continue;
        }
        const size_t start = at;
        const char32_t c = nextCodePoint(utf8, at);
        const char* reference = markupReference(c);
        if (!reference && allowedInPage(c)) continue;
        out.append(utf8.data() + from, start - from);
        if (reference) out += reference;
        else appendUtf8(out, kReplacementCharacter);
        from = at;
    }
    out.append(utf8.data() + from, utf8.size() - from);
}

void writeHtml(std::ostream& stream, const DocumentContent& document, const HtmlOptions& options) {
    PageOutput page(stream);
    std::string& out = page.buffer();
    // An empty header or footer (white space at most) is not drawn at all.
    const StreamContent* header = document.header && showsAnything(*document.header) ? &*document.header : nullptr;
    const StreamContent* footer = document.footer && showsAnything(*document.footer) ? &*document.footer : nullptr;
    std::string marginBoxes;
    for (const auto& [part, edge] : {std::pair{header, "top"}, std::pair{footer, "bottom"}}) {
        if (!part) continue;
        MarginBoxes boxes(document.fontFaces, options.printedDate);
        part->replay(boxes);
        marginBoxes += boxes.rules(edge);
    }
    out +=
        "<!DOCTYPE html>\n"
        // The document does not say its language: "und" is the tag for one not determined.
        "<html lang=\"und\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    appendHtmlText(out, options.title.empty() ? U"Untitled document" : std::u32string_view(options.title));
    out += "</title>\n<style>\n" + styleSheet(documentPage(document.main), marginBoxes) + "</style>\n" +
           kPlacementScript + "</head>\n<body>\n";
    HtmlOptions noObjects;
    noObjects.printedDate = options.printedDate;
    const struct {
        const TokenSource* stream;
        const char* element;
        const HtmlOptions* objects;
    } sections[] = {
        {header, "header", &noObjects},
        {&document.main, "main", &options},
        {footer, "footer", &noObjects},
    };
    for (const auto& section : sections) {
        if (!section.stream) continue;
        out += std::string("<") + section.element + ">\n";
        StreamWriter(page, document.fontFaces, section.objects).write(*section.stream);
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

}  // namespace tarn::convert
