// SPDX-License-Identifier: MIT
// The HTML writer over token streams written by hand: the page around the text, escaping,
// character and paragraph formatting, tab stops, breaks, header, footer and objects, and, over
// streams drawn at random, that the page is always well nested and says the plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "convert/conversion_date.h"
#include "convert/data_url.h"
#include "convert/font_families.h"
#include "convert/html_styles.h"
#include "convert/image_signature.h"
#include "convert/html_writer.h"
#include "convert/plain_text_writer.h"
#include "tests/support/converter_test_support.h"
#include "host/text_decoding.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

using convert::TabStopLayout;

// Turns a token stream into a whole page in one step. The position of a name in faces is the
// number that a font token uses, so font(0, 12) means the first face; with no faces given, no
// number names a font. Tests that need a header or footer call renderHtml themselves.
std::string pageOf(const ExpectedTokens& tokens, const std::vector<std::string>& faces = {},
                   const convert::HtmlOptions& options = {}) {
    return convert::renderHtml(contentFromTokens(tokens.bytes(), faces), options);
}

// What stands between <main> and </main>.
std::string mainOf(const std::string& page) {
    // The newline belongs to the searched text, so the result starts at the first block. The 7
    // below is the length of "<main>\n", and both must change together. The newline before </main>
    // stays in the result, which is why each expected string ends in one.
    const size_t start = page.find("<main>\n");
    const size_t end = page.find("</main>");
    // The message is returned as if it were the content, so a page without the element fails the
    // caller's comparison and shows itself, where substr with npos would throw.
    if (start == std::string::npos || end == std::string::npos) return "no main element in:\n" + page;
    return page.substr(start + 7, end - start - 7);
}

// Lets most tests go from tokens to the inner text directly. Tests that need options build the
// page first and use the other overload.
std::string mainOf(const ExpectedTokens& tokens, const std::vector<std::string>& faces = {}) {
    return mainOf(pageOf(tokens, faces));
}

// Streams and the <main> each gives.
struct MainCase {
    // Shown by SCOPED_TRACE when the row fails, since the failing line is the same for all rows.
    const char* name;
    ExpectedTokens tokens;
    std::string expected;
};

// Renders each row by itself with default options and one shared list of faces. EXPECT lets the
// later rows run after a failure, so one run shows all the rows that differ.
void expectMains(const std::vector<MainCase>& cases, const std::vector<std::string>& faces = {}) {
    for (const MainCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainOf(c.tokens, faces), c.expected);
    }
}

TEST(HtmlWriterTest, ThePageAroundTheText) {
    convert::HtmlOptions options;
    // Holds all five characters that the writer turns into entities, so one title covers the
    // escaping.
    options.title = U"notes <draft> & \"more\" 'x'.wps";
    const std::string page = pageOf(ExpectedTokens().text("x"), {}, options);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the page begins with the text, without scanning the rest.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"und\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u) << page;
    EXPECT_NE(page.find("<title>notes &lt;draft&gt; &amp; &quot;more&quot; &#39;x&#39;.wps</title>"), std::string::npos);
    // The stream has no paragraph end, yet the paragraph is closed before </main>: the end of the
    // stream ends it as well.
    EXPECT_TRUE(page.ends_with("<body>\n<main>\n<p>x</p>\n</main>\n</body>\n</html>\n")) << page;
    // Default options and an empty stream: the title element is still filled, with a fixed text.
    EXPECT_NE(pageOf(ExpectedTokens()).find("<title>Untitled document</title>"), std::string::npos);
}

TEST(HtmlWriterTest, TextIsEscapedAndWhatAPageCannotHoldIsReplaced) {
    // Each unacceptable character becomes one U+FFFD, written here as its UTF-8 bytes EF BF BD. A
    // form feed passes because HTML counts it as white space. In the noncharacter row the literal
    // is split before "b", since b is a hex digit and would otherwise be read as part of the \xBD
    // escape. Fields and objects give bracketed placeholders in spans, the object's with its
    // number from the token.
    expectMains({
        {"markup characters", ExpectedTokens().text("a&b<c>d\"e'f"), "<p>a&amp;b&lt;c&gt;d&quot;e&#39;f</p>\n"},
        {"controls but white space", ExpectedTokens().text("x\x01y\x7Fz\x81w\fv"),
         "<p>x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBDw\fv</p>\n"},
        {"noncharacters", ExpectedTokens().textEncoding().text16(u"a\uFFFE\uFDD0b"), "<p>a\xEF\xBF\xBD\xEF\xBF\xBD" "b</p>\n"},
        {"placeholders", ExpectedTokens().pageNumberField().dateField().object(3, 0, 0),
         "<p><span class=\"field\">[page]</span><span class=\"field\">[date]</span>"
         "<span class=\"object\">[object 3]</span></p>\n"},
    });
}

// Text is looked through eight bytes at a time: a character that is escaped, replaced or more
// than one byte of UTF-8 is found at every place of a stretch longer than a word, next to
// another or alone.
TEST(HtmlWriterTest, EveryCharacterThatNeedsALookIsFoundWhereverItStands) {
    struct Character {
        // One byte in the document's encoding, so 0xE9 stands for a letter that takes two bytes in
        // UTF-8.
        const char* document;  // single-byte text
        const char* written;
    };
    // "#" is the control: it needs no change, so it shows that the neighbours of a plain character
    // are left alone too.
    const Character characters[] = {{"&", "&amp;"},      {"<", "&lt;"},       {">", "&gt;"},
                                    {"\"", "&quot;"},    {"'", "&#39;"},      {"\x01", "\xEF\xBF\xBD"},
                                    {"\x7F", "\xEF\xBF\xBD"}, {"\x81", "\xEF\xBF\xBD"}, {"\xE9", "\xC3\xA9"},
                                    {"#", "#"}};
    // The start runs from 1 to 19, past two words of eight bytes, so each place within a word is
    // met. Counts of 1, 2 and 9 give a character alone, a pair, and a run longer than one word.
    for (const Character& c : characters)
        for (size_t at = 1; at < 20; ++at)
            for (size_t count : {1, 2, 9}) {
                SCOPED_TRACE(std::string(c.written) + " at " + std::to_string(at) + ", " + std::to_string(count));
                // With at no greater than 19, at least five letters follow the inserted run, so
                // plain text has to be picked up again after it.
                std::string document(24, 'a'), written(24, 'a');
                // Each copy goes in at the same index and pushes the earlier ones right, which
                // leaves one unbroken run. For "&" at 3 with count 2, document becomes aaa&&aaa...
                // and written becomes aaa&amp;&amp;aaa...; the entities stay whole because each is
                // inserted in one piece.
                for (size_t k = 0; k < count; ++k) {
                    document.insert(at, c.document);
                    written.insert(at, c.written);
                }
                EXPECT_EQ(mainOf(ExpectedTokens().text(document)), "<p>" + written + "</p>\n");
            }
}

