/* SPDX-License-Identifier: MIT */
/* The token stream the reader writes into the host's buffer, for hosts that read it: every tag
 * with its value, every token's layout and size, the filler after a field, the token that
 * switches the text to two-byte units. C11 and C++11; constants only, nothing to link.
 *
 * A token is a tag byte, a 32-bit little-endian length word, then its payload, with no padding
 * anywhere: numbers stand at the byte offsets given here whatever their alignment, so read
 * them byte by byte (a host on a big-endian machine must swap them). The length word counts the
 * whole token, its tag and the length word included. Tokens follow each other; one fill holds
 * whole tokens only, none straddles two fills.
 *
 * The one exception to "the next token starts at offset + length" is a field (a page number or
 * a date, TARN_TOK_SPECIAL of length 7): after it the reader leaves filler bytes 0x0B that its
 * length does not count (20 after a page number, 80 after a date), room for the host to write
 * the field's value into. The next token starts after the filler.
 *
 * The text bytes are single-byte Windows-1252 (code page 1252, the code page Works wrote its
 * documents in; the reader copies the bytes as they stand) until a TARN_TOK_TEXT_ENCODING token
 * with value 51 comes; from then on every TARN_TOK_TEXT of that stream holds UTF-16LE code units
 * (its byte count stays a count of bytes). A two-byte document's main text starts with that
 * token, before its TARN_TOK_PAGE_LAYOUT (the one case where the page layout is not the first
 * token); the reader writes it nowhere else.
 *
 * A stream ends with the fill that reports 100 percent; a host stops there. The main text's
 * fills after that one still write what the reader writes at the start of every main fill (a
 * TARN_TOK_SECTION_FORMAT that opens a section, and the one that closes it), never text; a
 * host that goes on "until a fill brings no bytes" may never stop.
 *
 * Offsets below are in bytes from the token's tag byte. u8 is one byte, u32 four bytes little
 * endian, i32 the same bits read as signed (measurements in twips may be negative). */
#ifndef TARNWKS_TOKEN_STREAM_H
#define TARNWKS_TOKEN_STREAM_H

/* The tags. 6, 8, 9, 11, 17 and 21 to 26 are never written; no tag above 27 exists. */
enum TarnTokenTag {
    TARN_TOK_TEXT = 0,
    TARN_TOK_PARA_INDENTS = 1,
    TARN_TOK_TAB_STOPS = 2,
    TARN_TOK_TAB = 3,
    TARN_TOK_CHAR_ATTR = 4,
    TARN_TOK_PARA_SPACING = 5,
    TARN_TOK_SECTION_FORMAT = 7,
    TARN_TOK_SPECIAL = 10,
    TARN_TOK_PAGE_BREAK = 12,
    TARN_TOK_PARA_END = 13,
    TARN_TOK_LINE_BREAK = 14,
    TARN_TOK_FONT = 15,
    TARN_TOK_PAGE_LAYOUT = 16,
    TARN_TOK_PARA_FLAG = 18,
    TARN_TOK_COLOR = 19,
    TARN_TOK_OBJECT = 20,
    TARN_TOK_TEXT_ENCODING = 27
};

/* Every token starts with these: tag u8 at 0, length u32 at 1. */
enum {
    TARN_TOKEN_TAG_OFFSET = 0,
    TARN_TOKEN_LENGTH_OFFSET = 1,
    TARN_TOKEN_HEADER_SIZE = 5
};

/* Three tags have two layouts each, told apart by the length word:
 *   TARN_TOK_SECTION_FORMAT  14: a section opens         9: the open section closes
 *   TARN_TOK_SPECIAL         11: header/footer reference 7: a field (then its filler)
 *   TARN_TOK_COLOR           10: a colour is set         6: back to the default colour
 * The sizes below are the length words; a token of a fixed layout always has exactly that. */

/* TARN_TOK_TEXT, 9 + N bytes:
 *   0 u8 tag | 1 u32 length = 9 + N | 5 u32 N, the byte count | 9 N bytes of text */
enum { TARN_TEXT_COUNT_OFFSET = 5, TARN_TEXT_BYTES_OFFSET = 9, TARN_TEXT_FIXED_SIZE = 9 };

/* TARN_TOK_PARA_INDENTS, 18 bytes:
 *   5 i32 left indent | 9 i32 right indent | 13 i32 first-line indent | 17 u8 alignment
 * (twips; the first-line indent counts from the left indent). The paragraph's indents and
 * alignment from here on, written when any of them changes (and for the document's first
 * paragraph). The alignment is TARN_ALIGN_LEFT, _RIGHT, _CENTER or _JUSTIFY (0 to 3): Works's
 * own numbering with 1 and 2 exchanged, so 1 is right and 2 centre. */
