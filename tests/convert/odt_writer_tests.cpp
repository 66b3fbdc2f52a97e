// SPDX-License-Identifier: MIT
// The ODT writer over token streams written by hand: the package's signature (mimetype first
// and stored), the manifest, spaces that ODF would collapse, page breaks, tab stops measured from
// the indent, the page layout and master page, pictures and objects left out. What other
// programs make of the packages is tests/convert/clients/office_clients.sh's.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "convert/odt_writer.h"
#include "tests/convert/office_package_reading.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {
namespace {

// Each test feeds hand-built tokens through contentFromTokens and odtOf, which runs the writer
// into memory, then unpacks the package and looks for exact XML text in one part. Body text and
// its automatic styles are looked for in content.xml; the page layout, header and footer in
// styles.xml. Because the comparisons are literal, a change in attribute order, style numbering or
// line breaks in the writer fails them even when the document means the same. The tests share no
// state beyond the media type constant.
constexpr char kMediaType[] = "application/vnd.oasis.opendocument.text";

// A failed write is recorded with EXPECT, so the test goes on with whatever bytes reached the
// stream and later checks may fail as a consequence; the first message carries the cause. With the
// default objects no object has been read and none are collected as left out.
std::string odtOf(const convert::DocumentContent& content, const convert::OfficeObjects& objects = {}) {
    std::ostringstream out;
    host::Failure failure;
    EXPECT_TRUE(convert::writeOdt(content, {}, objects, out, &failure)) << host::failureText(failure);
    return out.str();
}

// A missing part comes back as a short message instead of a null dereference, so a failed
// comparison prints which part was absent.
std::string partOf(const std::vector<PackageMember>& members, const std::string& name) {
    const PackageMember* member = findMember(members, name);
    return member ? member->bytes : "no part " + name;
}

// The body's paragraphs, one a line.
std::string bodyOf(const convert::DocumentContent& content) {
    // The newline belongs to the opening marker searched for, so the first paragraph starts right
    // after it. When either marker is absent the whole XML is returned, to show in the failure
    // what was written.
    const std::string xml = partOf(packageMembers(odtOf(content)), "content.xml");
    const size_t start = xml.find("<office:text>\n");
    const size_t end = xml.find("</office:text>");
    if (start == std::string::npos || end == std::string::npos) return "no body in:\n" + xml;
    // 14 is the length of the opening marker: 13 characters of tag and the newline. The result
    // keeps the newline after each paragraph.
    return xml.substr(start + 14, end - start - 14);
}

std::string bodyOf(const ExpectedTokens& tokens) { return bodyOf(contentFromTokens(tokens.bytes())); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OdtWriterTest, MimetypeComesFirstStoredAsItIsSoThePackageSaysItsType) {
    // The assertion on the size comes before the indexing below: 30 bytes of header and 8 of name
    // put the type at offset 38, and everything read here lies before that offset plus the type's
    // length.
    const std::string package = odtOf(contentFromTokens(ExpectedTokens().text("x").bytes()));
    // A local header of 30 bytes, the name, no extra field, then the type itself.
    ASSERT_GT(package.size(), 38u + std::strlen(kMediaType));
    EXPECT_EQ(package.substr(0, 4), "PK\x03\x04");
    // ZIP header numbers are little-endian, low byte first, and the shift binds tighter than the
    // or. Method 0 means stored, so the type can be read without inflating anything.
    EXPECT_EQ(package[8] | package[9] << 8, 0) << "compression method";
    EXPECT_EQ(package[26] | package[27] << 8, 8) << "name length";
    EXPECT_EQ(package[28] | package[29] << 8, 0) << "extra field length";
    EXPECT_EQ(package.substr(30, 8), "mimetype");
    // This offset holds only because the name is 8 bytes and the extra field is empty, as the two
    // checks above establish.
    EXPECT_EQ(package.substr(38, std::strlen(kMediaType)), kMediaType);
    const std::vector<PackageMember> members = packageMembers(package);
    EXPECT_EQ(memberNames(members),
              (std::vector<std::string>{"mimetype", "META-INF/manifest.xml", "content.xml", "styles.xml", "meta.xml"}));
    const std::string manifest = partOf(members, "META-INF/manifest.xml");
    // Each entry begins with the quote that opens the attribute's value, so it joins directly onto
    // the attribute name. The package itself is listed as "/" and carries the version and media
    // type.
    for (const char* entry : {"\"/\" manifest:version=\"1.2\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"",
                              "\"content.xml\"", "\"styles.xml\"", "\"meta.xml\""})
        EXPECT_TRUE(contains(manifest, std::string("manifest:full-path=") + entry)) << entry;
}

// A space is kept literal only when it follows visible text; the rest of its run becomes one
// element with a count, which is omitted for one. Four spaces after "a" give one literal space and
// a count of 3, while two at the start give a count of 2. The run is tracked across separate text
// tokens and is written out before a span opens.
TEST(OdtWriterTest, SpacesOdfWouldCollapseAreSpaceElements) {
    const struct {
        const char* name;
        ExpectedTokens tokens;
        std::string paragraph;
    } cases[] = {
        {"one space between words", ExpectedTokens().text("a b"), "a b"},
        {"a run of spaces", ExpectedTokens().text("a    b"), "a <text:s text:c=\"3\"/>b"},
        {"two, the second a space element", ExpectedTokens().text("a  b"), "a <text:s/>b"},
        {"at the paragraph's start", ExpectedTokens().text("  a"), "<text:s text:c=\"2\"/>a"},
        {"after a tab", ExpectedTokens().text("a").tab().text(" b"), "a<text:tab/><text:s/>b"},
        {"across pieces of text", ExpectedTokens().text("a ").text(" b"), "a <text:s/>b"},
        {"before a format change", ExpectedTokens().text("a  ").charAttr(1 | 0x8000).text("b"),
         "a <text:s/><text:span text:style-name=\"T1\">b</text:span>"},
        {"markup and controls", ExpectedTokens().text("<&>\x02"), "&lt;&amp;&gt;\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = bodyOf(c.tokens);
        // Each case is a single paragraph, so the first ">" ends its opening tag and the last
        // closing tag ends it. Cutting there leaves the paragraph's style name out of the
        // comparison.
        const size_t open = body.find('>');
        const size_t close = body.rfind("</text:p>");
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << body;
        EXPECT_EQ(body.substr(open + 1, close - open - 1), c.paragraph);
    }
}

TEST(OdtWriterTest, APageBreakStartsAParagraphThatBreaksThePage) {
    // Three styles come out of identical formatting: P1 for the first paragraph, P2 for those that
    // break the page, and P3 for "d", which does neither. The break before "c" follows a paragraph
    // end, so it adds no empty paragraph.
    EXPECT_EQ(bodyOf(ExpectedTokens().text("a").pageBreak().text("b").paraEnd().pageBreak().text("c").paraEnd()
                         .text("d").pageBreak()),
              // Text before the break keeps its paragraph; one that starts with the break breaks
              // before itself; a break at the very end still breaks, before an empty paragraph.
              "<text:p text:style-name=\"P1\">a</text:p>\n<text:p text:style-name=\"P2\">b</text:p>\n"
              "<text:p text:style-name=\"P2\">c</text:p>\n<text:p text:style-name=\"P3\">d</text:p>\n"
              "<text:p text:style-name=\"P2\"></text:p>\n");
    // Two paragraphs are enough to declare both P1 and P2, whose definitions stand in content.xml
    // beside the body.
    const std::string styles = partOf(packageMembers(odtOf(contentFromTokens(
                                          ExpectedTokens().text("a").pageBreak().text("b").bytes()))),
                                      "content.xml");
    EXPECT_TRUE(contains(styles, "<style:style style:name=\"P2\" style:family=\"paragraph\" "
                                 "style:parent-style-name=\"Standard\"><style:paragraph-properties fo:margin-left=\"0pt\" "
                                 "fo:margin-right=\"0pt\" fo:text-indent=\"0pt\" fo:margin-top=\"0pt\" "
                                 "fo:margin-bottom=\"0pt\" fo:text-align=\"left\" fo:break-before=\"page\"/>"))
        << styles;
    // Only the first paragraph names the master page.
    EXPECT_TRUE(contains(styles, "style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" "
                                 "style:master-page-name=\"Standard\""))
        << styles;
}

TEST(OdtWriterTest, TabStopsAreMeasuredFromTheIndent) {
    // Positions are in twips, 20 to a point, and given out of order; the output is sorted. The
    // indent of 1440 is 72pt, so the stop at 2880 (144pt) is written as 72pt, 4320 as 144pt and
    // 8640 as 360pt. The stop at 720 lies left of the indent and does not appear. The "=" of the
    // tab becomes the leader of each stop written.
    const std::string content = partOf(
        packageMembers(odtOf(contentFromTokens(ExpectedTokens().paraIndents(1440, 0, -720, 3)
                                                   .tabStops({{1, 8640}, {0, 720}, {3, 4320}, {2, 2880}})
                                                   .tab('=').text("x").paraEnd().bytes()))),
        "content.xml");
    EXPECT_TRUE(contains(content,
                         "<style:paragraph-properties fo:margin-left=\"72pt\" fo:margin-right=\"0pt\" "
                         "fo:text-indent=\"-36pt\" fo:margin-top=\"0pt\" fo:margin-bottom=\"0pt\" fo:text-align=\"justify\">"
                         "<style:tab-stops>"
                         "<style:tab-stop style:position=\"72pt\" style:type=\"center\" style:leader-type=\"double\" "
                         "style:leader-style=\"solid\" style:leader-text=\"=\"/>"
                         "<style:tab-stop style:position=\"144pt\" style:type=\"char\" style:char=\".\" "
                         "style:leader-type=\"double\" style:leader-style=\"solid\" style:leader-text=\"=\"/>"
                         "<style:tab-stop style:position=\"360pt\" style:type=\"right\" style:leader-type=\"double\" "
                         "style:leader-style=\"solid\" style:leader-text=\"=\"/>"
                         "</style:tab-stops></style:paragraph-properties>"))
        << content;
}

TEST(OdtWriterTest, ThePageLayoutAndTheMasterPageHoldTheHeaderAndFooter) {
    const std::vector<uint8_t> header = ExpectedTokens().text("Page ").pageNumberField().paraEnd().bytes();
    const std::vector<uint8_t> footer = ExpectedTokens().charAttr(2 | 0x8000).dateField().bytes();
    // The last four numbers of the layout are the left, top, right and bottom margins: 1700, 1000,
    // 1800 and 900 twips become 85pt, 50pt, 90pt and 45pt. The page is 792pt wide and 612pt high,
    // hence landscape.
    const std::vector<PackageMember> members = packageMembers(odtOf(contentFromTokens(
        ExpectedTokens().pageLayout({15840, 12240, 1700, 1000, 1800, 900}).text("x").bytes(), {}, &header, &footer)));
    const std::string styles = partOf(members, "styles.xml");
    EXPECT_TRUE(contains(styles, "<style:page-layout-properties fo:page-width=\"792pt\" fo:page-height=\"612pt\" "
                                 "fo:margin-top=\"50pt\" fo:margin-bottom=\"45pt\" fo:margin-left=\"85pt\" "
                                 "fo:margin-right=\"90pt\" style:print-orientation=\"landscape\"/>"))
        << styles;
    // Header and footer paragraphs have the same formatting and share MP1. The footer's tokens
    // have no paragraph end, yet its paragraph is still closed. Without a date supplied, the date
    // field shows its placeholder.
    EXPECT_TRUE(contains(styles, "<style:master-page style:name=\"Standard\" style:page-layout-name=\"PageLayout\">"
                                 "<style:header><text:p text:style-name=\"MP1\">Page <text:page-number "
                                 "text:select-page=\"current\">[page]</text:page-number></text:p>\n</style:header>"
                                 "<style:footer><text:p text:style-name=\"MP1\"><text:span text:style-name=\"MT2\">"
                                 "<text:date style:data-style-name=\"IsoDate\">[date]</text:date></text:span></text:p>\n</style:footer></style:master-page>"))
        << styles;
    // The parts' styles are declared in the part that uses them.
    EXPECT_TRUE(contains(styles, "<style:style style:name=\"MT2\" style:family=\"text\">"
                                 "<style:text-properties fo:font-style=\"italic\"/></style:style>"))
        << styles;
    // The prefix M keeps these names apart from the body's P and T styles; a style used only by
    // the footer must not be declared with the body's.
    EXPECT_FALSE(contains(partOf(members, "content.xml"), "MT2"));
}

TEST(OdtWriterTest, ImagesArePicturesAndOtherObjectsAreNamed) {
    const std::vector<uint8_t> footer = ExpectedTokens().object(9, 0, 0).bytes();
    // Objects 5 and 6 stand in the body and 9 in the footer; only the first two get a read result
    // below, so 9 covers an object with no result at all.
    const convert::DocumentContent content =
        contentFromTokens(ExpectedTokens().object(5, 0, 0).object(6, 0, 0).bytes(), {}, nullptr, &footer);
    std::vector<host::ObjectRead> read(2);
    // Ten bytes are the start of a GIF: the signature, then width and height as little-endian
    // pairs, 96 and 48. The picture's size in the frame below comes from them.
    read[0] = {"5", true, false, true, 0, {'G', 'I', 'F', '8', '9', 'a', 96, 0, 48, 0}};
    read[1] = {"6", false, false, false, 0, {}};  // could not be opened
    std::vector<std::string> leftOut;
    const std::vector<PackageMember> members = packageMembers(odtOf(content, {&read, &leftOut}));
    // Both the object that failed to open and the one without a result are reported, the body's
    // before the footer's.
    EXPECT_EQ(leftOut, (std::vector<std::string>{"6", "9"}));
    const PackageMember* gif = findMember(members, "Pictures/image1.gif");
    ASSERT_TRUE(gif);
    // GIF data is already compressed, so it is stored as it is.
    EXPECT_TRUE(gif->stored);
    EXPECT_TRUE(contains(partOf(members, "META-INF/manifest.xml"),
                         "<manifest:file-entry manifest:full-path=\"Pictures/image1.gif\" manifest:media-type=\"image/gif\"/>"));
    const std::string body = partOf(members, "content.xml");
    // 96 by 48 pixels: an inch by half an inch.
    EXPECT_TRUE(contains(body, "<draw:frame draw:name=\"Picture 1\" text:anchor-type=\"as-char\" svg:width=\"72pt\" "
                               "svg:height=\"36pt\"><draw:image xlink:href=\"Pictures/image1.gif\""))
        << body;
    // An object left out still leaves its placeholder in the part where it stood, the body's here
    // and the footer's in styles.xml.
    EXPECT_TRUE(contains(body, "[object 6]"));
    EXPECT_TRUE(contains(partOf(members, "styles.xml"), "[object 9]"));
}

}  // namespace
}  // namespace tarn::testing