// In these attribute codes bit 0x8000 switches on and its absence switches off; the low bits are 1
// bold, 2 italic, 4 strike-through and 8 underline. Colours carry red in the lowest byte, so
// 0x0000FF is written #FF0000. A run whose format equals the default gets no span at all, which is
// why black text stands bare.
TEST(HtmlWriterTest, CharacterFormatting) {
    // The second name holds a quote of each kind and a semicolon, which could end the CSS string
    // or the declaration. They are written as hex escapes, each ended by one space. That is why
    // "\3B" is followed by two spaces: the first ends the escape and the second belongs to the
    // name.
    const std::vector<std::string> faces = {"Arial", "O'Neil\"; x"};
    // The expected styles have a fixed order of properties, whatever the order of the tokens: the
    // row with every attribute announces strike-through first and still gets weight, style, then
    // "underline line-through". Quotes show as entities because the style stands in an attribute.
    // Formats live on across a paragraph end, but the span is closed and opened again, since a
    // span may not reach over two paragraphs.
    expectMains({
        {"face and size", ExpectedTokens().font(0, 12).text("a"),
         "<p><span style=\"font-family:&#39;Arial&#39;, &quot;Liberation Sans&quot;, sans-serif;font-size:12pt\">a</span></p>\n"},
        {"a font the document did not register gives its size only", ExpectedTokens().font(0xFFFFFFFF, 9).text("a"),
         "<p><span style=\"font-size:9pt\">a</span></p>\n"},
        {"a face name cannot break out of its string",
         ExpectedTokens().font(1, 10).text("a"),
         "<p><span style=\"font-family:&#39;O\\27 Neil\\22 \\3B  x&#39;, &quot;Liberation Serif&quot;, serif;"
         "font-size:10pt\">a</span></p>\n"},
        {"bold on and off", ExpectedTokens().charAttr(0x8001).text("B").charAttr(1).text("n"),
         "<p><span style=\"font-weight:bold\">B</span>n</p>\n"},
        {"every attribute", ExpectedTokens().charAttr(0x8004).charAttr(0x8001).charAttr(0x8002).charAttr(0x8008).text("x"),
         "<p><span style=\"font-weight:bold;font-style:italic;text-decoration-line:underline line-through\">x</span></p>\n"},
        {"strike-through alone", ExpectedTokens().charAttr(0x8004).text("x"),
         "<p><span style=\"text-decoration-line:line-through\">x</span></p>\n"},
        {"a colour, then back to the default", ExpectedTokens().color(0x0000FF).text("r").colorReset().text("k"),
         "<p><span style=\"color:#FF0000\">r</span>k</p>\n"},
        {"blue after red", ExpectedTokens().color(0x0000FF).text("r").colorReset().color(0xFF0000).text("b"),
         "<p><span style=\"color:#FF0000\">r</span><span style=\"color:#0000FF\">b</span></p>\n"},
        {"black is the default colour", ExpectedTokens().color(0).text("k"), "<p>k</p>\n"},
        {"a run goes on in the next paragraph", ExpectedTokens().charAttr(0x8002).text("a").paraEnd().text("b"),
         "<p><span style=\"font-style:italic\">a</span></p>\n<p><span style=\"font-style:italic\">b</span></p>\n"},
        {"a format announced again keeps its span", ExpectedTokens().font(0, 12).text("a").font(0, 12).text("b"),
         "<p><span style=\"font-family:&#39;Arial&#39;, &quot;Liberation Sans&quot;, sans-serif;font-size:12pt\">ab</span></p>\n"},
    }, faces);
}