enum {
    TARN_PARA_INDENTS_SIZE = 18,
    TARN_PARA_INDENTS_LEFT_OFFSET = 5,
    TARN_PARA_INDENTS_RIGHT_OFFSET = 9,
    TARN_PARA_INDENTS_FIRST_OFFSET = 13,
    TARN_PARA_INDENTS_ALIGNMENT_OFFSET = 17
};
enum TarnAlignment { TARN_ALIGN_LEFT = 0, TARN_ALIGN_RIGHT = 1, TARN_ALIGN_CENTER = 2, TARN_ALIGN_JUSTIFY = 3 };

/* TARN_TOK_TAB_STOPS, 9 + 5 * N bytes, N at most 50:
 *   5 u32 N | then per stop: u8 type, u32 position (stop i at 9 + 5 * i)
 * The stops of the paragraph, written at every paragraph run that has any. The position is in
 * twips from the left margin. The type is TARN_TAB_STOP_LEFT, _RIGHT, _CENTER or _DECIMAL (0 to
 * 3; Works's numbering with 1 and 2 exchanged, as for the alignment; a decimal stop lines up
 * the decimal point on it). The stops are in the order the document's changes left them, not
 * sorted, and an emptied slot reads as type 0 at position 0. */
enum {
    TARN_TAB_STOPS_COUNT_OFFSET = 5,
    TARN_TAB_STOPS_FIRST_OFFSET = 9,
    TARN_TAB_STOPS_FIXED_SIZE = 9,
    TARN_TAB_STOP_ENTRY_SIZE = 5,
    TARN_TAB_STOPS_MOST = 50
};
enum TarnTabStopType {
    TARN_TAB_STOP_LEFT = 0,
    TARN_TAB_STOP_RIGHT = 1,
    TARN_TAB_STOP_CENTER = 2,
    TARN_TAB_STOP_DECIMAL = 3
};

/* TARN_TOK_TAB, 6 bytes: 5 u8 leader. A tab character. The leader is the character that fills
 * the tab's space, the one the paragraph's last added tab stop carries: TARN_LEADER_NONE (0),
 * TARN_LEADER_DOTS ('.'), TARN_LEADER_HYPHENS ('-'), TARN_LEADER_UNDERLINE ('_') or
 * TARN_LEADER_EQUALS ('=').
 * TARN_TOK_CHAR_ATTR, 9 bytes: 5 u32 attribute code. One attribute switching: the low bits say
 * which (TARN_CHAR_ATTR_BOLD 1, TARN_CHAR_ATTR_ITALIC 2, TARN_CHAR_ATTR_STRIKE_THROUGH 4,
 * TARN_CHAR_ATTR_UNDERLINE 8, exactly one of them), bit TARN_CHAR_ATTR_ON (0x8000) set turns it
 * on, clear turns it off: 0x8001 bold on, 1 bold off, and so on. Each stream starts with every
 * attribute off; a token comes only when an attribute changes, several in the order strike-
 * through, bold, italic, underline.
 * TARN_TOK_PARA_SPACING, 13 bytes: 5 i32 space before | 9 i32 space after (twips).
 * TARN_TOK_PARA_FLAG, 6 bytes: 5 u8 flag. TARN_PARA_FLAG_SET (2) when the paragraph's property
 * 21 (a one-word paragraph property of Works's format whose use the reader does not know) is
 * non-zero, TARN_PARA_FLAG_CLEAR (0) otherwise; no other value. Our converters ignore it.
 * TARN_TOK_PAGE_BREAK, TARN_TOK_PARA_END, TARN_TOK_LINE_BREAK, 5 bytes: no payload: a page
 * break, the end of a paragraph, a line break within one. */
