// SPDX-License-Identifier: MIT
// The pages of tarn html as a browser shows them: Debian's Chromium, headless, loads each page
// with a small script added that reads back what it laid out (the body's text, every text
// node's computed style, where the text after each tab landed), and the test compares that
// with what the token stream says. Skipped when Chromium is not installed
// (tools/install-deps browser installs it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tool/commands.h"
#include "host/document_session.h"
#include "convert/document_rendering.h"
#include "convert/font_families.h"
#include "convert/html_styles.h"
#include "convert/html_writer.h"
#include "host/text_decoding.h"
#include "tests/support/converter_test_support.h"
#include "testkit/expected_tokens.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {
namespace {

// The day the pages shown here give their date fields (tarn html --date).
constexpr char kShownDate[] = "2024-05-06";

namespace fs = std::filesystem;

// TARN_CHROMIUM names the browser to use (an empty or missing one skips the tests); otherwise
// Debian's, or the first chromium on the PATH.
std::optional<fs::path> findChromium() {
    std::vector<fs::path> candidates;
    if (const char* given = std::getenv("TARN_CHROMIUM")) {
        if (access(given, X_OK) == 0) return fs::path(given);
        return std::nullopt;
    }
    candidates.push_back("/usr/bin/chromium");
    if (const char* path = std::getenv("PATH")) {
        std::istringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');)
            for (const char* name : {"chromium", "chromium-browser"}) candidates.push_back(fs::path(folder) / name);
    }
    for (const fs::path& candidate : candidates)
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return std::nullopt;
}

// Runs once the page has loaded (its own script has placed the tabs by then) and leaves its findings in a script element of its own, which
// --dump-dom prints as it is: one finding per line, fields parted by tabs, text escaped so that
// no tab, line end or '<' is in it.
const char kProbeScript[] = R"(<script>
window.addEventListener('load', () => {
  const esc = s => s.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\t/g, '\\t').replace(/</g, '\\x3c');
  const lines = ['text\t' + esc(document.body.innerText)];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (element.closest('script') || !node.data.trim()) continue;
    const s = getComputedStyle(element);
    const lines_ = [];
    for (let e = element; e && e !== document.body; e = e.parentElement) {
      const line = getComputedStyle(e).textDecorationLine;
      if (line !== 'none') lines_.push(line);
    }
    const decoration = lines_.join(' ');
    lines.push(['run', Number(s.fontWeight) >= 700 ? 1 : 0, s.fontStyle === 'italic' ? 1 : 0,
                decoration.includes('underline') ? 1 : 0, decoration.includes('line-through') ? 1 : 0,
                s.color, parseFloat(s.fontSize).toFixed(2), s.fontFamily.replace(/["']/g, ''), esc(node.data)].join('\t'));
  }
  for (const p of document.querySelectorAll('p')) {
    const s = getComputedStyle(p);
    lines.push(['para', s.textAlign, s.marginLeft, s.textIndent, s.marginTop, esc(p.textContent)].join('\t'));
    const box = p.getBoundingClientRect();
    for (const t of p.querySelectorAll('.tab-stop')) {
      const r = t.getBoundingClientRect();
      lines.push(['tab', (r.left - box.left).toFixed(1), (r.right - box.left).toFixed(1), esc(t.textContent)].join('\t'));
    }
  }
  // Each tab line: its stops and origin as the page gives them, then each cell's text box
  // (left, right, and where its first '.' starts, or its right edge without one), in pixels
  // from the line's left edge, and whether a tab comes before it.
  for (const line of document.querySelectorAll('.tab-line')) {
    const box = line.getBoundingClientRect();
    const cells = [];
    for (const cell of line.children) {
      const text = cell.querySelector('.tab-text');
      let left = cell.getBoundingClientRect().right, right = left, point = left;
      if (text) {
        const r = text.getBoundingClientRect();
        left = r.left; right = r.right; point = r.right;
        const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.data.indexOf('.');
          if (at === -1) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + 1);
          point = range.getBoundingClientRect().left;
          break;
        }
      }
      cells.push([cell.querySelector('.tab-lead') ? 1 : 0, (left - box.left).toFixed(2), (right - box.left).toFixed(2),
                  (point - box.left).toFixed(2)].join(':'));
    }
    lines.push(['line', line.dataset.stops || '', line.dataset.origin || '0', cells.join(' '), esc(line.textContent)].join('\t'));
  }
  // The page's width against the window's, and how far right anything reaches.
  let reach = 0;
  for (const e of document.body.querySelectorAll('*')) reach = Math.max(reach, e.getBoundingClientRect().right);
  lines.push(['window', document.documentElement.clientWidth, document.documentElement.scrollWidth, reach.toFixed(1)].join('\t'));
  // Each run's width beside the same text in each Liberation face at its size.
  for (const run of document.querySelectorAll('span.measure')) {
    const widths = [run.getBoundingClientRect().width];
    for (const face of ['Liberation Serif', 'Liberation Sans', 'Liberation Mono']) {
      const twin = document.createElement('span');
      twin.textContent = run.textContent;
      const style = getComputedStyle(run);
      twin.style.fontSize = style.fontSize;
      twin.style.fontWeight = style.fontWeight;
      twin.style.fontStyle = style.fontStyle;
      twin.style.fontFamily = '"' + face + '"';
      twin.style.display = 'inline-block';
      twin.style.whiteSpace = 'pre';
      run.parentElement.appendChild(twin);
      widths.push(twin.getBoundingClientRect().width);
      twin.remove();
    }
    lines.push(['font', esc(run.textContent), ...widths.map((w) => w.toFixed(3))].join('\t'));
  }
  for (const image of document.querySelectorAll('img')) {
    lines.push(['image', image.complete ? 1 : 0, image.naturalWidth, image.naturalHeight, image.src.slice(0, 30)].join('\t'));
  }
  for (const link of document.querySelectorAll('a')) lines.push(['link', link.getAttribute('download') || '', link.href.slice(0, 40)].join('\t'));
  const out = document.createElement('script');
  out.type = 'text/plain';
  out.id = 'probe';
  out.textContent = lines.join('\n');
  document.head.appendChild(out);
});
</script>
)";

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n') out += '\n';
        else if (next == 't') out += '\t';
        else if (next == 'x' && text.compare(i + 1, 2, "3c") == 0) out += '<', i += 2;
        else out += next;
    }
    return out;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(unescape(field));
    return fields;
}