// Lengths are in twips, twenty to a point, so 720 gives 36pt. paraIndents takes left, right, first
// line and alignment; paraSpacing takes before and after.
TEST(HtmlWriterTest, ParagraphFormatting) {
    // Alignment 1 is right, 2 centre and 3 justified; 0 and the unknown 9 write no rule and leave
    // the page's default. An empty paragraph holds a <br> because a browser gives an empty <p> no
    // height, and a line break at the very end needs a second <br> for the same reason. A page
    // break inside a paragraph closes span and paragraph, writes the rule, then opens both again
    // with the same formats.
    expectMains({
        {"indents, alignment and spacing",
         ExpectedTokens().paraIndents(720, 360, -360, 2).paraSpacing(240, 120).text("x"),
         "<p style=\"margin-left:36pt;margin-right:18pt;text-indent:-18pt;text-align:center;margin-top:12pt;"
         "margin-bottom:6pt\">x</p>\n"},
        {"alignment codes", ExpectedTokens().paraIndents(0, 0, 0, 1).text("r").paraEnd().paraIndents(0, 0, 0, 3).text("j")
                                .paraEnd().paraIndents(0, 0, 0, 0).text("l").paraEnd().paraIndents(0, 0, 0, 9).text("?"),
         "<p style=\"text-align:right\">r</p>\n<p style=\"text-align:justify\">j</p>\n<p>l</p>\n<p>?</p>\n"},
        {"a format holds until it changes", ExpectedTokens().paraIndents(1440, 0, 0, 0).text("a").paraEnd().text("b"),
         "<p style=\"margin-left:72pt\">a</p>\n<p style=\"margin-left:72pt\">b</p>\n"},
        {"announced inside a paragraph, it starts with the next",
         ExpectedTokens().text("a").paraSpacing(0, 280).text("b").paraEnd().text("c"),
         "<p>ab</p>\n<p style=\"margin-bottom:14pt\">c</p>\n"},
        {"an empty paragraph keeps its line", ExpectedTokens().paraEnd().text("x").paraEnd(), "<p><br></p>\n<p>x</p>\n"},
        {"so does an empty last line", ExpectedTokens().text("a").lineBreak().paraEnd(), "<p>a<br><br></p>\n"},
        {"text after the last paragraph end", ExpectedTokens().text("a").paraEnd().text("b"), "<p>a</p>\n<p>b</p>\n"},
        {"a page break between paragraphs", ExpectedTokens().text("a").paraEnd().pageBreak().text("b").paraEnd(),
         "<p>a</p>\n<hr class=\"page-break\">\n<p>b</p>\n"},
        {"a page break inside a paragraph parts it around the rule",
         ExpectedTokens().paraIndents(720, 0, 0, 0).charAttr(0x8001).text("a").pageBreak().text("b").paraEnd(),
         "<p style=\"margin-left:36pt\"><span style=\"font-weight:bold\">a</span></p>\n<hr class=\"page-break\">\n"
         "<p style=\"margin-left:36pt\"><span style=\"font-weight:bold\">b</span></p>\n"},
    });
}

// A cell of a tab line: its classes after "tab-cell", its style, the leader class of its tab
// ("" for none, nullptr for the first cell, which has no tab) and its text.
std::string cell(const char* kind, const char* style, const char* leader, const char* text) {
    // The space before kind is added only when there is one, so a plain left cell has exactly
    // class="tab-cell".
    std::string html = std::string("<span class=\"tab-cell") + (*kind ? " " : "") + kind + "\"";
    if (*style) html += std::string(" style=\"") + style + "\"";
    html += ">";
    // An empty leader and a null one differ here: "" still writes the tab character in its span,
    // only without a leader class, while null writes no tab.
    if (leader) html += std::string("<span class=\"tab-lead") + (*leader ? " leader-" : "") + leader + "\">&#9;</span>";
    // The text goes in as given, without escaping, so a caller can pass markup such as a bold
    // span. An empty text gives no inner span, as for a tab that ends its line.
    if (*text) html += std::string("<span class=\"tab-text") + (leader ? " tab-stop" : "") + "\">" + text + "</span>";
    return html + "</span>";
}

// A line with at least one tab becomes a tab-line span of cells, one for the text before the first
// tab, if there is any, and one for each tab. A paragraph without stops of its own keeps plain tab
// characters, and in a paragraph with stops a line without tabs is left unwrapped although the
// paragraph has the tabbed class.
TEST(HtmlWriterTest, TabsGoToTheParagraphsStops) {
    // A header's usual stops: centred at 3 inches, right at 6.
    const std::vector<std::pair<uint8_t, uint32_t>> headerStops = {{2, 4320}, {1, 8640}};
    // Each stop is a letter for its alignment and its distance in points: code 2 gives c and 4320
    // twips give 216, code 1 gives r and 8640 give 432. Codes 0 and 3 give l and d.
    const std::string headerLine = "<span class=\"tab-line\" data-stops=\"c216 r432\">";
    // In the header line the first cell is 108 wide, half of 216. The centred cell runs to 324,
    // midway between 216 and 432, so it is 216 wide. The right cell runs to the default stop at
    // 468, so it is 144 wide with 468 - 432 = 36 of padding. Further down, stops are counted from
    // where the line starts: 108 from the margin with a 36pt indent gives l72, and 144 with a
    // first line at 75 gives d69, whose half is 34.5.
    expectMains({
        {"no stops: the tab stays a tab", ExpectedTokens().text("a").tab().text("b"), "<p>a\tb</p>\n"},
        // Without the script, cells run from stop to stop: the centred one from half way between
        // the line start and its stop to half way to the next, the right one to the default
        // stop after it, padded so that its text ends at its stop.
        {"centred and right stops, then a default stop past them",
         ExpectedTokens().tabStops(headerStops).text("L").tab().text("C").tab().text("R").tab().text("D"),
         "<p class=\"tabbed\">" + headerLine + cell("", "min-width:108pt", nullptr, "L") +
             cell("tab-center", "min-width:216pt", "", "C") +
             cell("tab-right", "min-width:144pt;padding-right:36pt", "", "R") + cell("", "", "", "D") +
             "</span></p>\n"},
        {"stops count from the left indent, default stops from the margin",
         ExpectedTokens().paraIndents(720, 0, 0, 0).tabStops({{0, 2160}}).tab().text("x"),
         "<p class=\"tabbed\" style=\"margin-left:36pt\"><span class=\"tab-line\" data-stops=\"l72\" data-origin=\"36\">" +
             cell("", "margin-left:72pt", "", "x") + "</span></p>\n"},
        {"a first line indented past a stop has the stops after it, from where it starts",
         ExpectedTokens().paraIndents(0, 0, 1500, 0).tabStops({{0, 1440}, {3, 2880}}).text("a").tab().text("1.5"),
         "<p class=\"tabbed\" style=\"text-indent:75pt\"><span class=\"tab-line\" data-stops=\"d69\" data-origin=\"75\">" +
             cell("", "min-width:34.5pt", nullptr, "a") + cell("tab-decimal", "min-width:34.5pt", "", "1.5") +
             "</span></p>\n"},
        {"runs inside placed text", ExpectedTokens().tabStops(headerStops).tab().charAttr(0x8001).text("C"),
         "<p class=\"tabbed\">" + headerLine +
             cell("tab-center", "margin-left:108pt;min-width:216pt", "", "<span style=\"font-weight:bold\">C</span>") +
             "</span></p>\n"},
        {"leaders, and a tab that ends its line",
         ExpectedTokens().tabStops({{0, 1440}, {0, 2880}, {0, 4320}, {0, 5760}}).text("a").tab('.').tab('-').tab('_')
             .tab('=').paraEnd(),
         "<p class=\"tabbed\"><span class=\"tab-line\" data-stops=\"l72 l144 l216 l288\">" +
             cell("", "min-width:72pt", nullptr, "a") + cell("", "min-width:72pt", "dot", "") +
             cell("", "min-width:72pt", "dash", "") + cell("", "min-width:72pt", "line", "") +
             cell("", "", "double", "") + "</span></p>\n"},
        {"each line starts again at the first stop",
         ExpectedTokens().tabStops(headerStops).text("a").tab().text("b").lineBreak().text("c").tab().text("d"),
         "<p class=\"tabbed\">" + headerLine + cell("", "min-width:108pt", nullptr, "a") +
             cell("tab-center", "min-width:216pt", "", "b") + "</span><br>" + headerLine +
             cell("", "min-width:108pt", nullptr, "c") + cell("tab-center", "min-width:216pt", "", "d") +
             "</span></p>\n"},
        {"a line without tabs stays as it is",
         ExpectedTokens().tabStops(headerStops).text("a").lineBreak().text("b"),
         "<p class=\"tabbed\">a<br>b</p>\n"},
        {"stops end with their paragraph",
         ExpectedTokens().tabStops(headerStops).text("a").paraEnd().text("b").tab().text("c"),
         "<p class=\"tabbed\">a</p>\n<p>b\tc</p>\n"},
    });
}

