#include "convert/odt_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "convert/office_package.h"
#include "convert/office_paragraphs.h"
#include "convert/xml_text.h"
#include "convert/zip_archive.h"
#include "host/text_decoding.h"

namespace tarn::host {

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr char kMediaType[] = "application/vnd.oasis.opendocument.text";
constexpr char kNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.2\"";
constexpr char kDefaultFace[] = "Times New Roman";

std::string number(uint64_t value) { return std::to_string(value); }

std::string attributeValue(std::u32string_view value) {
    std::string out;
    appendXmlAttribute(out, value);
    return out;
}

// The automatic styles of one part (content.xml's for the main text, styles.xml's for the
// header and footer): one style for each distinct set of properties, named by the part's prefix
// and a count.
class AutomaticStyles {
public:
    explicit AutomaticStyles(std::string prefix) : prefix_(std::move(prefix)) {}

    // The name of the style of this family with these properties (the XML inside <style:style>)
    // and these attributes of the style itself.
    std::string name(const char* family, const std::string& properties, const std::string& attributes = "") {
        const std::string key = std::string(family) + '\n' + attributes + '\n' + properties;
        const auto found = names_.find(key);
        if (found != names_.end()) return found->second;
        const std::string styleName = prefix_ + (family[0] == 'p' ? "P" : "T") + number(names_.size() + 1);
        names_.emplace(key, styleName);
        xml_ += "<style:style style:name=\"" + styleName + "\" style:family=\"" + family + "\"";
        if (family[0] == 'p') xml_ += " style:parent-style-name=\"Standard\"";
        xml_ += attributes + ">" + properties + "</style:style>\n";
        return styleName;
    }
    const std::string& xml() const { return xml_; }

private:
    std::string prefix_;
    std::map<std::string, std::string> names_;
    std::string xml_;
};

std::string textProperties(const CharacterFormat& format, const std::vector<std::u32string>& fontFaces) {
    std::string properties;
    if (format.font && *format.font < fontFaces.size() && !fontFaces[*format.font].empty())
        // The face's declaration is named by the face itself (fontFaceDeclarations).
        properties += " style:font-name=\"" + attributeValue(fontFaces[*format.font]) + "\"";
    if (format.points != 0) properties += " fo:font-size=\"" + number(format.points) + "pt\"";
    if (format.color) properties += " fo:color=\"" + hexColor(*format.color) + "\"";
    if (format.attributes & kBold) properties += " fo:font-weight=\"bold\"";
    if (format.attributes & kItalic) properties += " fo:font-style=\"italic\"";
    if (format.attributes & kUnderline)
        properties += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
                      " style:text-underline-color=\"font-color\"";
    if (format.attributes & kStrikeThrough)
        properties += " style:text-line-through-style=\"solid\" style:text-line-through-type=\"single\"";
    return properties.empty() ? properties : "<style:text-properties" + properties + "/>";
}

const char* tabType(const TabStop& stop) {
    switch (tabAlignment(stop)) {
        case TabAlignment::kRight: return "right";
        case TabAlignment::kCenter: return "center";
        case TabAlignment::kDecimal: return "char\" style:char=\".";
        case TabAlignment::kLeft: break;
    }
    return "left";
}

// The leaders Works draws: the line's style and the character that fills it.
std::string leaderAttributes(uint32_t leader) {
    switch (leader) {
        case '.': return " style:leader-style=\"dotted\" style:leader-text=\".\"";
        case '-': return " style:leader-style=\"dash\" style:leader-text=\"-\"";
        case '_': return " style:leader-style=\"solid\" style:leader-text=\"_\"";
        case '=': return " style:leader-type=\"double\" style:leader-style=\"solid\" style:leader-text=\"=\"";
        default: return "";
    }
}

std::string paragraphProperties(const ParagraphFormat& format, uint32_t leader, bool breakBefore) {
    static const char* const kAlignments[] = {"left", "right", "center", "justify"};
    std::string properties = " fo:margin-left=\"" + points(format.leftIndent) + "\" fo:margin-right=\"" +
                             points(format.rightIndent) + "\" fo:text-indent=\"" + points(format.firstLineIndent) +
                             "\" fo:margin-top=\"" + points(std::max(0, format.spaceBefore)) + "\" fo:margin-bottom=\"" +
                             points(std::max(0, format.spaceAfter)) + "\"";
    if (format.alignment < std::size(kAlignments))
        properties += std::string(" fo:text-align=\"") + kAlignments[format.alignment] + "\"";
    if (breakBefore) properties += " fo:break-before=\"page\"";
    std::string stops;
    for (const TabStop& stop : orderedTabStops(format)) {
        const int64_t position = int64_t{stop.position} - format.leftIndent;
        if (position < 0) continue;
        stops += "<style:tab-stop style:position=\"" + points(position) + "\" style:type=\"" + tabType(stop) + "\"" +
                 leaderAttributes(leader) + "/>";
    }
    std::string xml = "<style:paragraph-properties" + properties;
    return xml + (stops.empty() ? "/>" : "><style:tab-stops>" + stops + "</style:tab-stops></style:paragraph-properties>");
}

// Writes one stream's paragraphs as <text:p> elements, their styles into the part's automatic
// styles. ODF collapses a run of spaces into one and drops spaces at a paragraph's start, so
// every space after the first of a run, and one at the start, is a <text:s/>.
class OdtParagraphs : public OfficeParagraphs {
public:
    OdtParagraphs(std::string& out, AutomaticStyles& styles, const std::vector<std::u32string>& fontFaces,
                  const OfficeObjects* objects, std::vector<Picture>* pictures, uint32_t textWidth, bool body)
        : out_(out),
          styles_(styles),
          fontFaces_(fontFaces),
          objects_(objects),
          pictures_(pictures),
          textWidth_(textWidth),
          firstOfBody_(body) {}