enum {
    TARN_TAB_SIZE = 6,
    TARN_TAB_LEADER_OFFSET = 5,
    TARN_CHAR_ATTR_SIZE = 9,
    TARN_CHAR_ATTR_CODE_OFFSET = 5,
    TARN_CHAR_ATTR_ON = 0x8000,
    /* in the same enumeration as TARN_CHAR_ATTR_ON, so that TARN_CHAR_ATTR_ON | TARN_CHAR_ATTR_BOLD
     * is one type's operation in C++ too */
    TARN_CHAR_ATTR_BOLD = 1,
    TARN_CHAR_ATTR_ITALIC = 2,
    TARN_CHAR_ATTR_STRIKE_THROUGH = 4,
    TARN_CHAR_ATTR_UNDERLINE = 8,
    TARN_PARA_SPACING_SIZE = 13,
    TARN_PARA_SPACING_BEFORE_OFFSET = 5,
    TARN_PARA_SPACING_AFTER_OFFSET = 9,
    TARN_PARA_FLAG_SIZE = 6,
    TARN_PARA_FLAG_OFFSET = 5,
    TARN_PAGE_BREAK_SIZE = 5,
    TARN_PARA_END_SIZE = 5,
    TARN_LINE_BREAK_SIZE = 5
};
enum TarnTabLeader {
    TARN_LEADER_NONE = 0,
    TARN_LEADER_DOTS = '.',
    TARN_LEADER_HYPHENS = '-',
    TARN_LEADER_UNDERLINE = '_',
    TARN_LEADER_EQUALS = '='
};
enum TarnParaFlag { TARN_PARA_FLAG_CLEAR = 0, TARN_PARA_FLAG_SET = 2 };

/* TARN_TOK_SECTION_FORMAT, opening, 14 bytes: 5 u32 count | 9 u8 flag | 10 u32 value.
 * TARN_TOK_SECTION_FORMAT, closing, 9 bytes: 5 u32 0.
 * Only a document whose header's section word (the 16 bits at byte 142) has bit 11 set has
 * sections. The opening token then carries that word's bits 1 to 4 as the count (0 to 15), its
 * bit 0 as the flag (TARN_SECTION_FLAG_CLEAR 0 or TARN_SECTION_FLAG_SET 1) and the header's 16
 * bits at byte 144 as the value; the reader passes them on as they stand, and our converters
 * ignore them. A main-text fill begins with the opening token whenever no section is open; the
 * fill that reaches 100 percent, and the first fill of a formatted header or footer, end with
 * (or begin with) the closing one. Header and footer streams carry no opening token. */
enum {
    TARN_SECTION_OPEN_SIZE = 14,
    TARN_SECTION_OPEN_COUNT_OFFSET = 5,
    TARN_SECTION_OPEN_FLAG_OFFSET = 9,
    TARN_SECTION_OPEN_VALUE_OFFSET = 10,
    TARN_SECTION_CLOSE_SIZE = 9,
    TARN_SECTION_CLOSE_COUNT_OFFSET = 5
};
enum TarnSectionFlag { TARN_SECTION_FLAG_CLEAR = 0, TARN_SECTION_FLAG_SET = 1 };

/* TARN_TOK_SPECIAL, header or footer reference, 11 bytes:
 *   5 u8 which (0 the header, 1 the footer) | 6 u8 2, the form | 7 u32 2, the word
 * TARN_TOK_SPECIAL, field, 7 bytes, then filler the length does not count:
 *   5 u8 kind (3 page number, 5 date) | 6 u8 0 | 7 filler 0x0B: 20 or 80 bytes */
enum {
    TARN_REFERENCE_SIZE = 11,
    TARN_REFERENCE_WHICH_OFFSET = 5,
    TARN_REFERENCE_FORM_OFFSET = 6,
    TARN_REFERENCE_WORD_OFFSET = 7,
    TARN_REFERENCE_FORM = 2,
    TARN_REFERENCE_WORD = 2,
    TARN_FIELD_SIZE = 7,
    TARN_FIELD_KIND_OFFSET = 5,
    TARN_FIELD_FORM_OFFSET = 6,
    TARN_FIELD_PAGE_NUMBER = 3,
    TARN_FIELD_DATE = 5,
    TARN_FIELD_FILLER_BYTE = 0x0B,
    TARN_PAGE_NUMBER_FILLER = 20,
    TARN_DATE_FILLER = 80
};

/* TARN_TOK_FONT, 13 bytes: 5 u32 the host's font id less one | 9 u32 size in points. The ids are
 * what the host's callback answered to kHostRequestRegisterFont. */
enum { TARN_FONT_SIZE = 13, TARN_FONT_ID_OFFSET = 5, TARN_FONT_POINTS_OFFSET = 9 };

