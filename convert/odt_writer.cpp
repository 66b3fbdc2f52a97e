// SPDX-License-Identifier: MIT
#include "convert/odt_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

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

constexpr char kMediaType[] = "application/vnd.oasis.opendocument.text";
constexpr Attribute kNamespaces[] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"xmlns:xlink", "http://www.w3.org/1999/xlink"},
    {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
    {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"office:version", "1.2"},
};
constexpr char kDefaultFace[] = "Times New Roman";
// The date fields' format, the one day format of every output: YYYY-MM-DD.
constexpr char kDateStyle[] = "IsoDate";
constexpr auto kNotStandalone = XmlElementWriter::Standalone::kNo;

std::string number(uint64_t value) { return std::to_string(value); }

// The date fields' data style: the year, "-", the month and "-" the day, in two digits each.
void isoDateStyle(XmlElementWriter& xml) {
    xml.open("number:date-style");
    xml.attribute("style:name", kDateStyle);
    xml.open("number:year");
    xml.attribute("number:style", "long");
    xml.close();
    xml.open("number:text");
    xml.text("-");
    xml.close();
    xml.open("number:month");
    xml.attribute("number:style", "long");
    xml.close();
    xml.open("number:text");
    xml.text("-");
    xml.close();
    xml.open("number:day");
    xml.attribute("number:style", "long");
    xml.close();
    xml.close();
    xml.text("\n");
}

// The root of one of the package's parts, with every namespace the parts use.
void openPart(XmlElementWriter& xml, const char* root) {
    xml.declaration(kNotStandalone);
    xml.open(root);
    xml.attributes(kNamespaces);
}

// The automatic styles of one part (content.xml's for the main text, styles.xml's for the
// header and footer): one style for each distinct set of properties, named by the part's prefix
// and a count.
class AutomaticStyles {
public:
    explicit AutomaticStyles(std::string prefix) : prefix_(std::move(prefix)) {}

    // The name of the style of this family with these properties (the elements inside
    // <style:style>); masterPage: the style also puts the pages under the master page.
    std::string name(const char* family, const XmlElementWriter& properties, bool masterPage = false) {
        std::string key = family;
        key += masterPage ? "\nmaster\n" : "\n\n";
        key += properties.xml();
        const auto found = names_.find(key);
        if (found != names_.end()) return found->second;
        const bool paragraph = family[0] == 'p';
        const std::string styleName = prefix_ + (paragraph ? "P" : "T") + number(names_.size() + 1);
        names_.emplace(std::move(key), styleName);
        xml_.open("style:style");
        xml_.attribute("style:name", styleName);
        xml_.attribute("style:family", family);
        if (paragraph) xml_.attribute("style:parent-style-name", "Standard");
        if (masterPage) xml_.attribute("style:master-page-name", "Standard");
        xml_.append(properties);
        xml_.close();
        xml_.text("\n");
        return styleName;
    }
    const XmlElementWriter& xml() const { return xml_; }

private:
    std::string prefix_;
    std::map<std::string, std::string> names_;
    XmlElementWriter xml_;
};

// The text properties of a span, none for text in the defaults: whether there were any.
bool textProperties(XmlElementWriter& xml, const CharacterFormat& format, const std::vector<std::u32string>& fontFaces) {
    const bool face = format.font && *format.font < fontFaces.size() && !fontFaces[*format.font].empty();
    if (!face && format.points == 0 && !format.color &&
        (format.attributes & (kBold | kItalic | kUnderline | kStrikeThrough)) == 0)
        return false;
    xml.open("style:text-properties");
    // The face's declaration is named by the face itself (fontFaceDeclarations).
    if (face) xml.attribute("style:font-name", fontFaces[*format.font]);
    if (format.points != 0) xml.attribute("fo:font-size", number(format.points) + "pt");
    if (format.color) xml.attribute("fo:color", hexColor(*format.color));
    if (format.attributes & kBold) xml.attribute("fo:font-weight", "bold");
    if (format.attributes & kItalic) xml.attribute("fo:font-style", "italic");
    if (format.attributes & kUnderline) {
        xml.attribute("style:text-underline-style", "solid");
        xml.attribute("style:text-underline-width", "auto");
        xml.attribute("style:text-underline-color", "font-color");
    }
    if (format.attributes & kStrikeThrough) {
        xml.attribute("style:text-line-through-style", "solid");
        xml.attribute("style:text-line-through-type", "single");
    }
    xml.close();
    return true;
}

