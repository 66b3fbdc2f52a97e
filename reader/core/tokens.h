// SPDX-License-Identifier: MIT
// The token writer. Every token is a tag byte, a 32-bit little-endian length that counts the
// whole token, and its payload; tokens follow each other with no padding. Each writer puts one
// token at the output cursor and advances it. None writes past the end of the host's buffer:
// the pump makes room before it lets a character produce tokens, and a writer that still finds
// no room writes nothing and marks the fill as overflowed, which fails it.
#ifndef TARN_READER_CORE_TOKENS_H
#define TARN_READER_CORE_TOKENS_H

#include <stdint.h>
#include <string.h>

#include "common/little_endian.h"

#include "reader/core/context.h"
#include "reader/core/token_sizes.h"
#include "tarnwks/token_stream.h"

namespace tarn {

// The tags, kinds and values are the public contract's (tarnwks/token_stream.h): the one
// statement of the stream a host reads.
enum TokenTag : uint8_t {
    kTokText = TARN_TOK_TEXT,
    kTokParaIndents = TARN_TOK_PARA_INDENTS,
    kTokTabStops = TARN_TOK_TAB_STOPS,
    kTokTab = TARN_TOK_TAB,
    kTokCharAttr = TARN_TOK_CHAR_ATTR,
    kTokParaSpacing = TARN_TOK_PARA_SPACING,
    kTokSectionFormat = TARN_TOK_SECTION_FORMAT,
    kTokSpecial = TARN_TOK_SPECIAL,
    kTokPageBreak = TARN_TOK_PAGE_BREAK,
    kTokParaEnd = TARN_TOK_PARA_END,
    kTokLineBreak = TARN_TOK_LINE_BREAK,
    kTokFont = TARN_TOK_FONT,
    kTokPageLayout = TARN_TOK_PAGE_LAYOUT,
    kTokParaFlag = TARN_TOK_PARA_FLAG,
    kTokColor = TARN_TOK_COLOR,
    kTokObject = TARN_TOK_OBJECT,
    kTokTextEncoding = TARN_TOK_TEXT_ENCODING,
};

enum FieldKind : uint8_t { kFieldPageNumber = TARN_FIELD_PAGE_NUMBER, kFieldDate = TARN_FIELD_DATE };
enum HeaderFooterKind : uint32_t {
    kKindNone = TARN_HEADER_FOOTER_NONE,
    kKindString = TARN_HEADER_FOOTER_STRING,
    kKindRange = TARN_HEADER_FOOTER_RANGE
};

// The filler written after a field token, and the value of the text-encoding token.
constexpr uint8_t kReservationFiller = TARN_FIELD_FILLER_BYTE;
constexpr uint32_t kTextEncodingValue = TARN_TEXT_ENCODING_UTF16LE;

// Bytes left between the cursor and the end of the host's buffer.
inline uint32_t outputRoom(const ReaderContext& context) {
    return static_cast<uint32_t>(context.outEnd - context.out);
}

// The writers of the tokens a run start or a common control character makes are inline: the
// pump writes one of them every few bytes of run-dense text, and a call costs more than the
// few stores they are.

// Room for a token of size bytes at the cursor, with its tag and length written; null (and the
// fill marked as overflowed) when the host's buffer has no such room. The pointer is to the
// tag byte, so that each writer stores its fields at the contract's offsets as they stand.
inline uint8_t* beginToken(ReaderContext& context, uint8_t tag, uint32_t size) {
    if (outputRoom(context) < size) {
        context.outOverflow = 1;
        return nullptr;
    }
    uint8_t* token = context.out;
    token[TARN_TOKEN_TAG_OFFSET] = tag;
    storeU32(token + TARN_TOKEN_LENGTH_OFFSET, size);
    context.out += size;
    return token;
}

// The shapes several tokens share: no payload, one byte, one word, each at the token's own
// offset. Each caller passes the token's own size from reader/core/token_sizes.h.
inline void writeBare(ReaderContext& context, uint8_t tag, uint32_t size) { beginToken(context, tag, size); }

inline void writeOneByte(ReaderContext& context, uint8_t tag, uint32_t size, uint32_t at, uint8_t value) {
    if (uint8_t* t = beginToken(context, tag, size)) t[at] = value;
}

inline void writeOneWord(ReaderContext& context, uint8_t tag, uint32_t size, uint32_t at, uint32_t value) {
    if (uint8_t* t = beginToken(context, tag, size)) storeU32(t + at, value);
}

// Copies count bytes between buffers that do not overlap. Most texts lie between two run starts
// or controls a few bytes apart, and for them the call to memcpy cost more than the copy: up to
// 32 bytes are copied as two pieces of a fixed size that overlap in the middle, each inside the
// count bytes.
inline void copyShortOrLong(uint8_t* to, const uint8_t* from, uint32_t count) {
    if (count >= 16 && count <= 32) {
        memcpy(to, from, 16);
        memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8 && count < 16) {
        memcpy(to, from, 8);
        memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        memcpy(to, from, 4);
        memcpy(to + count - 4, from + count - 4, 4);
    } else if (count < 4) {
        for (uint32_t i = 0; i < count; ++i) to[i] = from[i];
    } else {
        memcpy(to, from, count);
    }
}

// The text token of count bytes that already stand where its bytes go, after its fixed part
// at the cursor (the single-byte lane copies the text there as it scans it); null when there
// is no room.
inline uint8_t* writeTextInPlace(ReaderContext& context, uint32_t count) {
    uint8_t* t = beginToken(context, kTokText, textTokenSize(count));
    if (t) storeU32(t + TARN_TEXT_COUNT_OFFSET, count);
    return t;
}

inline void writeText(ReaderContext& context, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    if (uint8_t* t = writeTextInPlace(context, count)) copyShortOrLong(t + TARN_TEXT_BYTES_OFFSET, bytes, count);
}

inline void writeParaIndents(ReaderContext& context, int32_t first, int32_t second, int32_t third, uint8_t alignment) {
    if (uint8_t* t = beginToken(context, kTokParaIndents, kParaIndentsTokenSize)) {
        storeU32(t + TARN_PARA_INDENTS_LEFT_OFFSET, static_cast<uint32_t>(first));
        storeU32(t + TARN_PARA_INDENTS_RIGHT_OFFSET, static_cast<uint32_t>(second));
        storeU32(t + TARN_PARA_INDENTS_FIRST_OFFSET, static_cast<uint32_t>(third));
        t[TARN_PARA_INDENTS_ALIGNMENT_OFFSET] = alignment;
    }
}

inline void writeTabStops(ReaderContext& context, uint32_t count, const uint32_t* types, const uint32_t* positions) {
    if (count > kMaxTabStops) count = kMaxTabStops;
    if (uint8_t* t = beginToken(context, kTokTabStops, tabStopsTokenSize(count))) {
        storeU32(t + TARN_TAB_STOPS_COUNT_OFFSET, count);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* stop = t + TARN_TAB_STOPS_FIRST_OFFSET + kTabStopEntrySize * i;
            stop[0] = static_cast<uint8_t>(types[i]);
            storeU32(stop + 1, positions[i]);
        }
    }
}

