// SPDX-License-Identifier: MIT
// One paragraph of a stream gathered for layout: its text as UTF-8 with the character format of
// each run, where its tabs and pictures stand, and its paragraph format. A stream is read
// paragraph by paragraph (convert::OfficeParagraphs) and each is handed on as it ends, so that
// no more than one paragraph is held at a time; a long paragraph of the main text (one of
// kHeldBytes or more) is handed on in parts of that size, which the page flow lays out as they
// come, so that not even a paragraph as long as the document is held whole (but for one with
// a page break in it, which ends a part of it: that one is held to its end).
//
// A line break is U+2028, which Pango breaks the line at without starting a new paragraph; a
// picture is U+FFFC, which the layout gives the picture's size. A date field is filled as it
// comes, with the conversion's date; a page-number field stands as one placeholder byte whose
// place is noted, and the layout fills it with the number of the page its line is drawn on
// (paragraph_pieces.h), which is known only once the lines before it are placed.
#ifndef TARN_LAYOUT_PARAGRAPH_CONTENT_H
#define TARN_LAYOUT_PARAGRAPH_CONTENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/html_styles.h"
#include "convert/office_paragraphs.h"
#include "layout/pictures.h"

namespace tarn::layout {

using convert::CharacterFormat;
using convert::ParagraphFormat;

struct StyledRun {
    CharacterFormat format;
    uint32_t start = 0;  // bytes of the paragraph's text
    uint32_t end = 0;
};

struct PlacedPicture {
    uint32_t at = 0;  // the byte of its U+FFFC
    std::shared_ptr<const Picture> picture;
};

// What a page-number field stands as in a gathered paragraph's text until its page is known.
constexpr char kPageFieldPlaceholder = '#';

struct ParagraphContent {
    ParagraphFormat format;
    std::string text;
    std::vector<StyledRun> runs;
    std::vector<uint32_t> tabs;  // the byte of each tab character
    std::vector<PlacedPicture> pictures;
    std::vector<uint32_t> pageFields;  // the byte of each page-number field's placeholder
    uint32_t leader = 0;  // '.', '-', '_', '=' or 0: what the paragraph's tabs are filled with
    // The format of its last character, or of the text before it for an empty paragraph: what
    // the height of an empty line is measured with.
    CharacterFormat endFormat;
    // It ends at a page break inside the paragraph rather than at its end: its space after
    // is not added.
    bool endsAtPageBreak = false;
    // Of a piece of a paragraph (paragraph_pieces.h): it begins after the paragraph's first
    // line, so its first line is not indented and no space comes before it; more of the
    // paragraph follows it, so no space comes after it; the paragraph reads right to left (its
    // first strong character's direction), which a piece that begins later keeps.
    bool continued = false;
    bool followed = false;
    bool rightToLeft = false;
};

// The paragraph's content from its byte bytes on, the offsets of what stays counted from there.
void dropFront(ParagraphContent& content, uint32_t bytes);
// part's content appended to content's, with part's format and its end's.
void appendContent(ParagraphContent& content, ParagraphContent&& part);

// What a stream's paragraphs go to.
class ParagraphTaker {
public:
    virtual ~ParagraphTaker() = default;
    virtual void paragraph(ParagraphContent&& content) = 0;
    // A page break: what follows starts a new page.
    virtual void pageBreak() = 0;
    // Whether it takes a long paragraph of the main text in parts (paragraphPart, then the rest
    // in paragraph()) rather than whole: one that takes them holds no more than a part or two of it.
    virtual bool takesParts() const { return false; }
    virtual void paragraphPart(ParagraphContent&&) {}
};

class ParagraphGathering : public convert::OfficeParagraphs {
public:
    // objects: the main text's objects as the conversion read them (null for the header and
    // footer, whose objects show as placeholders); textWidth bounds a picture's width (twips).
    ParagraphGathering(ParagraphTaker& taker, std::string date, const std::vector<host::ObjectRead>* objects,
                       uint32_t textWidth);

protected:
    // A long paragraph of the main text goes on in parts once kHeldBytes of it are held, when
    // the taker takes parts; otherwise it is held until it ends.
    size_t heldBytes() const override { return taker_.takesParts() ? content_.text.size() : 0; }
    void startEarly(const ParagraphFormat& format, uint32_t leader) override;
    void handOnHeld() override;
    bool pageBreakEndsParagraph() const override { return true; }
    void runText(std::string_view utf8, const CharacterFormat& format) override;
    void tab(const CharacterFormat& format) override;
    void lineBreak(const CharacterFormat& format) override;
    void pageBreak(const CharacterFormat& format) override;
    void field(const host::Token& field, const CharacterFormat& format) override;
    void object(const host::Token& object, size_t index, const CharacterFormat& format) override;
    void paragraph(const ParagraphFormat& format, uint32_t leader) override;

private:
    void append(std::string_view utf8, const CharacterFormat& format);

    ParagraphTaker& taker_;
    std::string date_;
    const std::vector<host::ObjectRead>* objects_;
    uint32_t textWidth_;
    ParagraphContent content_;
    CharacterFormat lastFormat_;
    bool breaking_ = false;
    bool startedEarly_ = false;
};

}  // namespace tarn::layout

#endif