/* TARN_TOK_PAGE_LAYOUT, 38 bytes:
 *   5 u8 2 | 6 u32 page width | 10 u32 page height | 14 u32 left margin | 18 u32 top margin |
 *   22 u32 right margin | 26 u32 bottom margin (all in twips, 1440 to the inch) |
 *   30 u32 header kind | 34 u32 footer kind
 * Works keeps six page words, in this order: top margin, bottom margin, left margin, right
 * margin, page height, page width; the token gives them as width, height, left, top, right,
 * bottom. Documents Works wrote hold its default page there, 1440 1440 1800 1800 15840 12240 (a
 * Letter page of 8.5 by 11 inches with 1-inch top and bottom and 1.25-inch side margins), which
 * fixes the page size and which pair of words is the top and bottom margins and which the sides.
 * Within each pair the reading (top before bottom, left before right) is the usual one: every
 * file seen so far has equal margins in each pair, so none has shown it. The words come from
 * header bytes 100 to 111 in both single-byte formats, or from an FE06 document's page-setup
 * block, read in the same order; no file seen so far has that block, so its order is a reading
 * too. A document that says nothing of its page (a two-byte document, or an FE06 one without a
 * page size) gives six zeros: a host then chooses its own page.
 * A kind says how tarnOpenStream reads the header or footer: TARN_HEADER_FOOTER_STRING with
 * mode kTarnStoredString, TARN_HEADER_FOOTER_RANGE with kTarnFormattedRange.
 * TARN_HEADER_FOOTER_NONE (0xFFFFFFFF) means that none is announced here, at the start, not that
 * the document has none: a reference token (TARN_TOK_SPECIAL of length 11) later in the main
 * text can still name a formatted header or footer (an FE04 range is counted only as the main
 * pass meets it, and a first-page flag hides the kind until a second page-layout token after the
 * first page break). A host that reads every header and footer opens the kind announced here
 * or, failing that, the one a reference named. */
enum {
    TARN_PAGE_LAYOUT_SIZE = 38,
    TARN_PAGE_LAYOUT_FORM_OFFSET = 5,
    TARN_PAGE_LAYOUT_FORM = 2,
    TARN_PAGE_LAYOUT_WIDTH_OFFSET = 6,
    TARN_PAGE_LAYOUT_HEIGHT_OFFSET = 10,
    TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET = 14,
    TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET = 18,
    TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET = 22,
    TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET = 26,
    TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET = 30,
    TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET = 34,
    TARN_HEADER_FOOTER_STRING = 1,
    TARN_HEADER_FOOTER_RANGE = 2
};
#define TARN_HEADER_FOOTER_NONE 0xFFFFFFFFu

/* TARN_TOK_COLOR, set, 10 bytes: 5 u8 0 | 6 u32 colour 0x00BBGGRR.
 * TARN_TOK_COLOR, reset, 6 bytes: 5 u8 2. */
enum {
    TARN_COLOR_SET_SIZE = 10,
    TARN_COLOR_FORM_OFFSET = 5,
    TARN_COLOR_SET_FORM = 0,
    TARN_COLOR_VALUE_OFFSET = 6,
    TARN_COLOR_RESET_SIZE = 6,
    TARN_COLOR_RESET_FORM = 2
};

/* TARN_TOK_OBJECT, 83 + D bytes: an embedded object's place in the text.
 *   5 D decimal digits of the object's index | 5+D u8 NUL | then, from the NUL at offset n:
 *   n+1 u32 and n+5 u32 the object record's two values | n+9 sixteen u32 constants |
 *   n+73 u8 0xFF | n+74 four zero bytes
 * The index (0 for the document's first object, D from 1 to TARN_OBJECT_MOST_DIGITS, no
 * leading zeros) names the object for the object stream callbacks
 * (kHostRequestRegisterObjectIo). The two values are the 16-bit words at bytes 10 and 12 of
 * the object's record in the document's object table, passed on as they stand (the reader
 * gives them no meaning). The sixteen constants are always 2, 0, 100, 100, eight zeros, 180,
 * 0, 180, 0; the reader writes them the same in every token. */
enum {
    TARN_OBJECT_NAME_OFFSET = 5,
    TARN_OBJECT_FIXED_SIZE = 83,
    TARN_OBJECT_MOST_DIGITS = 10,
    /* from the NUL after the name */
    TARN_OBJECT_FIRST_VALUE_OFFSET = 1,
    TARN_OBJECT_SECOND_VALUE_OFFSET = 5,
    TARN_OBJECT_CONSTANTS_OFFSET = 9,
    TARN_OBJECT_CONSTANT_COUNT = 16,
    TARN_OBJECT_END_MARK_OFFSET = 73,
    TARN_OBJECT_END_MARK = 0xFF,
    TARN_OBJECT_END_ZEROS = 4
};

/* TARN_TOK_TEXT_ENCODING, 9 bytes: 5 u32 value. 51: the text tokens after it hold UTF-16LE. */
enum {
    TARN_TEXT_ENCODING_SIZE = 9,
    TARN_TEXT_ENCODING_VALUE_OFFSET = 5,
    TARN_TEXT_ENCODING_UTF16LE = 51
};

#endif
