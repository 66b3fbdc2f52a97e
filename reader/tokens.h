// The token writer. Every token is a tag byte, a 32-bit little-endian length that counts the
// whole token, and its payload; tokens follow each other with no padding. Each writer puts one
// token at the output cursor and advances it. None writes past the end of the host's buffer:
// the pump makes room before it lets a character produce tokens, and a writer that still finds
// no room writes nothing and marks the fill as overflowed, which fails it.
#ifndef TARN_READER_TOKENS_H
#define TARN_READER_TOKENS_H

#include <stdint.h>

#include "reader/context.h"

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

// Sizes of the tokens, for the writers and for the room the pump keeps.
constexpr uint32_t kTokenHeaderSize = 5;
constexpr uint32_t kTextTokenOverhead = 9;
constexpr uint32_t kFieldTokenSize = 7;
constexpr uint32_t kPageNumberReservation = 20;
constexpr uint32_t kDateReservation = 80;
constexpr uint8_t kReservationFiller = 0x0B;
constexpr uint32_t kPageLayoutTokenSize = 38;
constexpr uint32_t kObjectTokenFixedSize = 83;  // plus one byte per decimal digit of the index
constexpr uint32_t kTabStopsTokenFixedSize = 9;
constexpr uint32_t kTabStopEntrySize = 5;
constexpr uint32_t kTextEncodingValue = 51;

// Bytes left between the cursor and the end of the host's buffer.
inline uint32_t outputRoom(const ReaderContext& context) {
    return static_cast<uint32_t>(context.outEnd - context.out);
}

void writeText(ReaderContext& context, const uint8_t* bytes, uint32_t count);
void writeParaIndents(ReaderContext& context, int32_t first, int32_t second, int32_t third, uint8_t alignment);
void writeTabStops(ReaderContext& context, uint32_t count, const uint32_t* types, const uint32_t* positions);
void writeTab(ReaderContext& context, uint8_t leader);
void writeCharAttr(ReaderContext& context, uint32_t code);
void writeParaSpacing(ReaderContext& context, int32_t first, int32_t second);
void writeSectionOpen(ReaderContext& context, uint32_t count, uint8_t flag, uint32_t value);
void writeSectionClose(ReaderContext& context);
void writeReference(ReaderContext& context, uint8_t which);
void writeField(ReaderContext& context, FieldKind kind);
void writePageBreak(ReaderContext& context);
void writeParaEnd(ReaderContext& context);
void writeLineBreak(ReaderContext& context);
void writeFont(ReaderContext& context, uint32_t hostFontIdMinusOne, uint32_t sizePoints);
void writePageLayoutToken(ReaderContext& context, const uint32_t (&values)[6], uint32_t headerKind, uint32_t footerKind);
void writeParaFlag(ReaderContext& context, uint8_t flag);
void writeColorSet(ReaderContext& context, uint32_t color);
void writeColorReset(ReaderContext& context);
void writeObjectToken(ReaderContext& context, uint32_t index, uint32_t valueAt10, uint32_t valueAt12);
void writeTextEncoding(ReaderContext& context);

}  // namespace tarn

#endif