// A tab stop's type; a decimal tab aligns on the character it names.
void tabType(XmlElementWriter& xml, const TabStop& stop) {
    switch (tabAlignment(stop)) {
        case TabAlignment::kRight: xml.attribute("style:type", "right"); return;
        case TabAlignment::kCenter: xml.attribute("style:type", "center"); return;
        case TabAlignment::kDecimal:
            xml.attribute("style:type", "char");
            xml.attribute("style:char", ".");
            return;
        case TabAlignment::kLeft: break;
    }
    xml.attribute("style:type", "left");
}

// The leaders Works draws: the line's style and the character that fills it.
void leaderAttributes(XmlElementWriter& xml, uint32_t leader) {
    const char* style = nullptr;
    const char* text = nullptr;
    switch (leader) {
        case '.': style = "dotted", text = "."; break;
        case '-': style = "dash", text = "-"; break;
        case '_': style = "solid", text = "_"; break;
        case '=':
            xml.attribute("style:leader-type", "double");
            style = "solid", text = "=";
            break;
        default: return;
    }
    xml.attribute("style:leader-style", style);
    xml.attribute("style:leader-text", text);
}

void paragraphProperties(XmlElementWriter& xml, const ParagraphFormat& format, uint32_t leader, bool breakBefore) {
    static const char* const kAlignments[] = {"left", "right", "center", "justify"};
    xml.open("style:paragraph-properties");
    xml.attribute("fo:margin-left", points(format.leftIndent));
    xml.attribute("fo:margin-right", points(format.rightIndent));
    xml.attribute("fo:text-indent", points(format.firstLineIndent));
    xml.attribute("fo:margin-top", points(std::max(0, format.spaceBefore)));
    xml.attribute("fo:margin-bottom", points(std::max(0, format.spaceAfter)));
    if (format.alignment < std::size(kAlignments)) xml.attribute("fo:text-align", kAlignments[format.alignment]);
    if (breakBefore) xml.attribute("fo:break-before", "page");
    bool stops = false;
    for (const TabStop& stop : orderedTabStops(format)) {
        const int64_t position = int64_t{stop.position} - format.leftIndent;
        if (position < 0) continue;
        if (!stops) xml.open("style:tab-stops");
        stops = true;
        xml.open("style:tab-stop");
        xml.attribute("style:position", points(position));
        tabType(xml, stop);
        leaderAttributes(xml, leader);
        xml.close();
    }
    if (stops) xml.close();
    xml.close();
}

// Writes one stream's paragraphs as <text:p> elements, their styles into the part's automatic
// styles. ODF collapses a run of spaces into one and drops spaces at a paragraph's start, so
// every space after the first of a run, and one at the start, is a <text:s/>.
//
// With Pass::kStyles, the paragraphs only name their styles and pictures, and write nothing:
// the pass over the main text that gathers content.xml's automatic styles, which come before
// the text.
class OdtParagraphs : public OfficeParagraphs {
public:
    enum class Pass { kStyles, kText };

    OdtParagraphs(XmlElementWriter& out, AutomaticStyles& styles, const std::vector<std::u32string>& fontFaces,
                  const OfficeObjects* objects, std::vector<Picture>* pictures, uint32_t textWidth, bool body,
                  Pass pass = Pass::kText)
        : pass_(pass),
          out_(out),
          styles_(styles),
          fontFaces_(fontFaces),
          objects_(objects),
          pictures_(pictures),
          textWidth_(textWidth),
          firstOfBody_(body) {}

    void writeStream(const TokenSource& stream) {
        write(stream);
        endBreak();
    }
    // The end of a stream given as content rather than by writeStream.
    void endStream() {
        endContent();
        endBreak();
    }