TEST(HtmlWriterTest, TabStopLayoutPlacesEachTab) {
    struct Case {
        const char* name;
        // Each stop is an alignment code and a distance from the margin in twips; a distance of 0
        // marks an empty slot.
        std::vector<host::TabStop> stops;
        int32_t leftIndent;
        int32_t firstLineIndent;
        // Counted from 0 at the start of each line.
        size_t tabOnLine;
        bool firstLine;
        // In twips from the left indent and not from the margin, so it can be negative on a
        // hanging first line.
        int64_t position;
        TabStopLayout::Alignment alignment;
    };
    using A = TabStopLayout::Alignment;
    // Stops come from the margin and results from the left indent. A stop at 360 with an indent of
    // 720 gives 360 - 720 = -360, reachable because the hanging first line starts at the margin.
    // Default stops are multiples of 720 from the margin: after a stop at 1000 come 1440 and 2160,
    // and with an indent of 200 the first one lies at 720 - 200 = 520. A first line at 1500 has
    // already passed 1440, but the lines after it start at 0 and reach it.
    const Case cases[] = {
        {"stops sorted, empty slots dropped: first", {{0, 2880}, {0, 0}, {1, 1440}}, 0, 0, 0, true, 1440, A::kRight},
        {"stops sorted, empty slots dropped: second", {{0, 2880}, {0, 0}, {1, 1440}}, 0, 0, 1, true, 2880, A::kLeft},
        {"a first line indented past a stop skips it", {{0, 1440}, {0, 2880}}, 0, 1500, 0, true, 2880, A::kLeft},
        {"the next line does not", {{0, 1440}, {0, 2880}}, 0, 1500, 0, false, 1440, A::kLeft},
        {"a hanging first line reaches a stop left of the indent", {{0, 360}}, 720, -720, 0, true, -360, A::kLeft},
        {"past the last stop: the next half inch", {{0, 1000}}, 0, 0, 1, true, 1440, A::kLeft},
        {"two past the last stop", {{0, 1000}}, 0, 0, 2, true, 2160, A::kLeft},
        {"no stop right of the line start: half inches from there", {{0, 100}}, 200, 0, 0, true, 520, A::kLeft},
        {"a decimal stop", {{3, 1440}}, 0, 0, 0, true, 1440, A::kDecimal},
        {"of two stops at one place the first counts", {{2, 1440}, {1, 1440}}, 0, 0, 0, true, 1440, A::kCenter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        convert::ParagraphFormat format;
        format.leftIndent = c.leftIndent;
        format.firstLineIndent = c.firstLineIndent;
        format.tabStops = c.stops;
        const TabStopLayout layout(format);
        // Checked before place is asked for anything; a failure ends the test here, and the
        // remaining rows are not run.
        ASSERT_TRUE(layout.hasStops());
        const TabStopLayout::Placement place = layout.place(c.tabOnLine, c.firstLine);
        EXPECT_EQ(place.position, c.position);
        EXPECT_EQ(place.alignment, c.alignment);
    }
    convert::ParagraphFormat onlyEmptySlots;
    // Alignment codes without a distance do not count as stops, so such a paragraph is treated
    // like one that has none.
    onlyEmptySlots.tabStops = {{1, 0}, {2, 0}};
    EXPECT_FALSE(TabStopLayout(onlyEmptySlots).hasStops());
}

// A twip is 0.05pt, so two decimals are enough, and trailing zeros are dropped: 10 gives 0.5pt.
// For -1 the whole part is 0 and cannot carry the sign, so the minus has to be written separately.
// INT32_MIN has no positive counterpart in 32 bits, which is why the values are held in 64.
TEST(HtmlWriterTest, MeasurementsInPoints) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0pt"},       {1800, "90pt"},      {25, "1.25pt"},        {1, "0.05pt"},
        {10, "0.5pt"},    {-25, "-1.25pt"},    {-1, "-0.05pt"},      {INT32_MIN, "-107374182.4pt"},
    };
    for (const auto& [twips, expected] : cases) EXPECT_EQ(convert::points(twips), expected) << twips;
}

