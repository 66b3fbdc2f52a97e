// SPDX-License-Identifier: MIT
// A paragraph handed to Pango a piece at a time, each piece begun at the start of one of the
// paragraph's lines. Pango lays out at once all the text it is given and holds all of it, so a
// paragraph longer than kPieceBytes is given in pieces of about that size: Pango breaks lines
// first-fit, one after another, so every line of a piece but its last (which the piece's end
// may cut short) is the line the whole paragraph has there, and the next piece begins where
// that last line does. A shorter paragraph is one piece, laid out whole. A later piece reads in
// its paragraph's direction and stands where Pango puts the lines after the first
// (paragraph_layout.cpp); of a right-to-left paragraph that is right-aligned or hangs its first
// line, Pango's mirrored placing is not all repeated, and its later pieces' lines can stand
// otherwise than the whole paragraph's would.
//
// A piece's page-number fields are filled with the number of the page its first line goes on.
// When a later line of it goes onto a new page and a field stands at or after that line, the
// paragraph is laid out again from that line's start with the new number (page_flow.cpp): the
// number can be wider (9, then 10) and move the lines after it. A page costs at most one piece
// laid out again, of about two pages' text (kLeastPieceBytes), so a paragraph's time stays in
// proportion to its length.
#ifndef TARN_LAYOUT_PARAGRAPH_PIECES_H
#define TARN_LAYOUT_PARAGRAPH_PIECES_H

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/paragraph_content.h"

namespace tarn::layout {

constexpr uint32_t kPieceBytes = 32 * 1024;
// The pieces of a paragraph with page-number fields, which is laid out again from each page
// break on, are of about two pages' text, and no less than this: what a break lays out again is
// then a page or two, not kPieceBytes.
constexpr uint32_t kLeastPieceBytes = 4 * 1024;

struct ParagraphPiece {
    // Its own text (the fields filled), runs, tabs and pictures, counted from its start.
    ParagraphContent content;
    uint32_t from = 0;  // the bytes of the whole paragraph it covers
    uint32_t to = 0;
    bool last = false;  // it reaches the paragraph's end
    struct FilledField {
        uint32_t at;      // the byte of the piece's text where the number starts
        uint32_t length;  // the number's bytes, in place of the whole's one placeholder byte
    };
    std::vector<FilledField> fields;

    // The byte of the whole paragraph the piece's byte at stands for; none inside a number
    // after its first digit (a line can begin there only when a word too long for a line is
    // broken in the number), where no piece can begin.
    std::optional<uint32_t> wholeByte(uint32_t at) const;
    // Whether a page-number field stands at or after the piece's byte at.
    bool fieldFrom(uint32_t at) const;

    // Of a piece laid out in lines starting at the bytes lineStarts: how many of them are the
    // paragraph's own lines, to be drawn, and the byte of the whole where the next piece begins
    // (to past the last piece).
    struct Cut {
        size_t lines;
        uint32_t next;
    };
    Cut cut(const std::vector<uint32_t>& lineStarts) const;
};

// The paragraph's piece that begins at its byte from (0 or a line's start that wholeByte gave),
// its fields filled with page; bytes bounds its length but for the end of the word it stops in.
// A piece after the first reads in whole.rightToLeft's direction, which the first piece's
// layout tells (ParagraphLayout::rightToLeft).
ParagraphPiece paragraphPiece(const ParagraphContent& whole, uint32_t from, uint32_t page,
                              uint32_t bytes = kPieceBytes);

}  // namespace tarn::layout

#endif