    void writeStream(const StreamContent& stream) {
        write(stream);
        // A page break at the very end still breaks the page: an empty paragraph after it.
        if (breakBefore_) paragraph(ParagraphFormat{}, 0);
    }

    bool wroteParagraph() const { return wroteParagraph_; }

protected:
    void runText(std::u32string_view characters, const CharacterFormat& format) override {
        openSpan(format);
        for (char32_t c : characters) {
            if (c == ' ') {
                if (afterSpace_) {
                    ++spaces_;
                } else {
                    body_ += ' ';
                    afterSpace_ = true;
                }
                continue;
            }
            flushSpaces();
            if (c == '\t') {
                body_ += "<text:tab/>";
                afterSpace_ = true;
            } else if (c == '\n') {
                body_ += "<text:line-break/>";
                afterSpace_ = true;
            } else {
                appendXmlText(body_, std::u32string_view(&c, 1));
                afterSpace_ = false;
            }
        }
    }

    void tab(const CharacterFormat& format) override { element(format, "<text:tab/>"); }
    void lineBreak(const CharacterFormat& format) override { element(format, "<text:line-break/>"); }

    void pageBreak(const CharacterFormat&) override {
        if (!body_.empty()) endParagraphHere();
        breakBefore_ = true;
    }

    void field(const Token& field, const CharacterFormat& format) override {
        openSpan(format);
        flushSpaces();
        body_ += field.numbers.front() == kFieldKindPageNumber ? "<text:page-number text:select-page=\"current\">"
                                                               : "<text:date>";
        appendXmlText(body_, fieldPlaceholder(field));
        body_ += field.numbers.front() == kFieldKindPageNumber ? "</text:page-number>" : "</text:date>";
        afterSpace_ = false;
    }

    void object(const Token& object, size_t index, const CharacterFormat& format) override {
        const std::optional<ImageFormat> image = objects_ ? objectImage(*objects_, index) : std::nullopt;
        if (!image) {
            if (objects_) noteLeftOut(*objects_, object.objectName);
            runText(objectPlaceholder(object), format);
            return;
        }
        openSpan(format);
        flushSpaces();
        const size_t k = pictures_->size() + 1;
        pictures_->push_back({"Pictures/image" + number(k) + "." + image->extension, *image,
                              &(*objects_->read)[index].bytes});
        const PictureSize size = pictureSize(*image, textWidth_);
        body_ += "<draw:frame draw:name=\"Picture " + number(k) +
                 "\" text:anchor-type=\"as-char\" svg:width=\"" + points(static_cast<int64_t>(size.width)) +
                 "\" svg:height=\"" + points(static_cast<int64_t>(size.height)) + "\"><draw:image xlink:href=\"" +
                 pictures_->back().member +
                 "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/><svg:desc>";
        appendXmlText(body_, objectPlaceholder(object));
        body_ += "</svg:desc></draw:frame>";
        afterSpace_ = false;
    }

