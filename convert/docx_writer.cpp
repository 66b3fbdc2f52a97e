// SPDX-License-Identifier: MIT
#include "convert/docx_writer.h"

#include <algorithm>
#include <cstdio>

#include "convert/office_package.h"
#include "convert/office_paragraphs.h"
#include "convert/xml_element_writer.h"
#include "convert/zip_archive.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::Failure;
using host::fieldKind;
using host::kFieldKindPageNumber;
using host::TabStop;
using host::Token;

namespace {

using Attribute = XmlElementWriter::Attribute;

constexpr Attribute kPartNamespaces[] = {
    {"xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"xmlns:wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"xmlns:pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
};
// The parts that need only WordprocessingML's own names.
constexpr Attribute kMainNamespace[] = {kPartNamespaces[0]};
constexpr char kRelationshipTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kContentTypes[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
// A twip is 635 of DrawingML's English Metric Units (914400 to the inch).
constexpr uint64_t kEmuPerTwip = 635;
// WordprocessingML's largest font size: 1638 points, in half points.
constexpr uint32_t kLargestHalfPoints = 3276;
constexpr auto kStandalone = XmlElementWriter::Standalone::kYes;

std::string number(int64_t value) { return std::to_string(value); }

// The many properties that are one element with one value: <w:sz w:val="24"/>.
template <typename Value>
void valueElement(XmlElementWriter& xml, std::string_view name, Value value) {
    xml.open(name);
    xml.attribute("w:val", value);
    xml.close();
}

// All four of a run's font slots in one face.
void runFonts(XmlElementWriter& xml, std::u32string_view face) {
    xml.open("w:rFonts");
    for (const char* slot : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) xml.attribute(slot, face);
    xml.close();
}

void fontSize(XmlElementWriter& xml, uint32_t halfPoints) {
    valueElement(xml, "w:sz", halfPoints);
    valueElement(xml, "w:szCs", halfPoints);
}

// The run properties, in the order the schema gives them; none at all for a run in the defaults.
void runProperties(XmlElementWriter& xml, const CharacterFormat& format, const std::vector<std::u32string>& fontFaces) {
    const bool face = format.font && *format.font < fontFaces.size() && !fontFaces[*format.font].empty();
    if (!face && (format.attributes & (kBold | kItalic | kStrikeThrough | kUnderline)) == 0 && !format.color &&
        format.points == 0)
        return;
    xml.open("w:rPr");
    if (face) runFonts(xml, fontFaces[*format.font]);
    if (format.attributes & kBold) xml.emptyElement("w:b");
    if (format.attributes & kItalic) xml.emptyElement("w:i");
    if (format.attributes & kStrikeThrough) xml.emptyElement("w:strike");
    if (format.color) valueElement(xml, "w:color", std::string_view(hexColor(*format.color)).substr(1));
    if (format.points != 0) fontSize(xml, std::min(format.points * 2, kLargestHalfPoints));
    if (format.attributes & kUnderline) valueElement(xml, "w:u", "single");
    xml.close();
}

const char* tabValue(const TabStop& stop) {
    switch (tabAlignment(stop)) {
        case TabAlignment::kRight: return "right";
        case TabAlignment::kCenter: return "center";
        case TabAlignment::kDecimal: return "decimal";
        // Left shares its result with any value outside the enumeration.
        case TabAlignment::kLeft: break;
    }
    return "left";
}

// The leaders Works draws, as WordprocessingML has them; a double line has no match, and the
// heavy line is the nearest.
const char* leaderValue(uint32_t leader) {
    switch (leader) {
        case '.': return "dot";
        case '-': return "hyphen";
        case '_': return "underscore";
        case '=': return "heavy";
        // Null tells the caller to leave the w:leader attribute out.
        default: return nullptr;
    }
}

void paragraphProperties(XmlElementWriter& xml, const ParagraphFormat& format, uint32_t leader) {
    xml.open("w:pPr");
    const std::vector<TabStop> stops = orderedTabStops(format);
    if (!stops.empty()) {
        xml.open("w:tabs");
        for (const TabStop& stop : stops) {
            xml.open("w:tab");
            xml.attribute("w:val", tabValue(stop));
            if (const char* value = leaderValue(leader)) xml.attribute("w:leader", value);
            xml.attribute("w:pos", stop.position);
            xml.close();
        }
        xml.close();
    }
    // Space before and after is unsigned in the schema.
    xml.open("w:spacing");
    xml.attribute("w:before", std::max(0, format.spaceBefore));
    xml.attribute("w:after", std::max(0, format.spaceAfter));
    xml.close();
    if (format.leftIndent != 0 || format.rightIndent != 0 || format.firstLineIndent != 0) {
        xml.open("w:ind");
        xml.attribute("w:left", format.leftIndent);
        xml.attribute("w:right", format.rightIndent);
        if (format.firstLineIndent >= 0)
            xml.attribute("w:firstLine", format.firstLineIndent);
        else
            xml.attribute("w:hanging", -int64_t{format.firstLineIndent});
        xml.close();
    }
    static const char* const kAlignments[] = {"left", "right", "center", "both"};
    if (format.alignment != 0 && format.alignment < std::size(kAlignments))
        valueElement(xml, "w:jc", kAlignments[format.alignment]);
    xml.close();
}

// The main text's relationship to its k-th picture (from 1).
std::string pictureRelationship(size_t k) { return "rIdImage" + number(k); }

// DrawingML's size of a picture, in its units.
void extent(XmlElementWriter& xml, const char* name, const PictureSize& size) {
    xml.open(name);
    xml.attribute("cx", size.width * kEmuPerTwip);
    xml.attribute("cy", size.height * kEmuPerTwip);
    xml.close();
}

// Writes one stream's paragraphs as <w:p> elements. A paragraph's content is kept until its
// end, when its properties (the tab stops' leader is known only then) go before it; the runs of
// one character format are one <w:r>.
class DocxParagraphs : public OfficeParagraphs {
public:
    DocxParagraphs(XmlElementWriter& out, const std::vector<std::u32string>& fontFaces, const OfficeObjects* objects,
                   std::vector<Picture>* pictures, uint32_t textWidth)
        : out_(out), fontFaces_(fontFaces), objects_(objects), pictures_(pictures), textWidth_(textWidth) {}

    // Lets headerFooterPart notice a stream that gave no paragraph at all.
    bool wroteParagraph() const { return wroteParagraph_; }

protected:
    void runText(std::string_view characters, const CharacterFormat& format) override {
        openRun(format);
        body_.open("w:t");
        body_.attribute("xml:space", "preserve");
        body_.text(characters);
        body_.close();
    }

    void tab(const CharacterFormat& format) override {
        openRun(format);
        body_.emptyElement("w:tab");
    }

    void lineBreak(const CharacterFormat& format) override {
        openRun(format);
        body_.emptyElement("w:br");
    }

    void pageBreak(const CharacterFormat& format) override {
        openRun(format);
        body_.open("w:br");
        body_.attribute("w:type", "page");
        body_.close();
    }

    // A simple field: the word processor shows its result, the placeholder, until it updates the
    // field (Word and LibreOffice do so in the header and footer as they lay out each page).
    // A field's markup depends on its kind and its format alone: it is made once for each kind
    // and format in turn, since a document with fields often has many of one kind in a row.
    void field(const Token& field, const CharacterFormat& format) override {
        closeRun();
        FieldMarkup& markup = fieldMarkup_[fieldKind(field) == kFieldKindPageNumber ? 0 : 1];
        if (!markup.made || !(markup.format == format)) {
            XmlElementWriter& xml = markup.xml;
            xml.clear();
            xml.open("w:fldSimple");
            xml.attribute("w:instr", fieldKind(field) == kFieldKindPageNumber ? " PAGE " : " DATE \\@ \"yyyy-MM-dd\" ");
            xml.open("w:r");
            runProperties(xml, format, fontFaces_);
            xml.open("w:t");
            xml.text(fieldPlaceholder(field));
            xml.close();
            xml.close();
            xml.close();
            markup.format = format;
            markup.made = true;
        }
        body_.append(markup.xml);
    }

    void object(const Token& object, size_t index, const CharacterFormat& format) override {
        const std::optional<ImageFormat> image = objects_ ? objectImage(*objects_, index) : std::nullopt;
        if (!image) {
            if (objects_) noteLeftOut(*objects_, object.objectName);
            runText(host::toUtf8(objectPlaceholder(object)), format);
            return;
        }
        closeRun();
        const size_t k = pictures_->size() + 1;
        pictures_->push_back(
            {"word/media/image" + number(k) + "." + image->extension, *image, &(*objects_->read)[index].bytes});
        const PictureSize size = pictureSize(*image, textWidth_);
        XmlElementWriter& xml = body_;
        xml.open("w:r");
        runProperties(xml, format, fontFaces_);
        xml.open("w:drawing");
        xml.open("wp:inline");
        for (const char* distance : {"distT", "distB", "distL", "distR"}) xml.attribute(distance, 0);
        extent(xml, "wp:extent", size);
        xml.open("wp:docPr");
        xml.attribute("id", k);
        xml.attribute("name", "Picture " + number(k));
        xml.attribute("descr", objectPlaceholder(object));
        xml.close();
        xml.open("a:graphic");
        xml.open("a:graphicData");
        xml.attribute("uri", "http://schemas.openxmlformats.org/drawingml/2006/picture");
        xml.open("pic:pic");
        xml.open("pic:nvPicPr");
        xml.open("pic:cNvPr");
        xml.attribute("id", k);
        xml.attribute("name", "image" + number(k) + "." + image->extension);
        xml.close();
        xml.emptyElement("pic:cNvPicPr");
        xml.close();  // pic:nvPicPr
        xml.open("pic:blipFill");
        xml.open("a:blip");
        xml.attribute("r:embed", pictureRelationship(k));
        xml.close();
        xml.open("a:stretch");
        xml.emptyElement("a:fillRect");
        xml.close();
        xml.close();  // pic:blipFill
        xml.open("pic:spPr");
        xml.open("a:xfrm");
        xml.open("a:off");
        xml.attribute("x", 0);
        xml.attribute("y", 0);
        xml.close();
        extent(xml, "a:ext", size);
        xml.close();  // a:xfrm
        xml.open("a:prstGeom");
        xml.attribute("prst", "rect");
        xml.emptyElement("a:avLst");
        xml.close();
        xml.close();  // pic:spPr
        xml.close();  // pic:pic
        xml.close();  // a:graphicData
        xml.close();  // a:graphic
        xml.close();  // wp:inline
        xml.close();  // w:drawing
        xml.close();  // w:r
    }

    size_t heldBytes() const override { return body_.xml().size(); }

    void startEarly(const ParagraphFormat& format, uint32_t leader) override {
        out_.open("w:p");
        // Paragraphs in a row mostly share their properties: made again only when they change.
        if (!properties_.made || !(properties_.format == format) || properties_.leader != leader) {
            properties_.xml.clear();
            paragraphProperties(properties_.xml, format, leader);
            properties_.format = format;
            properties_.leader = leader;
            properties_.made = true;
        }
        out_.append(properties_.xml);
        started_ = true;
    }

    void handOnHeld() override { out_.takeFrom(body_); }
    bool pageBreakEndsParagraph() const override { return false; }

    void paragraph(const ParagraphFormat& format, uint32_t leader) override {
        closeRun();
        if (!started_) startEarly(format, leader);
        out_.takeFrom(body_);
        out_.close();
        out_.text("\n");
        body_.clear();
        started_ = false;
        wroteParagraph_ = true;
    }

private:
    void openRun(const CharacterFormat& format) {
        if (runOpen_ && format == runFormat_) return;
        closeRun();
        body_.open("w:r");
        runProperties(body_, format, fontFaces_);
        runOpen_ = true;
        runFormat_ = format;
    }

    void closeRun() {
        if (!runOpen_) return;
        body_.close();
        runOpen_ = false;
    }

    XmlElementWriter& out_;
    const std::vector<std::u32string>& fontFaces_;
    const OfficeObjects* objects_;  // null: every object is left out unnamed (the header, the footer)
    std::vector<Picture>* pictures_;
    uint32_t textWidth_;
    XmlElementWriter body_;
    // The last field markup of each kind (page number, date) and the format it was made for.
    struct FieldMarkup {
        XmlElementWriter xml;
        CharacterFormat format;
        bool made = false;
    };
    FieldMarkup fieldMarkup_[2];
    CharacterFormat runFormat_;
    bool runOpen_ = false;
    bool started_ = false;  // the open paragraph's start went out
    // The last paragraph properties made, and what for.
    struct Properties {
        XmlElementWriter xml;
        ParagraphFormat format;
        uint32_t leader = 0;
        bool made = false;
    };
    Properties properties_;
    bool wroteParagraph_ = false;
};

// A header or footer part: its root element around the stream's paragraphs. The part holds at
// least one paragraph, as the schema asks.
std::string headerFooterPart(const char* root, const StreamContent& stream, const DocumentContent& content,
                             std::vector<std::string>* leftOut) {
    XmlElementWriter xml;
    xml.declaration(kStandalone);
    xml.open(root);
    xml.attributes(kPartNamespaces);
    xml.text("\n");
    // Pictures would need relationships of the part's own; its objects stay placeholders.
    OfficeObjects none;
    none.leftOut = leftOut;
    DocxParagraphs paragraphs(xml, content.fontFaces, &none, nullptr, 0);
    paragraphs.write(stream);
    if (!paragraphs.wroteParagraph()) {
        xml.emptyElement("w:p");
        xml.text("\n");
    }
    xml.close();
    xml.text("\n");
    return xml.finish();
}

// A page margin and its name: <w:pgMar w:top="1440" .../>.
struct Margin {
    const char* name;
    uint32_t value;
};

// The main text's part, streamed (office_package.h): each paragraph goes out once written.
void documentPart(XmlElementWriter& xml, const DocumentContent& content, const OfficeObjects& objects,
                  const PageGeometry& page, std::vector<Picture>* pictures) {
    xml.declaration(kStandalone);
    xml.open("w:document");
    xml.attributes(kPartNamespaces);
    xml.text("\n");
    xml.open("w:body");
    xml.text("\n");
    DocxParagraphs(xml, content.fontFaces, &objects, pictures, page.textWidth()).write(content.main);
    xml.open("w:sectPr");
    const auto reference = [&](const char* name, const char* id) {
        xml.open(name);
        xml.attribute("w:type", "default");
        xml.attribute("r:id", id);
        xml.close();
    };
    if (content.header) reference("w:headerReference", "rIdHeader");
    if (content.footer) reference("w:footerReference", "rIdFooter");
    // A page wider than high says so too: Word prints by the orientation, not by the size.
    xml.open("w:pgSz");
    xml.attribute("w:w", page.width);
    xml.attribute("w:h", page.height);
    if (page.landscape()) xml.attribute("w:orient", "landscape");
    xml.close();
    // The header and footer stand half an inch from the page's edge, Word's default.
    xml.open("w:pgMar");
    for (const Margin& margin : {Margin{"w:top", page.top}, Margin{"w:right", page.right},
                                 Margin{"w:bottom", page.bottom}, Margin{"w:left", page.left},
                                 Margin{"w:header", 720}, Margin{"w:footer", 720}, Margin{"w:gutter", 0}})
        xml.attribute(margin.name, margin.value);
    xml.close();
    xml.close();  // w:sectPr
    xml.text("\n");
    xml.close();  // w:body
    xml.text("\n");
    xml.close();  // w:document
    xml.text("\n");
}

// Every face the document registers, once each, in registration order.
std::string fontTablePart(const std::vector<std::u32string>& fontFaces) {
    XmlElementWriter xml;
    xml.declaration(kStandalone);
    xml.open("w:fonts");
    xml.attributes(kMainNamespace);
    xml.text("\n");
    std::vector<std::u32string> listed;
    for (const std::u32string& face : fontFaces) {
        if (face.empty() || std::find(listed.begin(), listed.end(), face) != listed.end()) continue;
        listed.push_back(face);
        xml.open("w:font");
        xml.attribute("w:name", face);
        xml.close();
        xml.text("\n");
    }
    xml.close();
    xml.text("\n");
    return xml.finish();
}

// A style the word processor knows by its id: <w:style ...><w:name w:val="..."/></w:style>.
void defaultStyle(XmlElementWriter& xml, const char* type, const char* id, const char* name) {
    xml.open("w:style");
    xml.attribute("w:type", type);
    xml.attribute("w:default", "1");
    xml.attribute("w:styleId", id);
    valueElement(xml, "w:name", name);
    xml.close();
    xml.text("\n");
}

// Text that states no font or size is in Times New Roman at 12 points, as on the HTML page; a
// paragraph that states no spacing has none, as in Works.
std::string stylesPart() {
    XmlElementWriter xml;
    xml.declaration(kStandalone);
    xml.open("w:styles");
    xml.attributes(kMainNamespace);
    xml.text("\n");
    xml.open("w:docDefaults");
    xml.open("w:rPrDefault");
    xml.open("w:rPr");
    runFonts(xml, U"Times New Roman");
    fontSize(xml, 24);
    xml.close();
    xml.close();  // w:rPrDefault
    xml.open("w:pPrDefault");
    xml.open("w:pPr");
    static constexpr Attribute kSingleLinesNoSpace[] = {
        {"w:before", "0"}, {"w:after", "0"}, {"w:line", "240"}, {"w:lineRule", "auto"}};
    xml.open("w:spacing");
    xml.attributes(kSingleLinesNoSpace);
    xml.close();
    xml.close();  // w:pPr
    xml.close();  // w:pPrDefault
    xml.close();  // w:docDefaults
    xml.text("\n");
    defaultStyle(xml, "paragraph", "Normal", "Normal");
    defaultStyle(xml, "character", "DefaultParagraphFont", "Default Paragraph Font");
    xml.close();
    xml.text("\n");
    return xml.finish();
}

// Tabs beyond a paragraph's stops go on every half inch, as in Works.
std::string settingsPart() {
    XmlElementWriter xml;
    xml.declaration(kStandalone);
    xml.open("w:settings");
    xml.attributes(kMainNamespace);
    valueElement(xml, "w:defaultTabStop", 720);
    valueElement(xml, "w:characterSpacingControl", "doNotCompress");
    xml.open("w:compat");
    xml.open("w:compatSetting");
    xml.attribute("w:name", "compatibilityMode");
    xml.attribute("w:uri", "http://schemas.microsoft.com/office/word");
    xml.attribute("w:val", 15);
    xml.close();
    xml.close();  // w:compat
    xml.close();
    xml.text("\n");
    return xml.finish();
}

std::string corePart(const RenderSettings& settings) {
    XmlElementWriter xml;
    xml.declaration(kStandalone);
    xml.open("cp:coreProperties");
    xml.attribute("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
    xml.attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    // The end tag even with no title in it, as the part has always been written.
    xml.text("");
    if (settings.title && !settings.title->empty()) {
        xml.open("dc:title");
        xml.text(*settings.title);
        xml.close();
    }
    xml.close();
    xml.text("\n");
    return xml.finish();
}

// The root of a relationships part, which the caller closes.
void openRelationships(XmlElementWriter& xml) {
    xml.declaration(kStandalone);
    xml.open("Relationships");
    xml.attribute("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships");
    xml.text("\n");
}

// type: the whole URI of the relationship's type.
void relationship(XmlElementWriter& xml, std::string_view id, std::string_view type, std::string_view target) {
    xml.open("Relationship");
    xml.attribute("Id", id);
    xml.attribute("Type", type);
    xml.attribute("Target", target);
    xml.close();
    xml.text("\n");
}

// A relationship of one of the types the officeDocument names define.
void officeRelationship(XmlElementWriter& xml, std::string_view id, const char* type, std::string_view target) {
    relationship(xml, id, kRelationshipTypes + std::string(type), target);
}

std::string closeRelationships(XmlElementWriter& xml) {
    xml.close();
    xml.text("\n");
    return xml.finish();
}

// Written before the main text, so its pictures are not known yet: every format a picture can be
// in has its type, whether the document has one or not.
std::string contentTypesPart(const DocumentContent& content) {
    XmlElementWriter xml;
    xml.declaration(kStandalone);
    xml.open("Types");
    xml.attribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    xml.text("\n");
    const auto type = [&](const char* element, const char* key, std::string_view name, std::string_view contentType) {
        xml.open(element);
        xml.attribute(key, name);
        xml.attribute("ContentType", contentType);
        xml.close();
        xml.text("\n");
    };
    type("Default", "Extension", "rels", "application/vnd.openxmlformats-package.relationships+xml");
    type("Default", "Extension", "xml", "application/xml");
    for (const ImageFormat& format : pictureFormats())
        type("Default", "Extension", format.extension, format.mediaType);
    const auto override = [&](const char* name, const char* wordType) {
        type("Override", "PartName", name, kContentTypes + std::string(wordType));
    };
    override("/word/document.xml", "document.main+xml");
    override("/word/styles.xml", "styles+xml");
    override("/word/settings.xml", "settings+xml");
    override("/word/fontTable.xml", "fontTable+xml");
    if (content.header) override("/word/header1.xml", "header+xml");
    if (content.footer) override("/word/footer1.xml", "footer+xml");
    type("Override", "PartName", "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    xml.close();
    xml.text("\n");
    return xml.finish();
}

std::string packageRelationships() {
    XmlElementWriter xml;
    openRelationships(xml);
    officeRelationship(xml, "rIdDocument", "officeDocument", "word/document.xml");
    relationship(xml, "rIdCore", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                 "docProps/core.xml");
    return closeRelationships(xml);
}

std::string documentRelationships(const DocumentContent& content, const std::vector<Picture>& pictures) {
    XmlElementWriter xml;
    openRelationships(xml);
    officeRelationship(xml, "rIdStyles", "styles", "styles.xml");
    officeRelationship(xml, "rIdSettings", "settings", "settings.xml");
    officeRelationship(xml, "rIdFontTable", "fontTable", "fontTable.xml");
    if (content.header) officeRelationship(xml, "rIdHeader", "header", "header1.xml");
    if (content.footer) officeRelationship(xml, "rIdFooter", "footer", "footer1.xml");
    for (size_t k = 0; k < pictures.size(); ++k)
        officeRelationship(xml, pictureRelationship(k + 1), "image",
                           std::string_view(pictures[k].member).substr(std::string_view("word/").size()));
    return closeRelationships(xml);
}

// The main text's part goes out as it is written, after the parts that need nothing from it;
// those that name its pictures come after it.
bool writePackage(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
                  std::ostream& out, Failure* failure) {
    const PageGeometry page = documentPage(content.main);
    std::vector<Picture> pictures;
    LeftOutObjects leftOut(objects);

    ZipArchive zip(out);
    const auto add = [&](const char* name, const std::string& bytes) { return zip.add(name, bytes); };
    bool ok = add("[Content_Types].xml", contentTypesPart(content)) && add("_rels/.rels", packageRelationships()) &&
              add("docProps/core.xml", corePart(settings)) &&
              streamPart(zip, "word/document.xml",
                         [&](XmlElementWriter& xml) { documentPart(xml, content, leftOut.main(), page, &pictures); }) &&
              add("word/_rels/document.xml.rels", documentRelationships(content, pictures)) &&
              add("word/styles.xml", stylesPart()) && add("word/settings.xml", settingsPart()) &&
              add("word/fontTable.xml", fontTablePart(content.fontFaces));
    if (ok && content.header)
        ok = add("word/header1.xml", headerFooterPart("w:hdr", *content.header, content, leftOut.header()));
    if (ok && content.footer)
        ok = add("word/footer1.xml", headerFooterPart("w:ftr", *content.footer, content, leftOut.footer()));
    leftOut.gather();
    return finishPackage(zip, ok, pictures, failure);
}

}  // namespace

bool writeDocx(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure) {
    return writeDocx(content, settings, OfficeObjects{}, out, failure);
}

bool writeDocx(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
               std::ostream& out, Failure* failure) {
    return writeWithinMemory([&] { return writePackage(content, settings, objects, out, failure); }, failure);
}

}  // namespace tarn::convert