TEST(HtmlWriterTest, ThePageLayoutSizesThePage) {
    struct Case {
        const char* name;
        ExpectedTokens tokens;
        const char* pageRule;  // null: none
        // The width of the text on screen, present in each case, with or without an @page rule.
        const char* textWidth;
    };
    // Token order: values 5, 4, 2, 0, 3, 1 (right, left, top, height, bottom, width margins).
    const Case cases[] = {
        {"letter with 1.25 inch sides", ExpectedTokens().pageLayout({12240, 15840, 1800, 1440, 1800, 1440}),
         "@page { size: 612pt 792pt; margin: 72pt 90pt 72pt 90pt; }", "max-width: 432pt;"},
        {"A4, narrow margins", ExpectedTokens().pageLayout({11906, 16838, 720, 720, 720, 720}),
         "@page { size: 595.3pt 841.9pt; margin: 36pt 36pt 36pt 36pt; }", "max-width: 523.3pt;"},
        {"no page values", ExpectedTokens().pageLayout(), nullptr, "max-width: 468pt;"},
        {"margins wider than the page", ExpectedTokens().pageLayout({12240, 15840, 6500, 0, 6000, 0}), nullptr,
         "max-width: 468pt;"},
        {"no page layout token", ExpectedTokens().text("x"), nullptr, "max-width: 468pt;"},
    };
    // The text width is the page less its side margins: 612 - 90 - 90 = 432pt, and for A4 595.3 -
    // 72 = 523.3pt. In the rejected layout the sides add up to 6500 + 6000 = 12500 twips on a page
    // of 12240, so no width is left. That layout is dropped as a whole, and the text gets the same
    // 468pt as a document without a layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = pageOf(c.tokens);
        // Compares presence with expectation in both directions, so a rule that appears where none
        // belongs fails as well.
        EXPECT_EQ(page.find("@page {") != std::string::npos, c.pageRule != nullptr) << page;
        // The guard is needed because find must not be given a null pointer.
        if (c.pageRule) {
            EXPECT_NE(page.find(c.pageRule), std::string::npos) << page;
        }
        EXPECT_NE(page.find(c.textWidth), std::string::npos) << page;
    }
}

TEST(HtmlWriterTest, HeaderMainAndFooterInThatOrder) {
    // Bold is switched on and left on, so header or footer text would come out bold if the formats
    // were carried from one stream to the next.
    const std::vector<uint8_t> main = ExpectedTokens().charAttr(0x8001).text("Body").bytes();
    const std::vector<uint8_t> header = ExpectedTokens().text("Head").paraEnd().bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().text("Page ").pageNumberField().bytes();
    const std::string page = convert::renderHtml(contentFromTokens(main, {}, &header, &footer), {});
    // The header is written before the main text and the footer after it, though the main stream
    // comes first in the call. The long match also fixes that nothing stands between the three
    // elements.
    EXPECT_NE(page.find("<body>\n<header>\n<p>Head</p>\n</header>\n<main>\n"
                        "<p><span style=\"font-weight:bold\">Body</span></p>\n</main>\n"
                        "<footer>\n<p>Page <span class=\"field\">[page]</span></p>\n</footer>\n</body>"),
              std::string::npos)
        << page << "\neach stream starts from the default formats";
    // Without header and footer streams the elements are left out, not written empty.
    const std::string bodyOnly = convert::renderHtml(contentFromTokens(main), {});
    EXPECT_EQ(bodyOnly.find("<header>"), std::string::npos);
    EXPECT_EQ(bodyOnly.find("<footer>"), std::string::npos);
}

// The @page rule of a page whose header and footer are these streams.
std::string pageRuleOf(const ExpectedTokens& header, const ExpectedTokens& footer, const convert::HtmlOptions& options = {},
                       const std::vector<std::string>& faces = {}) {
    // The main stream is fixed and has no page layout, so the rule holds margin boxes alone,
    // without size or margins.
    const std::vector<uint8_t> main = ExpectedTokens().text("Body").bytes();
    const std::string page =
        convert::renderHtml(contentFromTokens(main, faces, &header.bytes(), &footer.bytes()), options);
    // The whole rule stands on one line, so cutting at the next newline takes all its nested
    // boxes. A writer that broke the rule over lines would need another way to find the end.
    const size_t start = page.find("@page {");
    if (start == std::string::npos) return "no @page rule";
    return page.substr(start, page.find('\n', start) - start);
}

TEST(HtmlWriterTest, PrintedPagesCarryTheHeaderAndFooterInTheirMarginBoxes) {
    const std::vector<std::pair<uint8_t, uint32_t>> headerStops = {{2, 4320}, {1, 8640}};
    convert::HtmlOptions dated;
    // Only this case sets a date; without one the date field prints as the placeholder [date], as
    // in the case before.
    dated.printedDate = "2026-12-24";
    // Header and footer of a row are rendered together and give one rule, the top boxes before the
    // bottom ones.
    const struct {
        const char* name;
        ExpectedTokens header, footer;
        convert::HtmlOptions options;
        std::string rule;
    } cases[] = {
        {"a header's usual stops: left, centre and right boxes; the page number counted",
         ExpectedTokens().tabStops(headerStops).text("Notes").tab().text("Page ").pageNumberField().tab().dateField(),
         ExpectedTokens().text("Foot"), {},
         "@page { @top-left { content: \"Notes\"; white-space: pre; }"
         " @top-center { content: \"Page \" counter(page); white-space: pre; }"
         " @top-right { content: \"[date]\"; white-space: pre; }"
         " @bottom-left { content: \"Foot\"; white-space: pre; } }"},
        {"the date of the conversion; a centred paragraph goes to the centre box",
         ExpectedTokens(), ExpectedTokens().paraIndents(0, 0, 0, 2).text("Printed ").dateField(), dated,
         "@page { @bottom-center { content: \"Printed 2026-12-24\"; white-space: pre; } }"},
        {"lines stay lines; quotes, backslashes and markup cannot leave the string",
         ExpectedTokens().paraIndents(0, 0, 0, 1).text("a\"b\\c").lineBreak().text("</style>").paraEnd(),
         ExpectedTokens().text(" \t ").paraEnd(), {},
         "@page { @top-right { content: \"a\\22 b\\5C c\\A \\3C /style\\3E \"; white-space: pre; } }"},
        {"a box takes the format of its first text",
         ExpectedTokens().font(0, 9).charAttr(0x8001).text("Title"), ExpectedTokens(), {},
         "@page { @top-left { content: \"Title\"; white-space: pre; font-family:'Arial', "
         "\"Liberation Sans\", sans-serif; font-size:9pt; font-weight:bold; } }"},
    };
    // Text before the first tab goes to the left box, text at a centred stop to the centre and
    // text at a right stop to the right. A paragraph without tabs goes where its alignment says. A
    // line break becomes the CSS escape \A, shown as a new line thanks to white-space: pre. "<" is
    // escaped because "</style>" would end the style element even inside a CSS string. Quotes
    // around font names are plain here, since entities are not read in a style element. A stream
    // of blanks gives no box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageRuleOf(c.header, c.footer, c.options, {"Arial"}), c.rule);
    }
    // Nothing at all to show: no box, no element, no rule.
    const std::string page = convert::renderHtml(
        contentFromTokens(ExpectedTokens().text("x").bytes(), {}, &ExpectedTokens().text(" ").paraEnd().bytes(),
                          &ExpectedTokens().tab().bytes()),
        {});
    // The header holds only a space and the footer only a tab, so this checks streams that exist
    // but show nothing, unlike streams that are absent.
    EXPECT_EQ(page.find("@page"), std::string::npos) << page;
    EXPECT_EQ(page.find("<header>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<footer>"), std::string::npos) << page;
}

