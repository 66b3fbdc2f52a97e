// SPDX-License-Identifier: MIT
// One stream of a document (main text, header or footer) as the office writers (DOCX, ODT) take
// it: paragraph by paragraph, each with the paragraph format announced by its first content, the
// leader its tabs carry and the runs of text in it with the character format of each. The writers
// differ only in the markup they make of these.
//
// The stream announces only changes of format, so each format is the sum of the tokens so far
// (html_styles.h reads them, for every writer alike). Tab stops hold for the paragraph they are
// announced in and are dropped at its end, as the HTML writer has them.
//
// A writer holds a paragraph's content until its end, when the leader is known. So that one
// paragraph as long as the whole document costs no more memory than a short one, a paragraph of
// the main text that the first reading found long (MainTextSurvey::longParagraphs) starts early
// once its writer holds kHeldBytes of it: its start goes out with the leader the first reading
// found, and its content after it as it comes. A writer that ends a paragraph at a page break
// (ODT) holds those of its long paragraphs that have one, the one edge this leaves open.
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
    // Of a stream given as content (its text and tokens one by one) rather than by write: it
    // has ended.
    void endContent();

    // The text goes on as UTF-8, which is what the parts are written in.
    void textUtf8(std::string_view utf8) final;
    void text(std::u32string_view characters) final;
    void token(const Token& token) final;

protected:
    static constexpr size_t kHeldBytes = size_t{1} << 20;
    // How many bytes of the open paragraph's content the writer holds.
    virtual size_t heldBytes() const = 0;
    // The open paragraph starts now, before its end: its start goes out, and what is held of it
    // after that. paragraph() still ends it.
    virtual void startEarly(const ParagraphFormat& format, uint32_t leader) = 0;
    // Of a paragraph that started early: what is held of it goes out.
    virtual void handOnHeld() = 0;
    // Whether a page break ends the paragraph that is open and goes on in a new one.
    virtual bool pageBreakEndsParagraph() const = 0;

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
    // After each piece of content: starts a long paragraph early, or hands on what is held of
    // one that did.
    void boundHeld();
    const LongParagraph* longParagraph();

    CharacterFormat character_;
    ParagraphFormat announced_;
    ParagraphFormat paragraph_;
    uint32_t leader_ = 0;
    bool open_ = false;
    size_t objects_ = 0;
    // The main text's long paragraphs (null for a header or footer), the next one to look at,
    // how many paragraphs ended before the open one, whether the open one began at its start
    // (a page break did not end a part of it), and whether it started early.
    const std::vector<LongParagraph>* longParagraphs_ = nullptr;
    size_t nextLong_ = 0;
    uint64_t paragraphIndex_ = 0;
    bool wholeParagraph_ = true;
    bool startedEarly_ = false;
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
