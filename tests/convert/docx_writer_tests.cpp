// SPDX-License-Identifier: MIT
// The DOCX writer over token streams written by hand: the package's parts and how they refer to
// each other, text that XML cannot hold, fields, the page, pictures for objects that are
// images and the names of the objects left out. What other programs make of the packages is
// tests/convert/clients/office_clients.sh's.
#include <gtest/gtest.h>

#include <sstream>

#include "convert/docx_writer.h"
#include "tests/convert/office_package_reading.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

// Writes the content through the DOCX writer and returns the package's raw bytes. A failed write
// is reported as a nonfatal failure with the writer's own message, and whatever had been written
// by then is still returned, so the checks that follow in the caller run on an incomplete package.
std::string docxOf(const convert::DocumentContent& content, const convert::OfficeObjects& objects = {},
                   const convert::RenderSettings& settings = {}) {
    std::ostringstream out;
    host::Failure failure;
    EXPECT_TRUE(convert::writeDocx(content, settings, objects, out, &failure)) << host::failureText(failure);
    return out.str();
}

// A missing part comes back as the text "no part NAME" instead of ending the test, so a comparison
// fails with the reason in its output. A check that something is absent would pass on that text
// too, so pair such a check with one that needs the part to be there.
std::string partOf(const std::vector<PackageMember>& members, const std::string& name) {
    const PackageMember* member = findMember(members, name);
    return member ? member->bytes : "no part " + name;
}

// What stands between <w:body> and <w:sectPr>.
std::string bodyOf(const std::vector<PackageMember>& members) {
    // The offset of 9 below is the length of "<w:body>" and the line end after it, so the two must
    // change together. If either marker is missing, the whole document is returned behind a note,
    // which equals no expected body and shows what was written instead.
    const std::string document = partOf(members, "word/document.xml");
    const size_t start = document.find("<w:body>\n");
    const size_t end = document.find("<w:sectPr>");
    if (start == std::string::npos || end == std::string::npos) return "no body in:\n" + document;
    return document.substr(start + 9, end - start - 9);
}