inline void writeTab(ReaderContext& context, uint8_t leader) { writeOneByte(context, kTokTab, kTabTokenSize, TARN_TAB_LEADER_OFFSET, leader); }

inline void writeCharAttr(ReaderContext& context, uint32_t code) { writeOneWord(context, kTokCharAttr, kCharAttrTokenSize, TARN_CHAR_ATTR_CODE_OFFSET, code); }

inline void writeParaSpacing(ReaderContext& context, int32_t first, int32_t second) {
    if (uint8_t* t = beginToken(context, kTokParaSpacing, kParaSpacingTokenSize)) {
        storeU32(t + TARN_PARA_SPACING_BEFORE_OFFSET, static_cast<uint32_t>(first));
        storeU32(t + TARN_PARA_SPACING_AFTER_OFFSET, static_cast<uint32_t>(second));
    }
}

inline void writeParaEnd(ReaderContext& context) { writeBare(context, kTokParaEnd, kParaEndTokenSize); }

inline void writeLineBreak(ReaderContext& context) { writeBare(context, kTokLineBreak, kLineBreakTokenSize); }

inline void writeFont(ReaderContext& context, uint32_t hostFontIdMinusOne, uint32_t sizePoints) {
    if (uint8_t* t = beginToken(context, kTokFont, kFontTokenSize)) {
        storeU32(t + TARN_FONT_ID_OFFSET, hostFontIdMinusOne);
        storeU32(t + TARN_FONT_POINTS_OFFSET, sizePoints);
    }
}

inline void writeParaFlag(ReaderContext& context, uint8_t flag) { writeOneByte(context, kTokParaFlag, kParaFlagTokenSize, TARN_PARA_FLAG_OFFSET, flag); }

inline void writeColorSet(ReaderContext& context, uint32_t color) {
    if (uint8_t* t = beginToken(context, kTokColor, kColorSetTokenSize)) {
        t[TARN_COLOR_FORM_OFFSET] = TARN_COLOR_SET_FORM;
        storeU32(t + TARN_COLOR_VALUE_OFFSET, color);
    }
}

inline void writeColorReset(ReaderContext& context) { writeOneByte(context, kTokColor, kColorResetTokenSize, TARN_COLOR_FORM_OFFSET, TARN_COLOR_RESET_FORM); }

void writeSectionOpen(ReaderContext& context, uint32_t count, uint8_t flag, uint32_t value);
void writeSectionClose(ReaderContext& context);
void writeReference(ReaderContext& context, uint8_t which);
void writeField(ReaderContext& context, FieldKind kind);
void writePageBreak(ReaderContext& context);
void writePageLayoutToken(ReaderContext& context, const uint32_t (&values)[6], uint32_t headerKind, uint32_t footerKind);
void writeObjectToken(ReaderContext& context, uint32_t index, uint32_t valueAt10, uint32_t valueAt12);
void writeTextEncoding(ReaderContext& context);

}  // namespace tarn

#endif
