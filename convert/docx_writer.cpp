#include "convert/docx_writer.h"

#include <algorithm>
#include <cstdio>

#include "convert/office_package.h"
#include "convert/office_paragraphs.h"
#include "convert/xml_text.h"
#include "convert/zip_archive.h"
#include "host/text_decoding.h"

namespace tarn::host {

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kPartNamespaces[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
constexpr char kRelationshipTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kContentTypes[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
// A twip is 635 of DrawingML's English Metric Units (914400 to the inch).
constexpr uint64_t kEmuPerTwip = 635;
// WordprocessingML's largest font size: 1638 points, in half points.
constexpr uint32_t kLargestHalfPoints = 3276;

std::string number(int64_t value) { return std::to_string(value); }

void attribute(std::string& out, const char* name, std::u32string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendXmlAttribute(out, value);
    out += '"';
}

// The run properties, in the order the schema gives them.
std::string runProperties(const CharacterFormat& format, const std::vector<std::u32string>& fontFaces) {
    std::string properties;
    if (format.font && *format.font < fontFaces.size() && !fontFaces[*format.font].empty()) {
        const std::u32string& face = fontFaces[*format.font];
        properties += "<w:rFonts";
        for (const char* slot : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) attribute(properties, slot, face);
        properties += "/>";
    }
    if (format.attributes & kBold) properties += "<w:b/>";
    if (format.attributes & kItalic) properties += "<w:i/>";
    if (format.attributes & kStrikeThrough) properties += "<w:strike/>";
    if (format.color) properties += "<w:color w:val=\"" + hexColor(*format.color).substr(1) + "\"/>";
    if (format.points != 0) {
        const std::string halfPoints = number(std::min(format.points * 2, kLargestHalfPoints));
        properties += "<w:sz w:val=\"" + halfPoints + "\"/><w:szCs w:val=\"" + halfPoints + "\"/>";
    }
    if (format.attributes & kUnderline) properties += "<w:u w:val=\"single\"/>";
    return properties.empty() ? properties : "<w:rPr>" + properties + "</w:rPr>";
}

const char* tabValue(const TabStop& stop) {
    switch (tabAlignment(stop)) {
        case TabAlignment::kRight: return "right";
        case TabAlignment::kCenter: return "center";
        case TabAlignment::kDecimal: return "decimal";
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
        default: return nullptr;
    }
}

std::string paragraphProperties(const ParagraphFormat& format, uint32_t leader) {
    std::string properties;
    const std::vector<TabStop> stops = orderedTabStops(format);
    if (!stops.empty()) {
        properties += "<w:tabs>";
        for (const TabStop& stop : stops) {
            properties += std::string("<w:tab w:val=\"") + tabValue(stop) + "\"";
            if (const char* value = leaderValue(leader)) properties += std::string(" w:leader=\"") + value + "\"";
            properties += " w:pos=\"" + number(stop.position) + "\"/>";
        }
        properties += "</w:tabs>";
    }
    // Space before and after is unsigned in the schema.
    properties += "<w:spacing w:before=\"" + number(std::max(0, format.spaceBefore)) + "\" w:after=\"" +
                  number(std::max(0, format.spaceAfter)) + "\"/>";
    if (format.leftIndent != 0 || format.rightIndent != 0 || format.firstLineIndent != 0) {
        properties += "<w:ind w:left=\"" + number(format.leftIndent) + "\" w:right=\"" + number(format.rightIndent) + "\"";
        if (format.firstLineIndent >= 0)
            properties += " w:firstLine=\"" + number(format.firstLineIndent) + "\"";
        else
            properties += " w:hanging=\"" + number(-int64_t{format.firstLineIndent}) + "\"";
        properties += "/>";
    }
    static const char* const kAlignments[] = {"left", "right", "center", "both"};
    if (format.alignment != 0 && format.alignment < std::size(kAlignments))
        properties += std::string("<w:jc w:val=\"") + kAlignments[format.alignment] + "\"/>";
    return "<w:pPr>" + properties + "</w:pPr>";
}

// The main text's relationship to its k-th picture (from 1).
std::string pictureRelationship(size_t k) { return "rIdImage" + number(k); }

// Writes one stream's paragraphs as <w:p> elements. A paragraph's content is kept until its
// end, when its properties (the tab stops' leader is known only then) go before it; the runs of
// one character format are one <w:r>.
class DocxParagraphs : public OfficeParagraphs {
public:
    DocxParagraphs(std::string& out, const std::vector<std::u32string>& fontFaces, const OfficeObjects* objects,
                   std::vector<Picture>* pictures, uint32_t textWidth)
        : out_(out), fontFaces_(fontFaces), objects_(objects), pictures_(pictures), textWidth_(textWidth) {}

    bool wroteParagraph() const { return wroteParagraph_; }

protected:
    void runText(std::u32string_view characters, const CharacterFormat& format) override {
        openRun(format);
        body_ += "<w:t xml:space=\"preserve\">";
        appendXmlText(body_, characters);
        body_ += "</w:t>";
    }

    void tab(const CharacterFormat& format) override {
        openRun(format);
        body_ += "<w:tab/>";
    }

    void lineBreak(const CharacterFormat& format) override {
        openRun(format);
        body_ += "<w:br/>";
    }

    void pageBreak(const CharacterFormat& format) override {
        openRun(format);
        body_ += "<w:br w:type=\"page\"/>";
    }

    // A simple field: the word processor shows its result, the placeholder, until it updates the
    // field (Word and LibreOffice do so in the header and footer as they lay out each page).
    void field(const Token& field, const CharacterFormat& format) override {
        closeRun();
        body_ += field.numbers.front() == kFieldKindPageNumber ? "<w:fldSimple w:instr=\" PAGE \">"
                                                               : "<w:fldSimple w:instr=\" DATE \">";
        body_ += "<w:r>" + runProperties(format, fontFaces_) + "<w:t>";
        appendXmlText(body_, fieldPlaceholder(field));
        body_ += "</w:t></w:r></w:fldSimple>";
    }

    void object(const Token& object, size_t index, const CharacterFormat& format) override {
        const std::optional<ImageFormat> image = objects_ ? objectImage(*objects_, index) : std::nullopt;
        if (!image) {
            if (objects_) noteLeftOut(*objects_, object.objectName);
            runText(objectPlaceholder(object), format);
            return;
        }
        closeRun();
        const size_t k = pictures_->size() + 1;
        pictures_->push_back(
            {"word/media/image" + number(k) + "." + image->extension, *image, &(*objects_->read)[index].bytes});
        const PictureSize size = pictureSize(*image, textWidth_);
        const std::string extent =
            "cx=\"" + number(size.width * kEmuPerTwip) + "\" cy=\"" + number(size.height * kEmuPerTwip) + "\"";
        std::string description;
        appendXmlAttribute(description, objectPlaceholder(object));
        body_ += "<w:r>" + runProperties(format, fontFaces_) +
                 "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + extent +
                 "/><wp:docPr id=\"" + number(k) + "\" name=\"Picture " + number(k) + "\" descr=\"" + description +
                 "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                 "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + number(k) + "\" name=\"image" + number(k) + "." +
                 image->extension + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
                 pictureRelationship(k) +
                 "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                 "<a:ext " + extent + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
                 "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }

    void paragraph(const ParagraphFormat& format, uint32_t leader) override {
        closeRun();
        out_ += "<w:p>" + paragraphProperties(format, leader) + body_ + "</w:p>\n";
        body_.clear();
        wroteParagraph_ = true;
    }

private:
    void openRun(const CharacterFormat& format) {
        if (runOpen_ && format == runFormat_) return;
        closeRun();
        body_ += "<w:r>" + runProperties(format, fontFaces_);
        runOpen_ = true;
        runFormat_ = format;
    }

    void closeRun() {
        if (!runOpen_) return;
        body_ += "</w:r>";
        runOpen_ = false;
    }

    std::string& out_;
    const std::vector<std::u32string>& fontFaces_;
    const OfficeObjects* objects_;  // null: every object is left out unnamed (the header, the footer)
    std::vector<Picture>* pictures_;
    uint32_t textWidth_;
    std::string body_;
    CharacterFormat runFormat_;
    bool runOpen_ = false;
    bool wroteParagraph_ = false;
};

// A header or footer part: its root element around the stream's paragraphs. The part holds at
// least one paragraph, as the schema asks.
std::string headerFooterPart(const char* root, const StreamContent& stream, const DocumentContent& content,
                             std::vector<std::string>* leftOut) {
    std::string part = std::string(kXmlDeclaration) + "<" + root + kPartNamespaces + ">\n";
    // Pictures would need relationships of the part's own; its objects stay placeholders.
    OfficeObjects none;
    none.leftOut = leftOut;
    DocxParagraphs paragraphs(part, content.fontFaces, &none, nullptr, 0);
    paragraphs.write(stream);
    if (!paragraphs.wroteParagraph()) part += "<w:p/>\n";
    return part + "</" + root + ">\n";
}

std::string documentPart(const DocumentContent& content, const OfficeObjects& objects, const PageGeometry& page,
                         std::vector<Picture>* pictures) {
    std::string part = std::string(kXmlDeclaration) + "<w:document" + kPartNamespaces + ">\n<w:body>\n";
    DocxParagraphs(part, content.fontFaces, &objects, pictures, page.textWidth()).write(content.main);
    part += "<w:sectPr>";
    if (content.header) part += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>";
    if (content.footer) part += "<w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>";
    // The header and footer stand half an inch from the page's edge, Word's default.
    // A page wider than high says so too: Word prints by the orientation, not by the size.
    part += "<w:pgSz w:w=\"" + number(page.width) + "\" w:h=\"" + number(page.height) +
            (page.landscape() ? "\" w:orient=\"landscape" : "") + "\"/><w:pgMar w:top=\"" +
            number(page.top) + "\" w:right=\"" + number(page.right) + "\" w:bottom=\"" + number(page.bottom) +
            "\" w:left=\"" + number(page.left) + "\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>\n";
    return part + "</w:body>\n</w:document>\n";
}

// Every face the document registers, once each, in registration order.
std::string fontTablePart(const std::vector<std::u32string>& fontFaces) {
    std::string part = std::string(kXmlDeclaration) +
                       "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n";
    std::vector<std::u32string> listed;
    for (const std::u32string& face : fontFaces) {
        if (face.empty() || std::find(listed.begin(), listed.end(), face) != listed.end()) continue;
        listed.push_back(face);
        part += "<w:font";
        attribute(part, "w:name", face);
        part += "/>\n";
    }
    return part + "</w:fonts>\n";
}

// Text that states no font or size is in Times New Roman at 12 points, as on the HTML page; a
// paragraph that states no spacing has none, as in Works.
std::string stylesPart() {
    return std::string(kXmlDeclaration) +
           "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
           "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
           "w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
           "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" "
           "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>\n"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>\n"
           "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
           "<w:name w:val=\"Default Paragraph Font\"/></w:style>\n"
           "</w:styles>\n";
}

// Tabs beyond a paragraph's stops go on every half inch, as in Works.
std::string settingsPart() {
    return std::string(kXmlDeclaration) +
           "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
           "<w:defaultTabStop w:val=\"720\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>"
           "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
           "w:val=\"15\"/></w:compat></w:settings>\n";
}

std::string corePart(const RenderSettings& settings) {
    std::string part = std::string(kXmlDeclaration) +
                       "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                       "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    if (settings.title && !settings.title->empty()) {
        part += "<dc:title>";
        appendXmlText(part, *settings.title);
        part += "</dc:title>";
    }
    return part + "</cp:coreProperties>\n";
}

std::string relationship(const std::string& id, const char* type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipTypes + type + "\" Target=\"" + target + "\"/>\n";
}

std::string contentTypesPart(const DocumentContent& content, const std::vector<Picture>& pictures) {
    std::string part = std::string(kXmlDeclaration) +
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n";
    std::vector<std::string> extensions;
    for (const Picture& picture : pictures) {
        if (std::find(extensions.begin(), extensions.end(), picture.format.extension) != extensions.end()) continue;
        extensions.push_back(picture.format.extension);
        part += std::string("<Default Extension=\"") + picture.format.extension + "\" ContentType=\"" +
                picture.format.mediaType + "\"/>\n";
    }
    const auto override = [&](const char* name, const std::string& type) {
        part += std::string("<Override PartName=\"") + name + "\" ContentType=\"" + type + "\"/>\n";
    };
    override("/word/document.xml", std::string(kContentTypes) + "document.main+xml");
    override("/word/styles.xml", std::string(kContentTypes) + "styles+xml");
    override("/word/settings.xml", std::string(kContentTypes) + "settings+xml");
    override("/word/fontTable.xml", std::string(kContentTypes) + "fontTable+xml");
    if (content.header) override("/word/header1.xml", std::string(kContentTypes) + "header+xml");
    if (content.footer) override("/word/footer1.xml", std::string(kContentTypes) + "footer+xml");
    override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    return part + "</Types>\n";
}

std::string packageRelationships() {
    return std::string(kXmlDeclaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n" +
           relationship("rIdDocument", "officeDocument", "word/document.xml") +
           "<Relationship Id=\"rIdCore\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
           "core-properties\" Target=\"docProps/core.xml\"/>\n</Relationships>\n";
}

std::string documentRelationships(const DocumentContent& content, const std::vector<Picture>& pictures) {
    std::string part = std::string(kXmlDeclaration) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n" +
                       relationship("rIdStyles", "styles", "styles.xml") +
                       relationship("rIdSettings", "settings", "settings.xml") +
                       relationship("rIdFontTable", "fontTable", "fontTable.xml");
    if (content.header) part += relationship("rIdHeader", "header", "header1.xml");
    if (content.footer) part += relationship("rIdFooter", "footer", "footer1.xml");
    for (size_t k = 0; k < pictures.size(); ++k)
        part += relationship(pictureRelationship(k + 1), "image", pictures[k].member.substr(std::string("word/").size()));
    return part + "</Relationships>\n";
}

bool writePackage(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
                  std::ostream& out, Failure* failure) {
    const PageGeometry page = documentPage(content.main);
    std::vector<Picture> pictures;
    LeftOutObjects leftOut(objects);
    const std::string document = documentPart(content, leftOut.main(), page, &pictures);

    ZipArchive zip;
    const auto add = [&](const char* name, const std::string& bytes) { return zip.add(name, bytes); };
    bool ok = add("[Content_Types].xml", contentTypesPart(content, pictures)) &&
              add("_rels/.rels", packageRelationships()) && add("docProps/core.xml", corePart(settings)) &&
              add("word/_rels/document.xml.rels", documentRelationships(content, pictures)) &&
              add("word/document.xml", document) && add("word/styles.xml", stylesPart()) &&
              add("word/settings.xml", settingsPart()) && add("word/fontTable.xml", fontTablePart(content.fontFaces));
    if (ok && content.header)
        ok = add("word/header1.xml", headerFooterPart("w:hdr", *content.header, content, leftOut.header()));
    if (ok && content.footer)
        ok = add("word/footer1.xml", headerFooterPart("w:ftr", *content.footer, content, leftOut.footer()));
    leftOut.gather();
    return finishPackage(zip, ok, pictures, out, failure);
}

}  // namespace

bool writeDocx(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure) {
    return writeDocx(content, settings, OfficeObjects{}, out, failure);
}

bool writeDocx(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
               std::ostream& out, Failure* failure) {
    return writeWithinMemory([&] { return writePackage(content, settings, objects, out, failure); }, failure);
}

}  // namespace tarn::host