TEST(HtmlWriterTest, ObjectsLinkToTheirFiles) {
    convert::HtmlOptions options;
    // Links go by the order of the objects in the text, not by their numbers: object 5 is the
    // first and takes entry 0. An empty entry, as for object 6, and a missing one, as for object
    // 8, both give the plain placeholder. The third link tries to leave its attribute and must
    // come out as entities.
    options.objectLinks = {"objects/object-0.bin", "", "x\"><script>.bin"};
    const std::string main =
        mainOf(pageOf(ExpectedTokens().object(5, 0, 0).object(6, 0, 0).object(7, 0, 0).object(8, 0, 0), {}, options));
    EXPECT_EQ(main,
              "<p><a class=\"object\" href=\"objects/object-0.bin\">[object 5]</a>"
              "<span class=\"object\">[object 6]</span>"
              "<a class=\"object\" href=\"x&quot;&gt;&lt;script&gt;.bin\">[object 7]</a>"
              "<span class=\"object\">[object 8]</span></p>\n");
}

// With readable false the bytes are filled in all the same, so only the opened flag tells the two
// apart and a writer that looked at the bytes alone would be caught.
host::ObjectRead objectOf(const std::string& bytes, bool readable = true) {
    host::ObjectRead object;
    object.opened = readable;
    object.bytes.assign(bytes.begin(), bytes.end());
    object.size = bytes.size();
    return object;
}

TEST(HtmlWriterTest, PicturesShowAndEmbeddedObjectsAreInThePage) {
    // The length is given because the data holds zero bytes, at which a plain literal would be cut
    // off.
    const std::string gif("GIF89a\x01\x00\x01\x00", 10);
    // A picture, readable bytes of no known picture type, a picture that could not be opened, and
    // an object without bytes. As with the links, entries match the objects by order.
    const std::vector<host::ObjectRead> objects = {objectOf(gif), objectOf("text"), objectOf(gif, false), objectOf("")};
    const ExpectedTokens tokens = ExpectedTokens().object(1, 0, 0).object(2, 0, 0).object(3, 0, 0).object(4, 0, 0);
    convert::HtmlOptions linked;
    // The options hold only a pointer, so the vector has to live until the pages are rendered.
    linked.objects = &objects;
    linked.objectLinks = {"o/object-0.gif", "o/object-1.bin", "", ""};
    EXPECT_EQ(mainOf(pageOf(tokens, {}, linked)),
              "<p><img class=\"object\" src=\"o/object-0.gif\" alt=\"[object 1]\">"
              "<a class=\"object\" href=\"o/object-1.bin\">[object 2]</a>"
              "<span class=\"object\">[object 3]</span><span class=\"object\">[object 4]</span></p>\n");
    // The links are kept on purpose: when embedding is on, the data URL is written in place of a
    // link that is there. The download name counts from 0 in text order, so object 2 becomes
    // object-1.bin.
    convert::HtmlOptions embedded = linked;
    embedded.embedObjects = true;
    EXPECT_EQ(mainOf(pageOf(tokens, {}, embedded)),
              "<p><img class=\"object\" src=\"data:image/gif;base64,R0lGODlhAQABAA==\" alt=\"[object 1]\">"
              "<a class=\"object\" download=\"object-1.bin\" href=\"data:application/octet-stream;base64,dGV4dA==\">"
              "[object 2]</a><span class=\"object\">[object 3]</span><span class=\"object\">[object 4]</span></p>\n")
        << "an object that could not be read, or has no bytes, stays a placeholder";
}