struct BrowserView {
    std::string text;                                  // document.body.innerText
    std::vector<std::vector<std::string>> runs;        // bold, italic, underline, strike, colour, px, family, text
    std::vector<std::vector<std::string>> paragraphs;  // align, margin-left, text-indent, margin-top, text
    std::vector<std::vector<std::string>> tabs;        // left, right (px from the paragraph), text
    std::vector<std::vector<std::string>> lines;       // stops, origin, cells, text
    std::vector<std::string> window;                   // client width, scroll width, reach
    std::vector<std::vector<std::string>> fonts;       // text, its width, in Liberation Serif, Sans, Mono
    std::vector<std::vector<std::string>> images;      // complete, natural width and height, source
    std::vector<std::vector<std::string>> links;       // download name, address
};

// The headless browser's command line up to its last argument: a fresh profile and nothing
// that reaches the network; the sandbox cannot run as root.
std::string chromiumCommand(const fs::path& chromium, const fs::path& scratch) {
    return (fs::exists("/usr/bin/timeout") ? "/usr/bin/timeout 120 '" : "'") + chromium.string() +
           "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
           " --disable-component-update --disable-sync --user-data-dir='" +
           (scratch / "profile").string() + "'" + (geteuid() == 0 ? " --no-sandbox" : "");
}

// Loads the page in Chromium (in a window windowWidth pixels wide); false and *problem when the
// browser did not give the findings.
bool showInBrowser(const fs::path& chromium, const std::string& page, BrowserView* view, std::string* problem,
                   int windowWidth = 1000) {
    const TemporaryDirectory scratch;
    std::string probed = page;
    const size_t bodyEnd = probed.rfind("</body>");
    if (bodyEnd == std::string::npos) {
        *problem = "the page has no </body>";
        return false;
    }
    probed.insert(bodyEnd, kProbeScript);
    writeWholeFile(scratch / "page.html", probed);
    std::string command = chromiumCommand(chromium, scratch.path()) + " --window-size=" + std::to_string(windowWidth) +
                          ",800 --dump-dom 'file://" + (scratch / "page.html").string() + "' >'" +
                          (scratch / "dom.html").string() + "' 2>'" + (scratch / "log").string() + "'";
    const int status = std::system(command.c_str());
    const std::string dom = fs::exists(scratch / "dom.html") ? readWholeFile(scratch / "dom.html") : "";
    const std::string open = "<script type=\"text/plain\" id=\"probe\">";
    const size_t start = dom.find(open);
    const size_t end = start == std::string::npos ? start : dom.find("</script>", start);
    if (status != 0 || end == std::string::npos) {
        *problem = "Chromium exited with " + std::to_string(status) + " and no findings; its log:\n" +
                   (fs::exists(scratch / "log") ? readWholeFile(scratch / "log") : "");
        return false;
    }
    std::istringstream lines(dom.substr(start + open.size(), end - start - open.size()));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty()) continue;
        const std::string kind = fields.front();
        fields.erase(fields.begin());
        if (kind == "text" && !fields.empty()) view->text = fields.front();
        else if (kind == "run") view->runs.push_back(fields);
        else if (kind == "para") view->paragraphs.push_back(fields);
        else if (kind == "tab") view->tabs.push_back(fields);
        else if (kind == "line") view->lines.push_back(fields);
        else if (kind == "window") view->window = fields;
        else if (kind == "font") view->fonts.push_back(fields);
        else if (kind == "image") view->images.push_back(fields);
        else if (kind == "link") view->links.push_back(fields);
    }
    return true;
}