    bool wroteParagraph() const { return wroteParagraph_; }
    // Whether an open paragraph ever held enough to start early, were it a long one.
    bool heldReached() const { return heldReached_; }

protected:
    void runText(std::string_view characters, const CharacterFormat& format) override {
        openSpan(format);
        if (pass_ == Pass::kStyles) {
            // Only whether the paragraph has content matters (a page break ends it then).
            if (body_.xml().empty()) body_.text(" ");
            return;
        }
        // The characters that are plain text go out together, from plain to the one at hand.
        size_t plain = 0;
        const auto writePlain = [&](size_t end) {
            if (end > plain) body_.text(characters.substr(plain, end - plain));
            plain = end + 1;
        };
        for (size_t at = 0; at < characters.size(); ++at) {
            // Bytes: the characters looked for are ASCII, which no other character's UTF-8 holds.
            const char c = characters[at];
            if (c == ' ') {
                if (afterSpace_) {
                    writePlain(at);
                    ++spaces_;
                }
                afterSpace_ = true;
                continue;
            }
            flushSpaces();
            if (c == '\t' || c == '\n') {
                writePlain(at);
                body_.emptyElement(c == '\t' ? "text:tab" : "text:line-break");
                afterSpace_ = true;
            } else {
                afterSpace_ = false;
            }
        }
        writePlain(characters.size());
    }

    void tab(const CharacterFormat& format) override { element(format, "text:tab"); }
    void lineBreak(const CharacterFormat& format) override { element(format, "text:line-break"); }

    void pageBreak(const CharacterFormat&) override {
        if (!body_.xml().empty()) endParagraphHere();
        breakBefore_ = true;
    }

    void field(const Token& field, const CharacterFormat& format) override {
        openSpan(format);
        flushSpaces();
        // The markup of a field depends on its kind alone: made once for each.
        const bool pageNumber = fieldKind(field) == kFieldKindPageNumber;
        XmlElementWriter& markup = fieldMarkup_[pageNumber ? 0 : 1];
        if (markup.xml().empty()) {
            if (pageNumber) {
                markup.open("text:page-number");
                markup.attribute("text:select-page", "current");
            } else {
                markup.open("text:date");
                markup.attribute("style:data-style-name", kDateStyle);
            }
            markup.text(fieldPlaceholder(field));
            markup.close();
        }
        body_.append(markup);
        afterSpace_ = false;
    }

    void object(const Token& object, size_t index, const CharacterFormat& format) override {
        const std::optional<ImageFormat> image = objects_ ? objectImage(*objects_, index) : std::nullopt;
        if (!image) {
            if (objects_) noteLeftOut(*objects_, object.objectName);
            runText(host::toUtf8(objectPlaceholder(object)), format);
            return;
        }
        openSpan(format);
        flushSpaces();
        const size_t k = pictures_->size() + 1;
        pictures_->push_back({"Pictures/image" + number(k) + "." + image->extension, *image,
                              &(*objects_->read)[index].bytes});
        const PictureSize size = pictureSize(*image, textWidth_);
        body_.open("draw:frame");
        body_.attribute("draw:name", "Picture " + number(k));
        body_.attribute("text:anchor-type", "as-char");
        body_.attribute("svg:width", points(static_cast<int64_t>(size.width)));
        body_.attribute("svg:height", points(static_cast<int64_t>(size.height)));
        body_.open("draw:image");
        body_.attribute("xlink:href", pictures_->back().member);
        body_.attribute("xlink:type", "simple");
        body_.attribute("xlink:show", "embed");
        body_.attribute("xlink:actuate", "onLoad");
        body_.close();
        body_.open("svg:desc");
        body_.text(objectPlaceholder(object));
        body_.close();
        body_.close();  // draw:frame
        afterSpace_ = false;
    }

    size_t heldBytes() const override {
        const size_t held = body_.xml().size();
        if (held >= kHeldBytes) heldReached_ = true;
        return held;
    }