    void paragraph(const ParagraphFormat& format, uint32_t leader) override {
        closeSpan();
        // The body's first paragraph puts the pages under the master page that has the header
        // and the footer.
        const std::string name = styles_.name("paragraph", paragraphProperties(format, leader, breakBefore_),
                                              firstOfBody_ ? " style:master-page-name=\"Standard\"" : "");
        firstOfBody_ = false;
        out_ += "<text:p text:style-name=\"" + name + "\">" + body_ + "</text:p>\n";
        body_.clear();
        breakBefore_ = false;
        afterSpace_ = true;
        wroteParagraph_ = true;
    }

private:
    void element(const CharacterFormat& format, const char* xml) {
        openSpan(format);
        flushSpaces();
        body_ += xml;
        afterSpace_ = true;
    }

    void flushSpaces() {
        if (spaces_ == 0) return;
        body_ += spaces_ == 1 ? "<text:s/>" : "<text:s text:c=\"" + number(spaces_) + "\"/>";
        spaces_ = 0;
    }

    void openSpan(const CharacterFormat& format) {
        if (spanOpen_ && format == spanFormat_) return;
        closeSpan();
        spanFormat_ = format;
        spanOpen_ = true;
        const std::string properties = textProperties(format, fontFaces_);
        spanStyled_ = !properties.empty();
        if (spanStyled_) body_ += "<text:span text:style-name=\"" + styles_.name("text", properties) + "\">";
    }

    void closeSpan() {
        if (!spanOpen_) return;
        flushSpaces();
        if (spanStyled_) body_ += "</text:span>";
        spanOpen_ = false;
    }