TEST(HtmlWriterTest, PicturesAreKnownByTheirSignature) {
    const auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // Built in pieces with explicit lengths because of the zero bytes. After "BM" and eight bytes
    // come the offset of the pixels, 0x36, at byte 10 and the header size, 0x28, at byte 14, both
    // lowest byte first.
    std::string bitmap = "BM" + std::string(8, '\0') + std::string("\x36\x00\x00\x00\x28\x00\x00\x00", 8);
    // Four bytes past the pixel offset make the file long enough to hold pixels; the case cut to
    // 0x30 bytes ends before that offset and must be refused.
    bitmap.resize(0x36 + 4, '\0');
    const std::pair<std::string, const char*> cases[] = {
        {"\x89PNG\r\n\x1A\n....", "image/png"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {bitmap, "image/bmp"},
        {"\x89PNG\r\n", nullptr},                                  // cut short
        {"GIF88a", nullptr},
        {"BM some text that starts like a bitmap", nullptr},       // no header size a bitmap has
        {bitmap.substr(0, 0x30), nullptr},                          // pixels past the end
        {"", nullptr},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", nullptr},             // a compound file: an OLE object
    };
    for (const auto& [data, type] : cases) {
        // The first eight bytes are enough to tell the rows apart and keep the message short.
        SCOPED_TRACE(data.substr(0, 8));
        const char* found = convert::imageMediaType(bytes(data));
        // Null means no known type. Both sides turn it into "none", since a std::string must not
        // be built from a null pointer.
        EXPECT_EQ(found ? std::string(found) : "none", type ? std::string(type) : "none");
    }
    // The extension follows the same signatures: three bytes suffice for a JPEG, while "BM" alone
    // is not taken for a bitmap and falls back to .bin.
    EXPECT_STREQ(convert::objectFileExtension(bytes("\xFF\xD8\xFF")), ".jpg");
    EXPECT_STREQ(convert::objectFileExtension(bytes(bitmap)), ".bmp");
    EXPECT_STREQ(convert::objectFileExtension(bytes("BM")), ".bin");
}

TEST(HtmlWriterTest, DataUrlsInBase64) {
    // Three bytes give four characters; one byte left over is padded with "==" and two with "=".
    // The last case splits into the values 63, 63, 59 and 61, written //79, which fixes the
    // standard alphabet with its slash and not the one made for URLs.
    const std::pair<std::string, std::string> cases[] = {
        {"", "data:x/y;base64,"},         {"f", "data:x/y;base64,Zg=="},     {"fo", "data:x/y;base64,Zm8="},
        {"foo", "data:x/y;base64,Zm9v"},  {"foob", "data:x/y;base64,Zm9vYg=="}, {"\xFF\xFE\xFD", "data:x/y;base64,//79"},
    };
    for (const auto& [data, url] : cases) {
        // A new string for each case, because the function appends to what is there.
        std::string out;
        convert::appendDataUrl(out, "x/y", std::vector<uint8_t>(data.begin(), data.end()));
        EXPECT_EQ(out, url);
    }
}

TEST(HtmlWriterTest, FacesAreFollowedByTheirMetricCompatibleFaceAndFamily) {
    using convert::GenericFamily;
    // Names match whatever their case and with or without spaces. An unknown or empty name falls
    // back to serif. The last name must not count as Arial: a letter outside ASCII makes it a
    // different name and may not be dropped in the comparison.
    const std::pair<const char32_t*, GenericFamily> cases[] = {
        {U"Times New Roman", GenericFamily::kSerif},     {U"times new roman", GenericFamily::kSerif},
        {U"TimesNewRoman", GenericFamily::kSerif},       {U"Georgia", GenericFamily::kSerif},
        {U"Garamond", GenericFamily::kSerif},            {U"Book Antiqua", GenericFamily::kSerif},
        {U"Century Schoolbook", GenericFamily::kSerif},  {U"Arial", GenericFamily::kSansSerif},
        {U"Helvetica", GenericFamily::kSansSerif},       {U"Verdana", GenericFamily::kSansSerif},
        {U"Tahoma", GenericFamily::kSansSerif},          {U"Univers", GenericFamily::kSansSerif},
        {U"Courier New", GenericFamily::kMonospace},     {U"Courier", GenericFamily::kMonospace},
        {U"Lucida Console", GenericFamily::kMonospace},  {U"A Face Nobody Has", GenericFamily::kSerif},
        {U"", GenericFamily::kSerif},                    {U"Arial\u00E9", GenericFamily::kSerif},
    };
    for (const auto& [face, family] : cases) {
        SCOPED_TRACE(host::toUtf8(face));
        EXPECT_EQ(convert::genericFamilyOf(face), family);
    }
    // The texts are ready to follow a face name in a font-family list; their order matters, since
    // a browser takes the first font it has.
    EXPECT_STREQ(convert::fallbackFontsOf(GenericFamily::kSerif), "\"Liberation Serif\", serif");
    EXPECT_STREQ(convert::fallbackFontsOf(GenericFamily::kSansSerif), "\"Liberation Sans\", sans-serif");
    EXPECT_STREQ(convert::fallbackFontsOf(GenericFamily::kMonospace), "\"Liberation Mono\", monospace");
}

// The second and third values are one second apart on either side of midnight UTC. The fourth is
// the leap day of a century year divisible by 400. The last lies before the epoch, where the
// division into days must round down: -1 / 86400 cut towards zero would give day 0, a day too
// late.
TEST(HtmlWriterTest, TheConversionDate) {
    EXPECT_EQ(convert::utcDateOf(0), "1970-01-01");
    EXPECT_EQ(convert::utcDateOf(1798070399), "2026-12-23");
    EXPECT_EQ(convert::utcDateOf(1798070400), "2026-12-24");
    EXPECT_EQ(convert::utcDateOf(951782400), "2000-02-29");
    EXPECT_EQ(convert::utcDateOf(-1), "1969-12-31");
}

// A reading of the page's tags good enough for the writer's output (no comments, no raw text
// elements in the body, every '<' in text escaped): each tag opened is closed in order, and
// nothing that must stand between blocks stands inside a paragraph or a run.
std::string nestingProblem(const std::string& page) {
    // Elements without an end tag, which are not put on the stack. An element of this kind that
    // the drawn streams start to produce has to be added here, or it is reported as not closed.
    static const std::vector<std::string> kVoid = {"br", "hr", "meta", "!DOCTYPE"};
    static const std::vector<std::string> kBlocks = {"p", "hr", "header", "main", "footer"};
    static const std::vector<std::string> kInline = {"p", "span", "a"};
    // The elements open at this point, outermost first; an end tag must name the last one.
    std::vector<std::string> open;
    for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const size_t end = page.find('>', at);
        if (end == std::string::npos) return "a tag without its end";
        const std::string tag = page.substr(at + 1, end - at - 1);
        const bool closing = tag[0] == '/';
        // The name ends at the first space. Without one find_first_of gives npos, and the count,
        // even less one, is cut by substr to what is there: "/p" gives "p", and "span class=..."
        // gives "span".
        const std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" >", closing ? 1 : 0) - (closing ? 1 : 0));
        if (closing) {
            if (open.empty() || open.back() != name) return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
            open.pop_back();
            continue;
        }
        const bool block = std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
        // Looks at every open element, not just the innermost, so a rule inside a span inside a
        // paragraph is found as well.
        for (const std::string& outer : open)
            if (block && std::find(kInline.begin(), kInline.end(), outer) != kInline.end())
                return "<" + name + "> inside <" + outer + ">";
        // The content of these two is not markup and is skipped. The position is left on the "<"
        // of the end tag and the search goes on one past it, so that end tag is never read; this
        // fits, because the element was not put on the stack.
        if (name == "style" || name == "title") {
            at = page.find("</" + name + ">", at);
            if (at == std::string::npos) return "<" + name + "> not closed";
            continue;
        }
        if (std::find(kVoid.begin(), kVoid.end(), name) == kVoid.end()) open.push_back(name);
    }
    return open.empty() ? "" : "<" + open.back() + "> not closed";
}