    // Each paragraph asks for its style once, in both passes, at its start or at its end: the
    // styles are named in the same order.
    void startEarly(const ParagraphFormat& format, uint32_t leader) override {
        // Paragraphs in a row mostly share a style: it is looked up again only when what makes
        // it changes.
        LastStyle& last = lastStyle_;
        if (firstOfBody_ || !last.made || !(last.format == format) || last.leader != leader ||
            last.breakBefore != breakBefore_) {
            properties_.clear();
            paragraphProperties(properties_, format, leader, breakBefore_);
            // The body's first paragraph puts the pages under the master page that has the
            // header and the footer.
            last.name = styles_.name("paragraph", properties_, firstOfBody_);
            last.format = format;
            last.leader = leader;
            last.breakBefore = breakBefore_;
            last.made = !firstOfBody_;
        }
        const std::string& name = last.name;
        firstOfBody_ = false;
        started_ = true;
        if (pass_ == Pass::kStyles) return;
        out_.open("text:p");
        out_.attribute("text:style-name", name);
    }

    void handOnHeld() override {
        if (pass_ == Pass::kText) {
            out_.takeFrom(body_);
            return;
        }
        // The styles pass writes nothing: what it holds goes, its open elements stay open.
        discarded_.takeFrom(body_);
        discarded_.clear();
    }

    bool pageBreakEndsParagraph() const override { return true; }

    void paragraph(const ParagraphFormat& format, uint32_t leader) override {
        closeSpan();
        if (!started_) startEarly(format, leader);
        started_ = false;
        if (pass_ == Pass::kStyles) {
            body_.clear();
            breakBefore_ = false;
            afterSpace_ = true;
            wroteParagraph_ = true;
            return;
        }
        out_.takeFrom(body_);
        out_.close();
        out_.text("\n");
        body_.clear();
        breakBefore_ = false;
        afterSpace_ = true;
        wroteParagraph_ = true;
    }

private:
    // A page break at the very end still breaks the page: an empty paragraph after it.
    void endBreak() {
        if (breakBefore_) paragraph(ParagraphFormat{}, 0);
    }

    void element(const CharacterFormat& format, const char* name) {
        openSpan(format);
        flushSpaces();
        body_.emptyElement(name);
        afterSpace_ = true;
    }

    void flushSpaces() {
        if (spaces_ == 0) return;
        body_.open("text:s");
        if (spaces_ != 1) body_.attribute("text:c", spaces_);
        body_.close();
        spaces_ = 0;
    }

    void openSpan(const CharacterFormat& format) {
        if (spanOpen_ && format == spanFormat_) return;
        closeSpan();
        spanFormat_ = format;
        spanOpen_ = true;
        properties_.clear();
        spanStyled_ = textProperties(properties_, format, fontFaces_);
        if (spanStyled_) {
            body_.open("text:span");
            body_.attribute("text:style-name", styles_.name("text", properties_));
        }
    }

    void closeSpan() {
        if (!spanOpen_) return;
        flushSpaces();
        if (spanStyled_) body_.close();
        spanOpen_ = false;
    }

    Pass pass_;
    XmlElementWriter& out_;
    AutomaticStyles& styles_;
    const std::vector<std::u32string>& fontFaces_;
    const OfficeObjects* objects_;
    std::vector<Picture>* pictures_;
    uint32_t textWidth_;
    bool firstOfBody_;
    XmlElementWriter body_;
    XmlElementWriter fieldMarkup_[2];  // a page-number field's, a date field's, once made
    XmlElementWriter discarded_;
    bool started_ = false;  // the open paragraph's start went out
    // The last paragraph style looked up, and what made it (made: one a later paragraph can
    // share, which the first of the body's cannot).
    struct LastStyle {
        ParagraphFormat format;
        uint32_t leader = 0;
        bool breakBefore = false;
        bool made = false;
        std::string name;
    };
    LastStyle lastStyle_;
    // A style's properties as they are looked up among the part's automatic styles.
    XmlElementWriter properties_;
    CharacterFormat spanFormat_;
    bool spanOpen_ = false;
    bool spanStyled_ = false;
    bool afterSpace_ = true;
    uint64_t spaces_ = 0;
    bool breakBefore_ = false;
    bool wroteParagraph_ = false;
    mutable bool heldReached_ = false;
};