    std::string& out_;
    AutomaticStyles& styles_;
    const std::vector<std::u32string>& fontFaces_;
    const OfficeObjects* objects_;
    std::vector<Picture>* pictures_;
    uint32_t textWidth_;
    bool firstOfBody_;
    std::string body_;
    CharacterFormat spanFormat_;
    bool spanOpen_ = false;
    bool spanStyled_ = false;
    bool afterSpace_ = true;
    uint64_t spaces_ = 0;
    bool breakBefore_ = false;
    bool wroteParagraph_ = false;
};

// Every face the document registers, and the default one, declared once each.
std::string fontFaceDeclarations(const std::vector<std::u32string>& fontFaces) {
    std::vector<std::u32string> faces = {std::u32string(kDefaultFace, kDefaultFace + std::strlen(kDefaultFace))};
    for (const std::u32string& face : fontFaces)
        if (!face.empty() && std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    std::string xml = "<office:font-face-decls>";
    for (const std::u32string& face : faces) {
        const std::string value = attributeValue(face);
        xml += "<style:font-face style:name=\"" + value + "\" svg:font-family=\"" + value + "\"/>";
    }
    return xml + "</office:font-face-decls>\n";
}

std::string contentPart(const DocumentContent& content, const OfficeObjects& objects, const PageGeometry& page,
                        std::vector<Picture>* pictures) {
    AutomaticStyles styles("");
    std::string body;
    OdtParagraphs paragraphs(body, styles, content.fontFaces, &objects, pictures, page.textWidth(), true);
    paragraphs.writeStream(content.main);
    if (!paragraphs.wroteParagraph()) body += "<text:p/>\n";
    return std::string(kXmlDeclaration) + "<office:document-content" + kNamespaces + ">\n" +
           fontFaceDeclarations(content.fontFaces) + "<office:automatic-styles>\n" + styles.xml() +
           "</office:automatic-styles>\n<office:body><office:text>\n" + body + "</office:text></office:body>\n"
           "</office:document-content>\n";
}

// The header's or footer's paragraphs, at least one.
std::string headerFooter(const char* element, const std::optional<StreamContent>& stream,
                         const DocumentContent& content, AutomaticStyles& styles, std::vector<std::string>* leftOut) {
    if (!stream) return "";
    std::string xml = std::string("<") + element + ">";
    OfficeObjects none;
    none.leftOut = leftOut;
    OdtParagraphs paragraphs(xml, styles, content.fontFaces, &none, nullptr, 0, false);
    paragraphs.writeStream(*stream);
    if (!paragraphs.wroteParagraph()) xml += "<text:p/>";
    return xml + "</" + element + ">";
}

// The default style (Times New Roman at 12 points, tabs every half inch, as in Works), the page
// layout and the master page with the header and the footer.
std::string stylesPart(const DocumentContent& content, const PageGeometry& page, std::vector<std::string>* headerLeftOut,
                       std::vector<std::string>* footerLeftOut) {
    AutomaticStyles styles("M");
    const std::string header = headerFooter("style:header", content.header, content, styles, headerLeftOut);
    const std::string footer = headerFooter("style:footer", content.footer, content, styles, footerLeftOut);
    return std::string(kXmlDeclaration) + "<office:document-styles" + kNamespaces + ">\n" +
                      fontFaceDeclarations(content.fontFaces) +
                      "<office:styles>\n<style:default-style style:family=\"paragraph\">"
                      "<style:paragraph-properties style:tab-stop-distance=\"36pt\"/>"
                      "<style:text-properties style:font-name=\"" + std::string(kDefaultFace) +
                      "\" fo:font-size=\"12pt\"/></style:default-style>\n"
                      "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>\n"
                      "</office:styles>\n<office:automatic-styles>\n<style:page-layout style:name=\"PageLayout\">"
                      "<style:page-layout-properties fo:page-width=\"" + points(page.width) + "\" fo:page-height=\"" +
                      points(page.height) + "\" fo:margin-top=\"" + points(page.top) + "\" fo:margin-bottom=\"" +
                      points(page.bottom) + "\" fo:margin-left=\"" + points(page.left) + "\" fo:margin-right=\"" +
                      points(page.right) + "\" style:print-orientation=\"" +
                      (page.landscape() ? "landscape" : "portrait") +
                      "\"/><style:header-style><style:header-footer-properties fo:min-height=\"0pt\" "
                      "fo:margin-bottom=\"12pt\"/></style:header-style><style:footer-style>"
                      "<style:header-footer-properties fo:min-height=\"0pt\" fo:margin-top=\"12pt\"/>"
                      "</style:footer-style></style:page-layout>\n" +
                      styles.xml() + "</office:automatic-styles>\n<office:master-styles>"
                      "<style:master-page style:name=\"Standard\" style:page-layout-name=\"PageLayout\">" +
                      header + footer + "</style:master-page></office:master-styles>\n</office:document-styles>\n";
}

std::string metaPart(const RenderSettings& settings) {
    std::string xml = std::string(kXmlDeclaration) + "<office:document-meta" + kNamespaces +
                      "><office:meta><meta:generator>tarn</meta:generator>";
    if (settings.title && !settings.title->empty()) {
        xml += "<dc:title>";
        appendXmlText(xml, *settings.title);
        xml += "</dc:title>";
    }
    return xml + "</office:meta></office:document-meta>\n";
}

std::string manifestPart(const std::vector<Picture>& pictures) {
    std::string xml = std::string(kXmlDeclaration) +
                      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                      "manifest:version=\"1.2\">\n"
                      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
                      kMediaType + "\"/>\n";
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"})
        xml += std::string("<manifest:file-entry manifest:full-path=\"") + part + "\" manifest:media-type=\"text/xml\"/>\n";
    for (const Picture& picture : pictures)
        xml += "<manifest:file-entry manifest:full-path=\"" + picture.member + "\" manifest:media-type=\"" +
               picture.format.mediaType + "\"/>\n";
    return xml + "</manifest:manifest>\n";
}

bool writePackage(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
                  std::ostream& out, Failure* failure) {
    const PageGeometry page = documentPage(content.main);
    std::vector<Picture> pictures;
    LeftOutObjects leftOut(objects);
    const std::string contentXml = contentPart(content, leftOut.main(), page, &pictures);
    const std::string stylesXml = stylesPart(content, page, leftOut.header(), leftOut.footer());
    leftOut.gather();

    ZipArchive zip;
    // The package's type, first and stored, so that a program can tell it by its first bytes.
    bool ok = zip.add("mimetype", kMediaType, ZipArchive::Storage::kStored) &&
              zip.add("META-INF/manifest.xml", manifestPart(pictures)) && zip.add("content.xml", contentXml) &&
              zip.add("styles.xml", stylesXml) && zip.add("meta.xml", metaPart(settings));
    return finishPackage(zip, ok, pictures, out, failure);
}

}  // namespace

bool writeOdt(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure) {
    return writeOdt(content, settings, OfficeObjects{}, out, failure);
}

bool writeOdt(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
              std::ostream& out, Failure* failure) {
    return writeWithinMemory([&] { return writePackage(content, settings, objects, out, failure); }, failure);
}

}  // namespace tarn::host