// A plain search of the bytes, not a reading of the XML: attribute order, quotes and spacing in
// the expected strings must match the writer's output exactly.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A header or footer has to appear in several places at once: as a part, in the content types, in
// the relationships and as a reference in the document. All four combinations are run, so that
// each place is checked both for having the entry and for lacking it.
TEST(DocxWriterTest, EveryPartIsThereAndNamedWhereThePackageSaysItIs) {
    const std::vector<uint8_t> header = ExpectedTokens().text("head").paraEnd().bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().text("foot").paraEnd().bytes();
    const struct {
        const char* name;
        bool header, footer;
    } cases[] = {{"neither", false, false}, {"a header", true, false}, {"both", true, true}, {"a footer", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null stream pointer stands for a document without that header or footer, which is
        // different from one whose stream is empty.
        const std::vector<PackageMember> members = packageMembers(docxOf(contentFromTokens(
            ExpectedTokens().text("x").paraEnd().bytes(), {}, c.header ? &header : nullptr, c.footer ? &footer : nullptr)));
        // The main text's part goes out as it is written, before the parts that name its pictures.
        std::vector<std::string> expected = {"[Content_Types].xml",   "_rels/.rels",       "docProps/core.xml",
                                             "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml",
                                             "word/settings.xml",     "word/fontTable.xml"};
        // The list is compared whole and in order, so an extra part fails as well as a missing
        // one, and with both present the header comes before the footer.
        if (c.header) expected.push_back("word/header1.xml");
        if (c.footer) expected.push_back("word/footer1.xml");
        EXPECT_EQ(memberNames(members), expected);
        const std::string types = partOf(members, "[Content_Types].xml");
        const std::string relationships = partOf(members, "word/_rels/document.xml.rels");
        const std::string document = partOf(members, "word/document.xml");
        // Compared with the flag and not just expected to be true: with only a footer, for
        // example, header1.xml must be named in neither the content types nor the relationships,
        // since an entry for it would point at no part.
        for (const auto& [part, present] : {std::pair{"header1.xml", c.header}, std::pair{"footer1.xml", c.footer}}) {
            EXPECT_EQ(contains(types, std::string("PartName=\"/word/") + part + "\""), present) << part;
            EXPECT_EQ(contains(relationships, std::string("Target=\"") + part + "\""), present) << part;
        }
        // The r:id given here and the Id in the relationships below are the two ends of one link,
        // so both are checked under the same names.
        EXPECT_EQ(contains(document, "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>"), c.header);
        EXPECT_EQ(contains(document, "<w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>"), c.footer);
        EXPECT_EQ(contains(relationships, "Id=\"rIdHeader\""), c.header) << relationships;
        EXPECT_EQ(contains(relationships, "Id=\"rIdFooter\""), c.footer) << relationships;
        for (const char* part : {"styles.xml", "settings.xml", "fontTable.xml"})
            EXPECT_TRUE(contains(relationships, std::string("Target=\"") + part + "\"")) << part;
    }
}

// In the expected bytes, EF BF BD is U+FFFD in UTF-8, which takes the place of each character XML
// 1.0 does not allow. A carriage return is allowed but must go out as &#13;, because an XML parser
// turns a literal one into a line feed.
TEST(DocxWriterTest, TextXmlCannotHoldIsReplacedAndMarkupEscaped) {
    const struct {
        const char* name;
        // None of these streams ends its paragraph, yet every expected body has a closed one: the
        // writer has to finish a paragraph left open at the end of the stream.
        ExpectedTokens tokens;
        // Some literals in the table are split before a "b" because a \x escape takes in every
        // hexadecimal digit after it, and b is one.
        std::string body;
    } cases[] = {
        {"markup characters", ExpectedTokens().text("a&b<c>d\"e"),
         "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
         "a&amp;b&lt;c&gt;d\"e</w:t></w:r></w:p>\n"},
        {"controls XML forbids", ExpectedTokens().text("x\x01y\x1Fz"),
         "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
         "x\xEF\xBF\xBDy\xEF\xBF\xBDz</w:t></w:r></w:p>\n"},
        {"a lone surrogate and U+FFFE", ExpectedTokens().textEncoding().text16(u"a\xD800" u"b\uFFFE"),
         "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
         "a\xEF\xBF\xBD" "b\xEF\xBF\xBD</w:t></w:r></w:p>\n"},
        {"a carriage return stays one", ExpectedTokens().text("a\rb"),
         "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
         "a&#13;b</w:t></w:r></w:p>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bodyOf(packageMembers(docxOf(contentFromTokens(c.tokens.bytes())))), c.body);
    }
    // A face name with quotes and markup in it, in the attributes that name it.
    const std::vector<PackageMember> members =
        packageMembers(docxOf(contentFromTokens(ExpectedTokens().font(0, 10).text("x").bytes(), {"A\"<&>\x01"})));
    // Quotes are escaped here but left bare in the text above, since only inside an attribute
    // would they end the value. The font table and the run must spell the name alike, or the run
    // would name a font the table does not list.
    EXPECT_TRUE(contains(partOf(members, "word/fontTable.xml"), "w:name=\"A&quot;&lt;&amp;&gt;\xEF\xBF\xBD\""));
    EXPECT_TRUE(contains(bodyOf(members), "w:ascii=\"A&quot;&lt;&amp;&gt;\xEF\xBF\xBD\""));
}

TEST(DocxWriterTest, FieldsAreRealFieldsAndBreaksAreBreaks) {
    // The tab carries a leader but no stops were announced, so the expected paragraph properties
    // hold no w:tabs.
    const std::string body = bodyOf(packageMembers(docxOf(contentFromTokens(
        ExpectedTokens().text("p").pageNumberField().dateField().lineBreak().text("q").pageBreak().tab('.').text("r")
            .paraEnd().bytes()))));
    // A w:fldSimple stands beside runs, not within one, so the run with "p" closes before the
    // first field and a new one opens after the second. The breaks, the tab and the texts after
    // that share this single run. The bracketed words are the results the fields show until a
    // program updates them.
    EXPECT_EQ(body,
              "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:t xml:space=\"preserve\">p</w:t>"
              "</w:r><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>[page]</w:t></w:r></w:fldSimple>"
              "<w:fldSimple w:instr=\" DATE \\@ &quot;yyyy-MM-dd&quot; \"><w:r><w:t>[date]</w:t></w:r></w:fldSimple><w:r><w:br/>"
              "<w:t xml:space=\"preserve\">q</w:t><w:br w:type=\"page\"/><w:tab/><w:t xml:space=\"preserve\">r</w:t>"
              "</w:r></w:p>\n");
}

TEST(DocxWriterTest, ParagraphPropertiesInTheSchemasOrder) {
    // Stops unsorted with an empty slot and two at one place, as streams announce them; the
    // leader comes with the paragraph's first tab.
    const std::string body = bodyOf(packageMembers(docxOf(contentFromTokens(
        ExpectedTokens().paraIndents(720, 360, -360, 2).paraSpacing(120, -5)
            .tabStops({{1, 8640}, {0, 0}, {2, 4320}, {3, 4320}, {0, 1440}}).tab().tab('-').text("x").paraEnd()
            .paraIndents(0, 0, 0, 7).text("y").paraEnd().bytes()))));
    // The five stops become three: they are sorted by position, the empty slot at 0 goes, and of
    // the two at 4320 the first announced (centre) stays. The one hyphen leader goes on all of
    // them. The first-line indent of -360 becomes a hanging indent of 360, and the space after of
    // -5 becomes 0. In the second paragraph, indents of zero write no w:ind at all.
    EXPECT_EQ(body,
              "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:leader=\"hyphen\" w:pos=\"1440\"/>"
              "<w:tab w:val=\"center\" w:leader=\"hyphen\" w:pos=\"4320\"/>"
              "<w:tab w:val=\"right\" w:leader=\"hyphen\" w:pos=\"8640\"/></w:tabs>"
              "<w:spacing w:before=\"120\" w:after=\"0\"/><w:ind w:left=\"720\" w:right=\"360\" w:hanging=\"360\"/>"
              "<w:jc w:val=\"center\"/></w:pPr><w:r><w:tab/><w:tab/><w:t xml:space=\"preserve\">x</w:t></w:r></w:p>\n"
              // Tab stops end with their paragraph, the spacing holds until changed; an alignment
              // code beyond justified is left.
              "<w:p><w:pPr><w:spacing w:before=\"120\" w:after=\"0\"/></w:pPr><w:r><w:t xml:space=\"preserve\">y</w:t>"
              "</w:r></w:p>\n");
}

TEST(DocxWriterTest, ThePageIsTheDocumentsOrLetterPaper) {
    // The layout's numbers are width, height, then the left, top, right and bottom margins, while
    // w:pgMar names them from the top. All six differ, so two of them swapped would show.
    const std::string stated = partOf(
        packageMembers(docxOf(contentFromTokens(
            ExpectedTokens().pageLayout({11906, 16838, 1700, 1000, 1800, 900}).text("x").bytes()))),
        "word/document.xml");
    EXPECT_TRUE(contains(stated, "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1000\" w:right=\"1800\" "
                                 "w:bottom=\"900\" w:left=\"1700\""))
        << stated;
    // Margins wider than the page: no page the document could mean.
    for (const ExpectedTokens& tokens : {ExpectedTokens().text("x"),
                                         ExpectedTokens().pageLayout({12240, 15840, 9000, 0, 9000, 0}).text("x")}) {
        // The second layout's side margins add up to 18000 twips on a page 12240 wide. It is then
        // dropped as a whole: the top and bottom margins of 0, possible in themselves, also give
        // way to the default of 1440.
        const std::string document = partOf(packageMembers(docxOf(contentFromTokens(tokens.bytes()))), "word/document.xml");
        EXPECT_TRUE(contains(document, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                                       "w:bottom=\"1440\" w:left=\"1440\""))
            << document;
    }
}

TEST(DocxWriterTest, ImagesArePicturesAndOtherObjectsAreNamed) {
    // Objects 9 and 10 have no entry among the objects read below, so they can only be left out
    // and named.
    const std::vector<uint8_t> header = ExpectedTokens().object(9, 0, 0).bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().object(10, 0, 0).bytes();
    const convert::DocumentContent content = contentFromTokens(
        ExpectedTokens().pageLayout({12240, 15840, 1440, 1440, 1440, 1440}).object(5, 0, 0).object(6, 0, 0)
            .object(7, 0, 0).object(8, 0, 0).bytes(),
        {}, &header, &footer);
    std::vector<host::ObjectRead> read(4);
    read[0] = {"5", true, false, true, 0, pngOfSize(1248, 100)};  // wider than the text: made to fit its 6.5 inches
    read[1] = {"6", true, false, true, 0, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}};
    read[2] = {"7", true, true, true, 0, pngOfSize(10, 10)};  // a read failed: not whole
    // Four bytes are enough for the JPEG signature but hold no frame to give a size. It still
    // counts as a picture.
    read[3] = {"8", true, false, true, 0, {0xFF, 0xD8, 0xFF, 0xE0}};
    std::vector<std::string> leftOut;
    // The writer fills leftOut through the pointer it is given, so the list can be checked only
    // after this call.
    const std::vector<PackageMember> members = packageMembers(docxOf(content, {&read, &leftOut}));
    // In the order a reader meets them: the header's, the main text's, the footer's.
    EXPECT_EQ(leftOut, (std::vector<std::string>{"9", "6", "7", "10"}));
    // Media files are numbered by the pictures written, not by object: objects 5 and 8 become
    // image1 and image2, with nothing counted for 6 and 7 between them.
    const PackageMember* png = findMember(members, "word/media/image1.png");
    ASSERT_TRUE(png);
    // The picture must be in the package without compression and byte for byte as it was read.
    EXPECT_TRUE(png->stored);
    EXPECT_EQ(png->bytes, std::string(read[0].bytes.begin(), read[0].bytes.end()));
    ASSERT_TRUE(findMember(members, "word/media/image2.jpeg"));
    const std::string types = partOf(members, "[Content_Types].xml");
    EXPECT_TRUE(contains(types, "<Default Extension=\"png\" ContentType=\"image/png\"/>")) << types;
    EXPECT_TRUE(contains(types, "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>")) << types;
    const std::string relationships = partOf(members, "word/_rels/document.xml.rels");
    EXPECT_TRUE(contains(relationships, "Id=\"rIdImage1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                        "relationships/image\" Target=\"media/image1.png\""))
        << relationships;
    // Drawing sizes are in EMU, 914400 to the inch and so 635 to the twip: 9360 twips give 5943600
    // and 750 give 476250.
    const std::string body = bodyOf(members);
    // 1248 pixels are 18720 twips, cut to the 9360 of the text; 100 pixels high become 750 twips.
    EXPECT_TRUE(contains(body, "<wp:extent cx=\"5943600\" cy=\"476250\"/>")) << body;
    EXPECT_TRUE(contains(body, "<a:blip r:embed=\"rIdImage1\"/>")) << body;
    EXPECT_TRUE(contains(body, "[object 6]") && contains(body, "[object 7]")) << body;
    // The closing tag in the search keeps this to the placeholder shown as text; the same words
    // elsewhere, as in an attribute, would not fail it.
    EXPECT_FALSE(contains(body, "[object 5]</w:t>")) << body;
    EXPECT_TRUE(contains(partOf(members, "word/header1.xml"), "[object 9]"));
    // Without the objects read, every one is left out.
    leftOut.clear();
    // Only the list matters here, so the package returned is ignored. With no objects to look
    // into, even the PNG of object 5 is named.
    docxOf(content, {nullptr, &leftOut});
    EXPECT_EQ(leftOut, (std::vector<std::string>{"9", "5", "6", "7", "8", "10"}));
}

TEST(DocxWriterTest, OneDocumentAlwaysMakesTheSamePackage) {
    // The stream turns bold on (bit 1 with the 0x8000 flag) and names a font, so that the
    // comparison covers styled text as well as the fixed parts.
    const convert::DocumentContent content =
        contentFromTokens(ExpectedTokens().charAttr(1 | 0x8000).text("bold").paraEnd().bytes(), {"Arial"});
    convert::RenderSettings settings;
    settings.title = U"notes <1>.wps";
    const std::string first = docxOf(content, {}, settings);
    // The packages are compared as whole byte strings, so anything taken from the clock or from
    // chance, in a part or in the ZIP's own headers, could make them differ.
    EXPECT_EQ(docxOf(content, {}, settings), first);
    EXPECT_TRUE(contains(partOf(packageMembers(first), "docProps/core.xml"), "<dc:title>notes &lt;1&gt;.wps</dc:title>"));
}

}  // namespace
}  // namespace tarn::testing