// The formatting of one character in the words the browser reports it in.
std::string styleWords(bool bold, bool italic, bool underline, bool strike, const std::string& color,
                       const std::string& px, const std::string& family) {
    return std::string(bold ? "bold " : "") + (italic ? "italic " : "") + (underline ? "underline " : "") +
           (strike ? "strike " : "") + color + " " + px + "px " + family;
}

// Consecutive characters of one style as "style: characters", white space left out (a browser
// lays it out in ways of its own).
void appendStyled(std::vector<std::string>& runs, std::string& lastStyle, const std::string& style,
                  std::u32string_view text) {
    std::string characters;
    for (char32_t c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') host::appendUtf8(characters, c);
    if (characters.empty()) return;
    if (runs.empty() || style != lastStyle) runs.push_back(style + ": ");
    runs.back() += characters;
    lastStyle = style;
}

std::string pixels(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", points * 4 / 3);
    return text;
}

// What the token streams say each character looks like: every stream starts from the page's
// defaults (12 points, black, serif) and changes with each formatting token.
class StyledCharacters : public convert::ContentSink {
public:
    StyledCharacters(const std::vector<std::u32string>& fontFaces, std::vector<std::string>& runs, std::string& lastStyle)
        : fontFaces_(fontFaces), runs_(runs), lastStyle_(lastStyle) {}

    void text(std::u32string_view characters) override { add(characters); }

    void token(const host::Token& token) override {
        switch (token.tag) {
            case host::TokenTag::kCharAttr: {
                const bool on = token.numbers[0] & host::kCharAttrOn;
                const uint32_t bit = token.numbers[0] & 0xF;
                (bit == 1 ? bold_ : bit == 2 ? italic_ : bit == 8 ? underline_ : strike_) = on;
                break;
            }
            case host::TokenTag::kColor:
                color_ = token.form == host::TokenForm::kColorSet ? token.numbers[1] & 0xFFFFFF : 0;
                break;
            case host::TokenTag::kFont:
                points_ = token.numbers[1] ? token.numbers[1] : 12;
                face_ = U"serif";
                if (token.numbers[0] < fontFaces_.size()) {
                    // The face, then its metric-compatible face and family, as the browser
                    // reports the list (without quotes).
                    const std::u32string& face = fontFaces_[token.numbers[0]];
                    std::string fallback = convert::fallbackFontsOf(convert::genericFamilyOf(face));
                    fallback.erase(std::remove(fallback.begin(), fallback.end(), '"'), fallback.end());
                    face_ = face + U", " + host::decodeUtf8Lossy(fallback);
                }
                break;
            case host::TokenTag::kSpecial:
                if (token.form == host::TokenForm::kField) add(convert::fieldText(token, kShownDate));
                break;
            case host::TokenTag::kObject: add(convert::objectPlaceholder(token)); break;
            default: break;
        }
    }

private:
    void add(std::u32string_view characters) {
        const std::string rgb = "rgb(" + std::to_string(color_ & 0xFF) + ", " + std::to_string(color_ >> 8 & 0xFF) +
                                ", " + std::to_string(color_ >> 16) + ")";
        appendStyled(runs_, lastStyle_,
                     styleWords(bold_, italic_, underline_, strike_, rgb, pixels(points_), host::toUtf8(face_)),
                     characters);
    }

    const std::vector<std::u32string>& fontFaces_;
    std::vector<std::string>& runs_;
    std::string& lastStyle_;
    bool bold_ = false, italic_ = false, underline_ = false, strike_ = false;
    uint32_t color_ = 0, points_ = 12;
    std::u32string face_ = U"serif";
};

std::vector<std::string> styledCharactersOfTokens(const convert::DocumentContent& content) {
    std::vector<std::string> runs;
    std::string lastStyle;
    for (const std::optional<convert::StreamContent>* part :
         {&content.header, static_cast<const std::optional<convert::StreamContent>*>(nullptr), &content.footer}) {
        const convert::TokenSource* stream =
            part ? (*part ? static_cast<const convert::TokenSource*>(&**part) : nullptr) : &content.main;
        if (!stream) continue;
        StyledCharacters styled(content.fontFaces, runs, lastStyle);
        stream->replay(styled);
    }
    return runs;
}

std::vector<std::string> styledCharactersOfBrowser(const BrowserView& view) {
    std::vector<std::string> runs;
    std::string lastStyle;
    for (const std::vector<std::string>& run : view.runs) {
        if (run.size() != 8) return {"a run finding without its eight fields"};
        const std::string style =
            styleWords(run[0] == "1", run[1] == "1", run[2] == "1", run[3] == "1", run[4], run[5], run[6]);
        appendStyled(runs, lastStyle, style, host::decodeUtf8Lossy(run[7]));
    }
    return runs;
}

class HtmlBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        chromium_ = findChromium();
        if (!chromium_) GTEST_SKIP() << "Chromium is not installed (tools/install-deps browser installs it)";
    }

    // The page of a document, shown; the document's content and its text for comparison.
    void show(const std::string& path, BrowserView* view, convert::DocumentContent* content, std::string* text) {
        // A date field shows the --date on the page, its placeholder in the text.
        const CommandResult page = runCommand(&tool::runHtmlCommand, {"--date", kShownDate, path});
        ASSERT_EQ(page.code, 0) << page.err;
        const CommandResult plain = runCommand(&tool::runTextCommand, {"--header", "--footer", path});
        ASSERT_EQ(plain.code, 0) << plain.err;
        *text = plain.out;
        for (size_t at = text->find("[date]"); at != std::string::npos; at = text->find("[date]", at))
            text->replace(at, 6, kShownDate);
        host::DocumentSession session;
        host::Failure failure;
        ASSERT_TRUE(session.convert(path, &failure)) << host::failureText(failure);
        ASSERT_TRUE(convert::readDocumentContent(session.conversion(), session.host().fonts(), content, &failure))
            << host::failureText(failure);
        std::string problem;
        ASSERT_TRUE(showInBrowser(*chromium_, page.out, view, &problem)) << problem;
    }

    // The page's text is the document's, and each character looks as the tokens say; *view
    // keeps the findings for further checks.
    void expectTheDocumentsTextAndFormatting(const std::string& path, BrowserView* view) {
        convert::DocumentContent content;
        std::string text;
        ASSERT_NO_FATAL_FAILURE(show(path, view, &content, &text));
        EXPECT_EQ(collapseWhiteSpace(view->text), collapseWhiteSpace(text));
        EXPECT_EQ(styledCharactersOfBrowser(*view), styledCharactersOfTokens(content));
    }

    std::optional<fs::path> chromium_;
};