// The characters of the page's body, entities read and tags left out but for the line breaks
// and paragraph edges, which part words as white space does.
std::string bodyText(const std::string& page) {
    std::string text;
    // A page without a body gives npos, which is not below the size, so the loop does not run and
    // the text is empty.
    for (size_t at = page.find("<body>"); at < page.size();) {
        if (page[at] != '<') {
            text += page[at++];
            continue;
        }
        const size_t end = page.find('>', at);
        const std::string tag = page.substr(at, end - at + 1);
        // "<p>" and "<p " are listed separately so that a paragraph is known with and without
        // attributes, while other tags that begin with p are not taken for one. Spans and links
        // add nothing, since they may stand in the middle of a word.
        for (const char* parting : {"<br>", "<hr ", "<p>", "<p ", "</p>"})
            if (tag.rfind(parting, 0) == 0) text += ' ';
        at = end + 1;
    }
    // The ampersand comes last: read first, "&amp;lt;" would become "&lt;" and then "<", though
    // the document said "&lt;".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#9;", "\t"}, {"&amp;", "&"}};
    // The search goes on behind the character just put in, so an ampersand that came from an
    // entity is not read a second time.
    for (const auto& [entity, character] : kEntities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), character);
    return text;
}

TEST(HtmlWriterTest, StreamsDrawnAtRandomGiveWellNestedPagesThatSayThePlainText) {
    // A fixed seed makes each run draw the same streams, so a failure can be repeated.
    std::mt19937 random(20261222);
    // The remainder is used, and not a standard distribution, because the results of those differ
    // between libraries while the numbers of mt19937 are fixed by the standard.
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    using Add = void (*)(ExpectedTokens&, uint32_t);
    // One entry for each kind of token, chosen with equal weight; r supplies the arguments. The
    // ranges go past the valid values on purpose of coverage: font 2 is not registered, alignment
    // 4 has no meaning to the writer, left indents start at -500, and a stop can lie at 0, an
    // empty slot, or beyond the fixed one at 8640.
    const Add kinds[] = {
        [](ExpectedTokens& t, uint32_t r) { t.text(r % 2 ? "Word & <b>" : "x'y\""); },
        [](ExpectedTokens& t, uint32_t) { t.paraEnd(); },
        [](ExpectedTokens& t, uint32_t) { t.lineBreak(); },
        [](ExpectedTokens& t, uint32_t) { t.tab(); },
        [](ExpectedTokens& t, uint32_t) { t.pageBreak(); },
        [](ExpectedTokens& t, uint32_t r) { r % 2 ? t.pageNumberField() : t.dateField(); },
        [](ExpectedTokens& t, uint32_t r) { t.object(r % 20, 0, 0); },
        [](ExpectedTokens& t, uint32_t r) { t.charAttr((r % 2 ? 0x8000 : 0) | (1u << (r % 4))); },
        [](ExpectedTokens& t, uint32_t r) { t.font(r % 3, 8 + r % 10); },
        [](ExpectedTokens& t, uint32_t r) { r % 2 ? t.color(r * 2654435761u & 0xFFFFFF) : t.colorReset(); },
        [](ExpectedTokens& t, uint32_t r) { t.paraIndents(static_cast<int32_t>(r % 3000) - 500, 0, -360, r % 5); },
        [](ExpectedTokens& t, uint32_t r) { t.tabStops({{static_cast<uint8_t>(r % 4), r % 9000}, {1, 8640}}); },
        [](ExpectedTokens& t, uint32_t r) { t.paraSpacing(static_cast<int32_t>(r % 400), 120); },
    };
    for (int sequence = 0; sequence < 400; ++sequence) {
        ExpectedTokens tokens;
        // From 0 to 39 tokens, so an empty stream can be drawn too.
        const uint32_t length = pick(40);
        // The kind is drawn before the argument: since C++17 the called expression is evaluated
        // before its arguments, so the order of draws does not depend on the compiler.
        for (uint32_t i = 0; i < length; ++i) kinds[pick(std::size(kinds))](tokens, random());
        // One content feeds both writers, so the page and the plain text are compared over the
        // same tokens.
        const convert::DocumentContent content = contentFromTokens(tokens.bytes(), {"Arial", "Courier New"});
        const std::string page = convert::renderHtml(content, {});
        SCOPED_TRACE(renderTokens(tokens.bytes()));
        // Nesting comes first and ends the test on failure, because bodyText relies on each "<"
        // having its ">"; without it the reading position would go back to the start of the page.
        ASSERT_EQ(nestingProblem(page), "") << page;
        // White space is collapsed on both sides because the two writers part paragraphs, lines
        // and cells differently; the words and their order must agree.
        ASSERT_EQ(collapseWhiteSpace(bodyText(page)), collapseWhiteSpace(convert::renderPlainText(content))) << page;
    }
}

}  // namespace
}  // namespace tarn::testing
