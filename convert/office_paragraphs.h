// SPDX-License-Identifier: MIT
// One stream of a document (main text, header or footer) as the office writers (DOCX, ODT) take
// it: paragraph by paragraph, each with the paragraph format announced by its first content, the
// leader its tabs carry and the runs of text in it with the character format of each. The writers
// differ only in the markup they make of these.
//
// The stream announces only changes of format, so each format is the sum of the tokens so far
// (html_styles.h reads them, for every writer alike). Tab stops hold for the paragraph they are
// announced in and are dropped at its end, as the HTML writer has them.
#ifndef TARN_CONVERT_OFFICE_PARAGRAPHS_H
#define TARN_CONVERT_OFFICE_PARAGRAPHS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "convert/content_sink.h"
#include "convert/document_content.h"
#include "convert/html_styles.h"

namespace tarn::convert {

using host::TabStop;
using host::Token;

class OfficeParagraphs : public ContentSink {
public:
    void write(const TokenSource& stream);

    // The text goes on as UTF-8, which is what the parts are written in.
    void textUtf8(std::string_view utf8) final;
    void text(std::u32string_view characters) final;
    void token(const Token& token) final;

protected:
    // Content of the paragraph that is open (one is opened before each of these is called).
    // utf8: well-formed, whole characters.
    virtual void runText(std::string_view utf8, const CharacterFormat& format) = 0;
    virtual void tab(const CharacterFormat& format) = 0;
    virtual void lineBreak(const CharacterFormat& format) = 0;
    virtual void pageBreak(const CharacterFormat& format) = 0;
    virtual void field(const Token& field, const CharacterFormat& format) = 0;
    // index counts the stream's objects from 0, in the order the text names them.
    virtual void object(const Token& object, size_t index, const CharacterFormat& format) = 0;
    // The paragraph ends: at its TokParaEnd, or at the stream's end when content is open then.
    // leader: the character its tabs are drawn with ('.', '-', '_', '='), 0 for none.
    virtual void paragraph(const ParagraphFormat& format, uint32_t leader) = 0;

    // Ends the open paragraph where it is (a writer that cannot break the page inside a
    // paragraph goes on in a new one with the same format); nothing when none is open.
    void endParagraphHere();
    bool paragraphOpen() const { return open_; }

private:
    void open();

    CharacterFormat character_;
    ParagraphFormat announced_;
    ParagraphFormat paragraph_;
    uint32_t leader_ = 0;
    bool open_ = false;
    size_t objects_ = 0;
};

// The tab type as the office formats name it: the stream's 1 is right, 2 centre, 3 decimal, and
// every other value left (see ParagraphFormat).
enum class TabAlignment { kLeft, kRight, kCenter, kDecimal };
TabAlignment tabAlignment(const TabStop& stop);
// The paragraph's stops in order of position, empty slots and all but the first of two stops at
// one place dropped (TabStopLayout's reading).
std::vector<TabStop> orderedTabStops(const ParagraphFormat& format);

// The page of the document: its first TokPageLayout, when that can be a page; otherwise letter
// paper with one-inch margins, what a new document of the time had.
PageGeometry documentPage(const MainText& main);

}  // namespace tarn::convert

#endif
