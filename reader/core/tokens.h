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

namespace tarn {

enum TokenTag : uint8_t {
    kTokText = 0,
    kTokParaIndents = 1,
    kTokTabStops = 2,
    kTokTab = 3,
    kTokCharAttr = 4,
    kTokParaSpacing = 5,
    kTokSectionFormat = 7,
    kTokSpecial = 10,
    kTokPageBreak = 12,
    kTokParaEnd = 13,
    kTokLineBreak = 14,
    kTokFont = 15,
    kTokPageLayout = 16,
    kTokParaFlag = 18,
    kTokColor = 19,
    kTokObject = 20,
    kTokTextEncoding = 27,
};

enum FieldKind : uint8_t { kFieldPageNumber = 3, kFieldDate = 5 };
enum HeaderFooterKind : uint32_t { kKindNone = 0xFFFFFFFFu, kKindString = 1, kKindRange = 2 };

// The filler written after a field token, and the value of the text-encoding token.
constexpr uint8_t kReservationFiller = 0x0B;
constexpr uint32_t kTextEncodingValue = 51;

// Bytes left between the cursor and the end of the host's buffer.
inline uint32_t outputRoom(const ReaderContext& context) {
    return static_cast<uint32_t>(context.outEnd - context.out);
}

// The writers of the tokens a run start or a common control character makes are inline: the
// pump writes one of them every few bytes of run-dense text, and a call costs more than the
// few stores they are.

// Room for a token of size bytes at the cursor, with its tag and length written; null (and the
// fill marked as overflowed) when the host's buffer has no such room.
inline uint8_t* beginToken(ReaderContext& context, uint8_t tag, uint32_t size) {
    if (outputRoom(context) < size) {
        context.outOverflow = 1;
        return nullptr;
    }
    uint8_t* token = context.out;
    token[0] = tag;
    storeU32(token + 1, size);
    context.out += size;
    return token + kTokenHeaderSize;
}

// The shapes several tokens share: no payload, one byte, one word. Each caller passes the
// token's own size from reader/core/token_sizes.h.
inline void writeBare(ReaderContext& context, uint8_t tag, uint32_t size) { beginToken(context, tag, size); }

inline void writeOneByte(ReaderContext& context, uint8_t tag, uint32_t size, uint8_t value) {
    if (uint8_t* p = beginToken(context, tag, size)) p[0] = value;
}

inline void writeOneWord(ReaderContext& context, uint8_t tag, uint32_t size, uint32_t value) {
    if (uint8_t* p = beginToken(context, tag, size)) storeU32(p, value);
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

inline void writeText(ReaderContext& context, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    if (uint8_t* p = beginToken(context, kTokText, textTokenSize(count))) {
        storeU32(p, count);
        copyShortOrLong(p + 4, bytes, count);
    }
}

inline void writeParaIndents(ReaderContext& context, int32_t first, int32_t second, int32_t third, uint8_t alignment) {
    if (uint8_t* p = beginToken(context, kTokParaIndents, kParaIndentsTokenSize)) {
        storeU32(p, static_cast<uint32_t>(first));
        storeU32(p + 4, static_cast<uint32_t>(second));
        storeU32(p + 8, static_cast<uint32_t>(third));
        p[12] = alignment;
    }
}

inline void writeTabStops(ReaderContext& context, uint32_t count, const uint32_t* types, const uint32_t* positions) {
    if (count > kMaxTabStops) count = kMaxTabStops;
    if (uint8_t* p = beginToken(context, kTokTabStops, tabStopsTokenSize(count))) {
        storeU32(p, count);
        for (uint32_t i = 0; i < count; ++i) {
            p[4 + kTabStopEntrySize * i] = static_cast<uint8_t>(types[i]);
            storeU32(p + 5 + kTabStopEntrySize * i, positions[i]);
        }
    }
}

inline void writeTab(ReaderContext& context, uint8_t leader) { writeOneByte(context, kTokTab, kTabTokenSize, leader); }

inline void writeCharAttr(ReaderContext& context, uint32_t code) { writeOneWord(context, kTokCharAttr, kCharAttrTokenSize, code); }

inline void writeParaSpacing(ReaderContext& context, int32_t first, int32_t second) {
    if (uint8_t* p = beginToken(context, kTokParaSpacing, kParaSpacingTokenSize)) {
        storeU32(p, static_cast<uint32_t>(first));
        storeU32(p + 4, static_cast<uint32_t>(second));
    }
}

inline void writeParaEnd(ReaderContext& context) { writeBare(context, kTokParaEnd, kParaEndTokenSize); }

inline void writeLineBreak(ReaderContext& context) { writeBare(context, kTokLineBreak, kLineBreakTokenSize); }

inline void writeFont(ReaderContext& context, uint32_t hostFontIdMinusOne, uint32_t sizePoints) {
    if (uint8_t* p = beginToken(context, kTokFont, kFontTokenSize)) {
        storeU32(p, hostFontIdMinusOne);
        storeU32(p + 4, sizePoints);
    }
}

inline void writeParaFlag(ReaderContext& context, uint8_t flag) { writeOneByte(context, kTokParaFlag, kParaFlagTokenSize, flag); }

inline void writeColorSet(ReaderContext& context, uint32_t color) {
    if (uint8_t* p = beginToken(context, kTokColor, kColorSetTokenSize)) {
        p[0] = 0;
        storeU32(p + 1, color);
    }
}

inline void writeColorReset(ReaderContext& context) { writeOneByte(context, kTokColor, kColorResetTokenSize, 2); }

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