TEST_F(HtmlBrowserTest, TheSampleDocument) {
    const std::string sample = std::string(TARN_SOURCE_DIR) + "/samples/sample.wps";
    BrowserView view;
    ASSERT_NO_FATAL_FAILURE(expectTheDocumentsTextAndFormatting(sample, &view));
    // The sample has a bold title and a coloured word: the comparison above covered them.
    const std::vector<std::string> styled = styledCharactersOfBrowser(view);
    EXPECT_TRUE(std::any_of(styled.begin(), styled.end(), [](const std::string& run) { return run.rfind("bold ", 0) == 0; }))
        << "no bold run in the sample";
    EXPECT_TRUE(std::any_of(styled.begin(), styled.end(),
                            [](const std::string& run) { return run.find("rgb(0, 0, 0)") == std::string::npos; }))
        << "no coloured run in the sample";
}

TEST_F(HtmlBrowserTest, EveryKindOfFormattingWhereTheDocumentPutsIt) {
    const TemporaryFile file = formattedDocument().writeCompoundFile();
    BrowserView view;
    ASSERT_NO_FATAL_FAILURE(expectTheDocumentsTextAndFormatting(file.path(), &view));
    // The words the document formats, stated outright as well.
    const std::vector<std::string> styled = styledCharactersOfBrowser(view);
    for (const char* run : {"bold rgb(0, 0, 0) 16.00px Times New Roman, Liberation Serif, serif: bold",
                            "rgb(255, 0, 0) 16.00px Times New Roman, Liberation Serif, serif: red",
                            "italic rgb(0, 0, 0) 16.00px Times New Roman, Liberation Serif, serif: italic",
                            "underline rgb(0, 0, 0) 16.00px Times New Roman, Liberation Serif, serif: under",
                            "strike rgb(0, 0, 0) 16.00px Times New Roman, Liberation Serif, serif: strike",
                            "rgb(0, 0, 0) 24.00px Arial, Liberation Sans, sans-serif: Centredtitle"})
        EXPECT_NE(std::find(styled.begin(), styled.end(), run), styled.end()) << run;
    // Paragraphs: align, margin-left, text-indent, margin-top, text.
    const std::vector<std::vector<std::string>> paragraphs = {
        {"start", "0px", "0px", "0px", "Plain bold red italic under strike"},
        {"center", "0px", "0px", "0px", "Centred title"},
        {"start", "0px", "0px", "0px", "L\tC\tR"},
        {"start", "96px", "24px", "16px", "Indented, page [page]."},
    };
    EXPECT_EQ(view.paragraphs, paragraphs);
    // The centred stop at 3 inches (288 pixels) and the right one at 6 (576).
    ASSERT_EQ(view.tabs.size(), 2u);
    EXPECT_EQ(view.tabs[0][2], "C");
    EXPECT_NEAR((std::stod(view.tabs[0][0]) + std::stod(view.tabs[0][1])) / 2, 288, 1.5);
    EXPECT_EQ(view.tabs[1][2], "R");
    EXPECT_NEAR(std::stod(view.tabs[1][1]), 576, 1.5);
}