// Every face the document registers, and the default one, declared once each.
void fontFaceDeclarations(XmlElementWriter& xml, const std::vector<std::u32string>& fontFaces) {
    std::vector<std::u32string> faces = {std::u32string(kDefaultFace, kDefaultFace + std::strlen(kDefaultFace))};
    for (const std::u32string& face : fontFaces)
        if (!face.empty() && std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    xml.open("office:font-face-decls");
    for (const std::u32string& face : faces) {
        xml.open("style:font-face");
        xml.attribute("style:name", face);
        xml.attribute("svg:font-family", face);
        xml.close();
    }
    xml.close();
    xml.text("\n");
}

// The main text's automatic styles and pictures, from a pass over it that writes nothing.
void gatherContentStyles(const DocumentContent& content, const OfficeObjects& objects, const PageGeometry& page,
                         AutomaticStyles* styles, std::vector<Picture>* pictures) {
    OfficeObjects unheard = objects;
    unheard.leftOut = nullptr;  // the text's pass names them
    XmlElementWriter nothing;
    OdtParagraphs(nothing, *styles, content.fontFaces, &unheard, pictures, page.textWidth(), true,
                  OdtParagraphs::Pass::kStyles)
        .writeStream(content.main);
}

}  // namespace

// The styles pass over the main text, made as the first reading gives it.
struct OdtStylesGathering::Gathered {
    explicit Gathered(std::vector<std::u32string> faces)
        : fontFaces(std::move(faces)),
          paragraphs(nothing, styles, fontFaces, nullptr, &pictures, 0, true, OdtParagraphs::Pass::kStyles) {}

    std::vector<std::u32string> fontFaces;
    AutomaticStyles styles{""};
    std::vector<Picture> pictures;  // stays empty: a main text that names an object is not gathered
    XmlElementWriter nothing;
    OdtParagraphs paragraphs;
};

OdtStylesGathering::OdtStylesGathering(std::function<std::vector<std::u32string>()> fontFaces)
    : fontFaces_(std::move(fontFaces)) {}
OdtStylesGathering::~OdtStylesGathering() = default;

void OdtStylesGathering::text(std::u32string_view characters) { textUtf8(host::toUtf8(characters)); }

void OdtStylesGathering::textUtf8(std::string_view utf8) {
    if (Gathered* gathered = going()) {
        gathered->paragraphs.textUtf8(utf8);
        stopWhenHeld();
    }
}

void OdtStylesGathering::token(const Token& token) {
    if (token.tag == host::TokenTag::kObject) stop();
    if (Gathered* gathered = going()) {
        gathered->paragraphs.token(token);
        stopWhenHeld();
    }
}

void OdtStylesGathering::finish() {
    if (Gathered* gathered = going()) {
        gathered->paragraphs.endStream();
        finished_ = true;
    }
}

OdtStylesGathering::Gathered* OdtStylesGathering::going() {
    if (stopped_) return nullptr;
    if (!gathered_) gathered_ = std::make_unique<Gathered>(fontFaces_());
    return gathered_.get();
}

void OdtStylesGathering::stopWhenHeld() {
    // What the paragraph holds grows without its start going out: what it would hold is the
    // pass's alone to know, and this one stops before it holds more.
    if (gathered_->paragraphs.heldReached()) stop();
}

void OdtStylesGathering::stop() {
    stopped_ = true;
    gathered_.reset();
}

const OdtStylesGathering::Gathered* OdtStylesGathering::gathered(const std::vector<std::u32string>& fontFaces) const {
    return finished_ && gathered_->fontFaces == fontFaces ? gathered_.get() : nullptr;
}

