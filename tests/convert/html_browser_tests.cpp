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
#include "convert/html_styles.h"
#include "host/text_decoding.h"
#include "tests/support/converter_test_support.h"

namespace tarn::testing {
namespace {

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

// Runs after the page has loaded and leaves its findings in a script element of its own, which
// --dump-dom prints as it is: one finding per line, fields parted by tabs, text escaped so that
// no tab, line end or '<' is in it.
const char kProbeScript[] = R"(<script>
(() => {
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
  const out = document.createElement('script');
  out.type = 'text/plain';
  out.id = 'probe';
  out.textContent = lines.join('\n');
  document.head.appendChild(out);
})();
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
};

// Loads the page in Chromium; false and *problem when the browser did not give the findings.
bool showInBrowser(const fs::path& chromium, const std::string& page, BrowserView* view, std::string* problem) {
    const TemporaryDirectory scratch;
    std::string probed = page;
    const size_t bodyEnd = probed.rfind("</body>");
    if (bodyEnd == std::string::npos) {
        *problem = "the page has no </body>";
        return false;
    }
    probed.insert(bodyEnd, kProbeScript);
    writeWholeFile(scratch / "page.html", probed);
    // A fresh profile and nothing that reaches the network; the sandbox cannot run as root.
    std::string command = (fs::exists("/usr/bin/timeout") ? "/usr/bin/timeout 120 '" : "'") + chromium.string() +
                          "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --user-data-dir='" +
                          (scratch / "profile").string() + "'" + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --dump-dom 'file://" + (scratch / "page.html").string() + "' >'" +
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
class StyledCharacters : public host::ContentSink {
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
                face_ = token.numbers[0] < fontFaces_.size() ? fontFaces_[token.numbers[0]] : U"serif";
                break;
            case host::TokenTag::kSpecial:
                if (token.form == host::TokenForm::kField) add(host::fieldPlaceholder(token));
                break;
            case host::TokenTag::kObject: add(host::objectPlaceholder(token)); break;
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

std::vector<std::string> styledCharactersOfTokens(const host::DocumentContent& content) {
    std::vector<std::string> runs;
    std::string lastStyle;
    for (const std::optional<host::StreamContent>* part :
         {&content.header, static_cast<const std::optional<host::StreamContent>*>(nullptr), &content.footer}) {
        const host::StreamContent* stream = part ? (*part ? &**part : nullptr) : &content.main;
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
    void show(const std::string& path, BrowserView* view, host::DocumentContent* content, std::string* text) {
        const CommandResult page = runCommand(&host::runHtmlCommand, {path});
        ASSERT_EQ(page.code, 0) << page.err;
        const CommandResult plain = runCommand(&host::runTextCommand, {"--header", "--footer", path});
        ASSERT_EQ(plain.code, 0) << plain.err;
        *text = plain.out;
        host::DocumentSession session;
        std::string problem;
        ASSERT_TRUE(session.convert(path, &problem)) << problem;
        ASSERT_TRUE(host::readDocumentContent(session.conversion(), session.host().fonts(), content, &problem)) << problem;
        ASSERT_TRUE(showInBrowser(*chromium_, page.out, view, &problem)) << problem;
    }

    // The page's text is the document's, and each character looks as the tokens say; *view
    // keeps the findings for further checks.
    void expectTheDocumentsTextAndFormatting(const std::string& path, BrowserView* view) {
        host::DocumentContent content;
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
    for (const char* run : {"bold rgb(0, 0, 0) 16.00px Times New Roman: bold",
                            "rgb(255, 0, 0) 16.00px Times New Roman: red",
                            "italic rgb(0, 0, 0) 16.00px Times New Roman: italic",
                            "underline rgb(0, 0, 0) 16.00px Times New Roman: under",
                            "strike rgb(0, 0, 0) 16.00px Times New Roman: strike",
                            "rgb(0, 0, 0) 24.00px Arial: Centredtitle"})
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

}  // namespace
}  // namespace tarn::testing