TEST_F(HtmlBrowserTest, TheHeaderAndFooterOfADocumentWorksWrote) {
    const fs::path file = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / "fe06-header-footer.wps";
    if (!fs::exists(file)) GTEST_SKIP() << "fixture not present: " << file;
    BrowserView view;
    expectTheDocumentsTextAndFormatting(file.string(), &view);
}

// A tab line as the browser laid it out: the stops the page gave it, and each cell's text.
struct LaidOutCell {
    bool afterTab;
    double left, right, point;  // pixels from the line's left edge
};
struct LaidOutLine {
    std::vector<std::pair<char, double>> stops;  // kind (l, r, c, d) and pixels from the line start
    double origin;                               // pixels from the margin to the line start
    std::vector<LaidOutCell> cells;
    std::string text;
};

LaidOutLine laidOut(const std::vector<std::string>& finding) {
    LaidOutLine line;
    std::istringstream stops(finding.at(0));
    for (std::string stop; stops >> stop;) line.stops.push_back({stop[0], std::stod(stop.substr(1)) * 4 / 3});
    line.origin = std::stod(finding.at(1)) * 4 / 3;
    std::istringstream cells(finding.at(2));
    for (std::string cell; cells >> cell;) {
        LaidOutCell c{};
        char lead = '0';
        std::sscanf(cell.c_str(), "%c:%lf:%lf:%lf", &lead, &c.left, &c.right, &c.point);
        c.afterTab = lead == '1';
        line.cells.push_back(c);
    }
    line.text = finding.at(3);
    return line;
}

// What a word processor does with each tab of a line, checked against where the browser put
// the text: the texts keep their order and never overlap, and the text after a tab goes to the
// first stop right of where the text before it ends (past the last stop, the next default stop
// every half inch from the margin): starting there (left), ending there (right), centred on it
// (centre) or with its decimal point on it (decimal), unless the text before ends too late for
// that, when it starts right where the text before ends.
void expectWordProcessorTabs(const LaidOutLine& line) {
    SCOPED_TRACE("line: " + line.text);
    constexpr double kSlack = 0.75;  // a browser rounds to fractions of a pixel
    constexpr double kDefaultSpacing = 48;
    double x = 0;
    for (size_t i = 0; i < line.cells.size(); ++i) {
        const LaidOutCell& cell = line.cells[i];
        SCOPED_TRACE("cell " + std::to_string(i));
        EXPECT_GE(cell.left, x - kSlack) << "overlaps the text before it";
        if (cell.afterTab) {
            std::pair<char, double> stop{'l', 0};
            const auto found = std::find_if(line.stops.begin(), line.stops.end(),
                                            [&](const auto& s) { return s.second > x + kSlack; });
            if (found != line.stops.end()) {
                stop = *found;
            } else {
                const double from = std::max(x, line.stops.empty() ? 0.0 : line.stops.back().second) + line.origin;
                stop.second = (std::floor(from / kDefaultSpacing + 1e-3) + 1) * kDefaultSpacing - line.origin;
            }
            const double width = cell.right - cell.left;
            const double before = stop.first == 'r'   ? width
                                  : stop.first == 'c' ? width / 2
                                  : stop.first == 'd' ? cell.point - cell.left
                                                      : 0;
            EXPECT_NEAR(cell.left, std::max(x, stop.second - before), kSlack)
                << "after a tab to the " << stop.first << " stop at " << stop.second << ", the text before ending at " << x;
        }
        x = std::max(x, cell.right);
    }
}

// Paragraphs of each stop type with two stops, at 2 and 4 inches, and lines whose text before a
// tab ends short of its stop and past it, and whose text after a tab fits before its stop and
// does not.
DocumentBuilder tabStopDocument() {
    std::string text;
    std::vector<std::pair<uint32_t, std::string>> paragraphs;
    // The document's type codes: 0 left, 1 centre, 2 right, 3 decimal; bits 3-5 a leader.
    for (const uint8_t type : {0, 1, 2, 3}) {
        // The last stop added gives the paragraph's leader: '.', '-', '_' and '=' in turn.
        const uint8_t leader = static_cast<uint8_t>((type + 1) << 3);
        paragraphs.push_back({static_cast<uint32_t>(text.size()), para::tabs({}, {{2880, type}, {5760, type | leader}})});
        for (const char* line : {"ab\t12.5\t3.25", "a text that runs past two inches\t1234.75\tx",
                                 "ab\ta long text after the tab, longer than its room\t9.5",
                                 "a text that runs past both stops of the paragraph, to four inches and more\t7.5\tlast"})
            text += std::string(line) + "\x0B";
        text += "\r\n";
    }
    // A centred paragraph with a centre stop: the text after it still comes after the text before.
    paragraphs.push_back({static_cast<uint32_t>(text.size()), para::alignment(1) + para::tabs({}, {{4320, 1}})});
    text += "centred and quite long text before\tcentre\r\n";
    DocumentBuilder document(Variant::FE04);
    document.text(text).font(0, "Times New Roman").charRun(0, CharProps{.font = 0});
    for (const auto& [offset, entries] : paragraphs) document.paraRun(offset, entries);
    return document;
}