namespace {

// The main text's part, streamed (office_package.h), its automatic styles gathered before.
void contentPart(XmlElementWriter& xml, const DocumentContent& content, const OfficeObjects& objects,
                 const PageGeometry& page, AutomaticStyles& styles, std::vector<Picture>* pictures) {
    openPart(xml, "office:document-content");
    xml.text("\n");
    fontFaceDeclarations(xml, content.fontFaces);
    xml.open("office:automatic-styles");
    xml.text("\n");
    xml.append(styles.xml());
    xml.close();
    xml.text("\n");
    xml.open("office:body");
    xml.open("office:text");
    xml.text("\n");
    OdtParagraphs paragraphs(xml, styles, content.fontFaces, &objects, pictures, page.textWidth(), true);
    paragraphs.writeStream(content.main);
    if (!paragraphs.wroteParagraph()) {
        xml.emptyElement("text:p");
        xml.text("\n");
    }
    xml.close();
    xml.close();  // office:body
    xml.text("\n");
    xml.close();
    xml.text("\n");
}

// The header's or footer's paragraphs, at least one; nothing when the document has none.
void headerFooter(XmlElementWriter& xml, const char* element, const std::optional<StreamContent>& stream,
                  const DocumentContent& content, AutomaticStyles& styles, std::vector<std::string>* leftOut) {
    if (!stream) return;
    xml.open(element);
    OfficeObjects none;
    none.leftOut = leftOut;
    OdtParagraphs paragraphs(xml, styles, content.fontFaces, &none, nullptr, 0, false);
    paragraphs.writeStream(*stream);
    if (!paragraphs.wroteParagraph()) xml.emptyElement("text:p");
    xml.close();
}

// The page's margins between the header or footer and the text.
void headerFooterStyle(XmlElementWriter& xml, const char* element, const char* margin) {
    xml.open(element);
    xml.open("style:header-footer-properties");
    xml.attribute("fo:min-height", "0pt");
    xml.attribute(margin, "12pt");
    xml.close();
    xml.close();
}

// The default style (Times New Roman at 12 points, tabs every half inch, as in Works), the page
// layout and the master page with the header and the footer.
std::string stylesPart(const DocumentContent& content, const PageGeometry& page, std::vector<std::string>* headerLeftOut,
                       std::vector<std::string>* footerLeftOut) {
    AutomaticStyles styles("M");
    XmlElementWriter headerAndFooter;
    headerFooter(headerAndFooter, "style:header", content.header, content, styles, headerLeftOut);
    headerFooter(headerAndFooter, "style:footer", content.footer, content, styles, footerLeftOut);

    XmlElementWriter xml;
    openPart(xml, "office:document-styles");
    xml.text("\n");
    fontFaceDeclarations(xml, content.fontFaces);
    xml.open("office:styles");
    xml.text("\n");
    xml.open("style:default-style");
    xml.attribute("style:family", "paragraph");
    xml.open("style:paragraph-properties");
    xml.attribute("style:tab-stop-distance", "36pt");
    xml.close();
    xml.open("style:text-properties");
    xml.attribute("style:font-name", kDefaultFace);
    xml.attribute("fo:font-size", "12pt");
    xml.close();
    xml.close();  // style:default-style
    xml.text("\n");
    xml.open("style:style");
    xml.attribute("style:name", "Standard");
    xml.attribute("style:family", "paragraph");
    xml.attribute("style:class", "text");
    xml.close();
    xml.text("\n");
    isoDateStyle(xml);
    xml.close();  // office:styles
    xml.text("\n");

    xml.open("office:automatic-styles");
    xml.text("\n");
    xml.open("style:page-layout");
    xml.attribute("style:name", "PageLayout");
    xml.open("style:page-layout-properties");
    xml.attribute("fo:page-width", points(page.width));
    xml.attribute("fo:page-height", points(page.height));
    xml.attribute("fo:margin-top", points(page.top));
    xml.attribute("fo:margin-bottom", points(page.bottom));
    xml.attribute("fo:margin-left", points(page.left));
    xml.attribute("fo:margin-right", points(page.right));
    xml.attribute("style:print-orientation", page.landscape() ? "landscape" : "portrait");
    xml.close();
    headerFooterStyle(xml, "style:header-style", "fo:margin-bottom");
    headerFooterStyle(xml, "style:footer-style", "fo:margin-top");
    xml.close();  // style:page-layout
    xml.text("\n");
    xml.append(styles.xml());
    xml.close();  // office:automatic-styles
    xml.text("\n");

    xml.open("office:master-styles");
    xml.open("style:master-page");
    xml.attribute("style:name", "Standard");
    xml.attribute("style:page-layout-name", "PageLayout");
    // The master page has its end tag even with neither a header nor a footer in it, as the
    // part has always been written.
    xml.append(headerAndFooter);
    xml.close();
    xml.close();  // office:master-styles
    xml.text("\n");
    xml.close();
    xml.text("\n");
    return xml.finish();
}

std::string metaPart(const RenderSettings& settings) {
    XmlElementWriter xml;
    openPart(xml, "office:document-meta");
    xml.open("office:meta");
    xml.open("meta:generator");
    xml.text("tarn");
    xml.close();
    if (settings.title && !settings.title->empty()) {
        xml.open("dc:title");
        xml.text(*settings.title);
        xml.close();
    }
    xml.close();  // office:meta
    xml.close();
    xml.text("\n");
    return xml.finish();
}

std::string manifestPart(const std::vector<Picture>& pictures) {
    XmlElementWriter xml;
    xml.declaration(kNotStandalone);
    xml.open("manifest:manifest");
    xml.attribute("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    xml.attribute("manifest:version", "1.2");
    xml.text("\n");
    const auto entry = [&](std::string_view path, const char* version, std::string_view mediaType) {
        xml.open("manifest:file-entry");
        xml.attribute("manifest:full-path", path);
        if (version) xml.attribute("manifest:version", version);
        xml.attribute("manifest:media-type", mediaType);
        xml.close();
        xml.text("\n");
    };
    entry("/", "1.2", kMediaType);
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) entry(part, nullptr, "text/xml");
    for (const Picture& picture : pictures) entry(picture.member, nullptr, picture.format.mediaType);
    xml.close();
    xml.text("\n");
    return xml.finish();
}

// content.xml is written in two passes over the main text: its automatic styles (and the
// pictures the manifest lists) first, then the text, streamed.
bool writePackage(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
                  std::ostream& out, Failure* failure, const OdtStylesGathering* gathering) {
    const PageGeometry page = documentPage(content.main);
    AutomaticStyles contentStyles("");
    std::vector<Picture> listed;
    if (const OdtStylesGathering::Gathered* gathered = gathering ? gathering->gathered(content.fontFaces) : nullptr) {
        contentStyles = gathered->styles;
        listed = gathered->pictures;
    } else {
        gatherContentStyles(content, objects, page, &contentStyles, &listed);
    }
    std::vector<Picture> pictures;
    LeftOutObjects leftOut(objects);

    ZipArchive zip(out);
    // The package's type, first and stored, so that a program can tell it by its first bytes.
    bool ok = zip.add("mimetype", kMediaType, ZipArchive::Storage::kStored) &&
              zip.add("META-INF/manifest.xml", manifestPart(listed)) &&
              streamPart(zip, "content.xml", [&](XmlElementWriter& xml) {
                  contentPart(xml, content, leftOut.main(), page, contentStyles, &pictures);
              });
    if (ok) ok = zip.add("styles.xml", stylesPart(content, page, leftOut.header(), leftOut.footer()));
    ok = ok && zip.add("meta.xml", metaPart(settings));
    leftOut.gather();
    return finishPackage(zip, ok, pictures, failure);
}

}  // namespace

bool writeOdt(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure) {
    return writeOdt(content, settings, OfficeObjects{}, out, failure);
}

bool writeOdt(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
              std::ostream& out, Failure* failure, const OdtStylesGathering* styles) {
    return writeWithinMemory([&] { return writePackage(content, settings, objects, out, failure, styles); }, failure);
}

}  // namespace tarn::convert