TEST_F(HtmlBrowserTest, TabsNeverOverlapAndGoWhereAWordProcessorPutsThem) {
    const TemporaryFile built = tabStopDocument().writeCompoundFile();
    std::vector<std::string> documents = {built.path(), std::string(TARN_SOURCE_DIR) + "/samples/sample.wps"};
    for (const char* fixture : {"fe06-header-footer.wps", "chunk-wks.wps"}) {
        const fs::path file = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / fixture;
        if (fs::exists(file)) documents.push_back(file.string());
    }
    for (const std::string& path : documents) {
        SCOPED_TRACE(path);
        const CommandResult page = runCommand(&tool::runHtmlCommand, {path});
        ASSERT_EQ(page.code, 0) << page.err;
        BrowserView view;
        std::string problem;
        ASSERT_TRUE(showInBrowser(*chromium_, page.out, &view, &problem)) << problem;
        for (const std::vector<std::string>& finding : view.lines) expectWordProcessorTabs(laidOut(finding));
        // Without the page's script the cells keep to their stops as CSS can: still no text over
        // another, in reading order.
        std::string withoutScript = page.out;
        const size_t script = withoutScript.find("<script>");
        ASSERT_NE(script, std::string::npos);
        withoutScript.replace(script, 8, "<script type=\"text/plain\">");
        BrowserView fallback;
        ASSERT_TRUE(showInBrowser(*chromium_, withoutScript, &fallback, &problem)) << problem;
        EXPECT_EQ(fallback.lines.size(), view.lines.size());
        for (const std::vector<std::string>& finding : fallback.lines) {
            const LaidOutLine line = laidOut(finding);
            SCOPED_TRACE("without the script: " + line.text);
            for (size_t i = 1; i < line.cells.size(); ++i)
                EXPECT_GE(line.cells[i].left, line.cells[i - 1].right - 0.75) << "cell " << i;
        }
        if (path == built.path()) {
            // Every line of the built document has its tabs (a line break parts them).
            EXPECT_EQ(view.lines.size(), 17u);
            for (const char* leader : {"leader-dot", "leader-dash", "leader-line", "leader-double"})
                EXPECT_NE(page.out.find(leader), std::string::npos) << leader;
            // The lines that fit put each text right at its stop: 2 and 4 inches are 192 and 384
            // pixels; the right stop's text ends there, the centre's is centred there.
            ASSERT_GE(view.lines.size(), 9u);
            const LaidOutLine left = laidOut(view.lines[0]), right = laidOut(view.lines[8]);
            EXPECT_NEAR(left.cells[1].left, 192, 0.75);
            EXPECT_NEAR(left.cells[2].left, 384, 0.75);
            EXPECT_NEAR(right.cells[1].right, 192, 0.75);
            EXPECT_NEAR(right.cells[2].right, 384, 0.75);
        }
    }
}

// The face a run names, or the Liberation face of its metrics, is what the browser draws it
// in: the run is exactly as wide as the same text in that face, and not as in the other two.
TEST_F(HtmlBrowserTest, RunsAreDrawnInTheirFaceOrItsMetricCompatibleFace) {
    FILE* list = popen("fc-list : family 2>/dev/null", "r");
    std::string families;
    if (list) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, list)) > 0;) families.append(buffer, n);
        pclose(list);
    }
    for (const char* face : {"Liberation Serif", "Liberation Sans", "Liberation Mono"})
        if (families.find(face) == std::string::npos)
            GTEST_SKIP() << face << " is not installed (tools/install-deps browser installs fonts-liberation)";
    const std::vector<std::string> faces = {"Times New Roman", "Arial", "Courier New", "Georgia", "Verdana",
                                            "Lucida Console", "A Face Nobody Has"};
    ExpectedTokens tokens;
    for (uint32_t i = 0; i < faces.size(); ++i) tokens.font(i, 12).text("Hamburgefonstiv quickly " + faces[i]).paraEnd();
    std::string page = convert::renderHtml(contentFromTokens(tokens.bytes(), faces), {});
    // The probe measures the runs it finds by this class.
    for (size_t at = page.find("<span style=\"font-family"); at != std::string::npos;
         at = page.find("<span style=\"font-family", at + 1))
        page.insert(at + 5, " class=\"measure\"");
    BrowserView view;
    std::string problem;
    ASSERT_TRUE(showInBrowser(*chromium_, page, &view, &problem)) << problem;
    ASSERT_EQ(view.fonts.size(), faces.size());
    // Serif, sans, mono, serif, sans, mono, serif (unknown).
    const size_t expectedFace[] = {1, 2, 3, 1, 2, 3, 1};
    for (size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(faces[i]);
        const std::vector<std::string>& font = view.fonts[i];
        ASSERT_EQ(font.size(), 5u);
        for (size_t face = 2; face <= 4; ++face) {
            if (face == expectedFace[i] + 1) EXPECT_EQ(font[1], font[face]) << "not drawn in the expected face";
            else EXPECT_NE(font[1], font[face]) << "as wide as another face: the check tells nothing";
        }
    }
}

// A printed page: what pdftotext -layout reads from each page Chromium prints.
std::vector<std::string> printedPages(const fs::path& chromium, const std::string& page, std::string* size,
                                      std::string* problem, int windowWidth = 1000) {
    const TemporaryDirectory scratch;
    writeWholeFile(scratch / "page.html", page);
    const std::string pdf = (scratch / "page.pdf").string();
    const std::string print = chromiumCommand(chromium, scratch.path()) + " --window-size=" +
                              std::to_string(windowWidth) + ",800 --no-pdf-header-footer --print-to-pdf='" +
                              pdf + "' 'file://" + (scratch / "page.html").string() + "' >/dev/null 2>&1";
    if (std::system(print.c_str()) != 0 || !fs::exists(pdf)) {
        *problem = "Chromium printed nothing";
        return {};
    }
    const std::string text = (scratch / "page.txt").string();
    const std::string read = "pdftotext -layout '" + pdf + "' '" + text + "' && pdfinfo '" + pdf + "' > '" +
                             (scratch / "info").string() + "'";
    if (std::system(read.c_str()) != 0) {
        *problem = "pdftotext could not read the PDF";
        return {};
    }
    std::istringstream info(readWholeFile(scratch / "info"));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Page size:", 0) == 0) *size = collapseWhiteSpace(line.substr(10));
    std::vector<std::string> pages;
    std::istringstream all(readWholeFile(text));
    for (std::string sheet; std::getline(all, sheet, '\f');) pages.push_back(sheet);
    if (!pages.empty() && collapseWhiteSpace(pages.back()).empty()) pages.pop_back();
    return pages;
}

bool havePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") == 0; }

// A document of three pages (two page breaks) on A5 with 1-inch margins, a header with the
// page number after a centre tab and a footer with the date after a right tab.
convert::DocumentContent threePageDocument() {
    const std::vector<uint8_t> main = ExpectedTokens()
                                          .pageLayout({8391, 11906, 1440, 1440, 1440, 1440})
                                          .text("First page text.").paraEnd().pageBreak()
                                          .text("Second page text.").paraEnd().pageBreak()
                                          .text("Third page text.").paraEnd()
                                          .bytes();
    const std::vector<uint8_t> header =
        ExpectedTokens().tabStops({{2, 3000}, {1, 6000}}).text("Field notes").tab().text("Page ").pageNumberField().paraEnd().bytes();
    const std::vector<uint8_t> footer =
        ExpectedTokens().tabStops({{1, 6000}}).text("Printed").tab().dateField().paraEnd().bytes();
    return contentFromTokens(main, {}, &header, &footer);
}

TEST_F(HtmlBrowserTest, EveryPrintedPageHasTheHeaderTheFooterAndItsNumber) {
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed (tools/install-deps browser installs poppler-utils)";
    convert::HtmlOptions options;
    options.printedDate = "2026-12-24";
    std::string size, problem;
    const std::vector<std::string> pages = printedPages(*chromium_, convert::renderHtml(threePageDocument(), options), &size, &problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(pages.size(), 3u) << "the page breaks make three pages";
    const char* const bodies[] = {"First page text.", "Second page text.", "Third page text."};
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string text = collapseWhiteSpace(pages[i]);
        EXPECT_NE(text.find("Field notes Page " + std::to_string(i + 1)), std::string::npos) << pages[i];
        EXPECT_NE(text.find("Printed 2026-12-24"), std::string::npos) << pages[i];
        EXPECT_NE(text.find(bodies[i]), std::string::npos) << pages[i];
        for (size_t j = 0; j < 3; ++j)
            if (j != i) { EXPECT_EQ(text.find(bodies[j]), std::string::npos) << pages[i]; }
        // The header above the text, the footer below it, and nothing of either on screen.
        EXPECT_LT(text.find("Field notes"), text.find(bodies[i]));
        EXPECT_GT(text.find("Printed"), text.find(bodies[i]));
        EXPECT_EQ(text.find("[page]"), std::string::npos);
    }
    // A5: 8391 by 11906 twips, 419.55 by 595.3 points, which Chromium rounds to its pixels.
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &width, &height), 2) << size;
    EXPECT_NEAR(width, 419.55, 1);
    EXPECT_NEAR(height, 595.3, 1);
}

TEST_F(HtmlBrowserTest, TheSamplePrintsOnItsPagesAndAnEmptyHeaderIsNotDrawn) {
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed (tools/install-deps browser installs poppler-utils)";
    std::string size, problem;
    const CommandResult sample = runCommand(&tool::runHtmlCommand, {std::string(TARN_SOURCE_DIR) + "/samples/sample.wps"});
    ASSERT_EQ(sample.code, 0) << sample.err;
    const std::vector<std::string> pages = printedPages(*chromium_, sample.out, &size, &problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find("A second page, after a page break."), std::string::npos);
    EXPECT_EQ(size, "612 x 792 pts (letter)");
    // A window too narrow for the table scales the page on screen, never on paper.
    std::string narrowSize;
    EXPECT_EQ(printedPages(*chromium_, sample.out, &narrowSize, &problem, 400), pages);
    EXPECT_EQ(narrowSize, size);
    // A document whose header and footer hold white space only has neither on screen nor printed.
    const std::vector<uint8_t> main = ExpectedTokens().text("Body").paraEnd().bytes();
    const std::vector<uint8_t> blank = ExpectedTokens().text("  ").tab().paraEnd().paraEnd().bytes();
    const std::string page = convert::renderHtml(contentFromTokens(main, {}, &blank, &blank), {});
    EXPECT_EQ(page.find("<header>"), std::string::npos);
    EXPECT_EQ(page.find("<footer>"), std::string::npos);
    EXPECT_EQ(page.find("@top-"), std::string::npos);
    EXPECT_EQ(page.find("@bottom-"), std::string::npos);
}

// On a window narrower than the page, the page is scaled so that a table of tabs shows whole;
// printed, it keeps its size.
TEST_F(HtmlBrowserTest, ANarrowWindowShowsTheWholeTabbedLine) {
    const std::string sample = std::string(TARN_SOURCE_DIR) + "/samples/sample.wps";
    const CommandResult page = runCommand(&tool::runHtmlCommand, {sample});
    ASSERT_EQ(page.code, 0) << page.err;
    BrowserView view;
    std::string problem;
    ASSERT_TRUE(showInBrowser(*chromium_, page.out, &view, &problem, 400)) << problem;
    ASSERT_EQ(view.window.size(), 3u);
    EXPECT_EQ(view.window[0], view.window[1]) << "the page scrolls sideways";
    EXPECT_LE(std::stod(view.window[2]), std::stod(view.window[0])) << "something reaches past the window";
    for (const std::vector<std::string>& finding : view.lines) expectWordProcessorTabs(laidOut(finding));
}

// A small picture: a 2 by 1 bitmap, 24 bits a pixel.
std::string bitmapBytes() {
    std::string bmp = "BM";
    const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i) & 0xFF); };
    const auto u16 = [&](uint16_t v) { bmp += static_cast<char>(v & 0xFF); bmp += static_cast<char>(v >> 8); };
    u32(14 + 40 + 8); u32(0); u32(14 + 40);
    u32(40); u32(2); u32(1); u16(1); u16(24); u32(0); u32(8); u32(2835); u32(2835); u32(0); u32(0);
    bmp += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    return bmp;
}

TEST_F(HtmlBrowserTest, PicturesShowAndOtherObjectsComeAlongWhenEmbedded) {
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, bitmapBytes()).inStream(1, 30, 40, "not a picture");
    DocumentBuilder document(Variant::FE04);
    document.text("A picture\x07 and a file\x07.\r\n");
    objects.placeInto(document, 16384);
    const TemporaryFile file = document.writeCompoundFile();
    const CommandResult page = runCommand(&tool::runHtmlCommand, {"--embed-objects", file.path()});
    ASSERT_EQ(page.code, 0) << page.err;
    BrowserView view;
    std::string problem;
    ASSERT_TRUE(showInBrowser(*chromium_, page.out, &view, &problem)) << problem;
    ASSERT_EQ(view.images.size(), 1u) << page.out;
    EXPECT_EQ(view.images[0], (std::vector<std::string>{"1", "2", "1", "data:image/bmp;base64,Qk0+AAAA"}));
    ASSERT_EQ(view.links.size(), 1u);
    EXPECT_EQ(view.links[0], (std::vector<std::string>{"object-1.bin", "data:application/octet-stream;base64,bm9"}));

    // Linked instead: the picture shows from its file, whatever the file's name says.
    const TemporaryDirectory scratch;
    const CommandResult linked = runCommand(&tool::runHtmlCommand, {"--objects", (scratch / "objects").string(), file.path()});
    ASSERT_EQ(linked.code, 0) << linked.err;
    view = {};
    ASSERT_TRUE(showInBrowser(*chromium_, linked.out, &view, &problem)) << problem;
    ASSERT_EQ(view.images.size(), 1u) << linked.out;
    EXPECT_EQ(view.images[0][0], "1") << linked.out;
    EXPECT_EQ(view.images[0][1], "2");
    EXPECT_EQ(view.links.size(), 1u);
}

}  // namespace
}  // namespace tarn::testing
