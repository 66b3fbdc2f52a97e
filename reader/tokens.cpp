/*
 * Serialises formatting, text, breaks, fields and objects into the host's buffer as a run of
 * tagged, length-prefixed tokens. A writer asks beginToken for the token's full size; that call
 * checks the room, writes the tag and length, moves the shared cursor context.out past the token
 * and hands back the payload address to fill. A token that does not fit is dropped whole: the
 * cursor stays put and context.outOverflow is set, which nothing here clears. Sizes are fixed
 * before the payload is written, so a changed payload needs its size changed with it.
 */
#include "reader/tokens.h"

#include <string.h>

#include "common/little_endian.h"

namespace tarn {

namespace {

// Room for a token of size bytes at the cursor, with its tag and length written; null (and the
// fill marked as overflowed) when the host's buffer has no such room.
uint8_t* beginToken(ReaderContext& context, uint8_t tag, uint32_t size) {
    // Size counts the tag byte and the four length bytes as well as the payload, so one comparison
    // covers the whole token.
    if (outputRoom(context) < size) {
        context.outOverflow = 1;
        return nullptr;
    }
    uint8_t* token = context.out;
    token[0] = tag;
    storeU32(token + 1, size);
    // The cursor passes the payload before the caller has filled it; a payload byte the caller
    // skips would keep whatever the buffer held.
    context.out += size;
    return token + kTokenHeaderSize;
}

// The null result can be ignored because a token of header size has no payload to fill.
void writeBare(ReaderContext& context, uint8_t tag) { beginToken(context, tag, kTokenHeaderSize); }

void writeOneByte(ReaderContext& context, uint8_t tag, uint8_t value) {
    if (uint8_t* p = beginToken(context, tag, kTokenHeaderSize + 1)) p[0] = value;
}

void writeOneWord(ReaderContext& context, uint8_t tag, uint32_t value) {
    if (uint8_t* p = beginToken(context, tag, kTokenHeaderSize + 4)) storeU32(p, value);
}

// Decimal digits of an index, most significant first; returns the count.
uint32_t decimalDigits(uint32_t value, char (&digits)[10]) {
    char reversed[10];
    uint32_t count = 0;
    // Testing after the division lets 0 yield one digit, "0". For 407 the loop stores 7, 0, 4 and
    // the copy below turns them round to 4, 0, 7. Ten places hold the largest 32-bit value,
    // 4294967295; no NUL is added.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint32_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

void writeText(ReaderContext& context, const uint8_t* bytes, uint32_t count) {
    // Empty text leaves no token at all, not one with a zero count.
    if (count == 0) return;
    if (uint8_t* p = beginToken(context, kTokText, kTextTokenOverhead + count)) {
        storeU32(p, count);
        memcpy(p + 4, bytes, count);
    }
}

void writeParaIndents(ReaderContext& context, int32_t first, int32_t second, int32_t third, uint8_t alignment) {
    // 18 is the 5 header bytes, three words and the alignment byte. Negative indents keep their
    // two's complement bits, so -1 is stored as 0xFFFFFFFF.
    if (uint8_t* p = beginToken(context, kTokParaIndents, 18)) {
        storeU32(p, static_cast<uint32_t>(first));
        storeU32(p + 4, static_cast<uint32_t>(second));
        storeU32(p + 8, static_cast<uint32_t>(third));
        p[12] = alignment;
    }
}

void writeTabStops(ReaderContext& context, uint32_t count, const uint32_t* types, const uint32_t* positions) {
    // Clamped before the size is computed, so the size, the stored count and the entries written
    // agree; stops past the limit are dropped.
    if (count > kMaxTabStops) count = kMaxTabStops;
    if (uint8_t* p = beginToken(context, kTokTabStops, kTabStopsTokenFixedSize + kTabStopEntrySize * count)) {
        storeU32(p, count);
        for (uint32_t i = 0; i < count; ++i) {
            // An entry is a type byte, cut to its low eight bits, followed directly by its
            // four-byte position.
            p[4 + kTabStopEntrySize * i] = static_cast<uint8_t>(types[i]);
            storeU32(p + 5 + kTabStopEntrySize * i, positions[i]);
        }
    }
}

void writeTab(ReaderContext& context, uint8_t leader) { writeOneByte(context, kTokTab, leader); }
void writeCharAttr(ReaderContext& context, uint32_t code) { writeOneWord(context, kTokCharAttr, code); }

void writeParaSpacing(ReaderContext& context, int32_t first, int32_t second) {
    if (uint8_t* p = beginToken(context, kTokParaSpacing, 13)) {
        storeU32(p, static_cast<uint32_t>(first));
        storeU32(p + 4, static_cast<uint32_t>(second));
    }
}

void writeSectionOpen(ReaderContext& context, uint32_t count, uint8_t flag, uint32_t value) {
    if (uint8_t* p = beginToken(context, kTokSectionFormat, 14)) {
        storeU32(p, count);
        p[4] = flag;
        storeU32(p + 5, value);
    }
}

// Shares its tag with the section open, but carries a single zero word where the open has its
// count, which makes it 9 bytes long against 14.
void writeSectionClose(ReaderContext& context) { writeOneWord(context, kTokSectionFormat, 0); }

void writeReference(ReaderContext& context, uint8_t which) {
    if (uint8_t* p = beginToken(context, kTokSpecial, 11)) {
        p[0] = which;
        // References and fields share kTokSpecial; this second byte is 2 for a reference and 0 for
        // a field.
        p[1] = 2;
        storeU32(p + 2, 2);
    }
}

// A field token is followed by filler bytes that its length does not count: room is made for
// both at once, so the reservation is never cut off.
void writeField(ReaderContext& context, FieldKind kind) {
    const uint32_t reservation = kind == kFieldPageNumber ? kPageNumberReservation : kDateReservation;
    if (outputRoom(context) < kFieldTokenSize + reservation) {
        context.outOverflow = 1;
        return;
    }
    // The check above already covers this smaller size, so the result cannot be null and is used
    // untested. It leaves context.out just behind the token, where the filler starts.
    uint8_t* p = beginToken(context, kTokSpecial, kFieldTokenSize);
    p[0] = kind;
    p[1] = 0;
    memset(context.out, kReservationFiller, reservation);
    context.out += reservation;
}

void writePageBreak(ReaderContext& context) { writeBare(context, kTokPageBreak); }
void writeParaEnd(ReaderContext& context) { writeBare(context, kTokParaEnd); }
void writeLineBreak(ReaderContext& context) { writeBare(context, kTokLineBreak); }

void writeFont(ReaderContext& context, uint32_t hostFontIdMinusOne, uint32_t sizePoints) {
    if (uint8_t* p = beginToken(context, kTokFont, 13)) {
        storeU32(p, hostFontIdMinusOne);
        storeU32(p + 4, sizePoints);
    }
}

void writePageLayoutToken(ReaderContext& context, const uint32_t (&values)[6], uint32_t headerKind,
                          uint32_t footerKind) {
    if (uint8_t* p = beginToken(context, kTokPageLayout, kPageLayoutTokenSize)) {
        p[0] = 2;
        // The six words fill payload bytes 1 to 24, the last starting at 1 + 4 * 5 = 21, so the
        // header kind follows at 25.
        for (int i = 0; i < 6; ++i) storeU32(p + 1 + 4 * i, values[i]);
        storeU32(p + 25, headerKind);
        storeU32(p + 29, footerKind);
    }
}

void writeParaFlag(ReaderContext& context, uint8_t flag) { writeOneByte(context, kTokParaFlag, flag); }

void writeColorSet(ReaderContext& context, uint32_t color) {
    if (uint8_t* p = beginToken(context, kTokColor, 10)) {
        // A leading 0 means a colour word follows; the reset uses the same tag with a lone 2.
        p[0] = 0;
        storeU32(p + 1, color);
    }
}

void writeColorReset(ReaderContext& context) { writeOneByte(context, kTokColor, 2); }

void writeObjectToken(ReaderContext& context, uint32_t index, uint32_t valueAt10, uint32_t valueAt12) {
    char digits[10];
    const uint32_t digitCount = decimalDigits(index, digits);
    // The name (digits and NUL), then 23 numeric fields: the two record values, the constants
    // 2, 0, 100, 100, eight zeros, 180, 0, 180, 0 as words, then 0xFF and four zero bytes.
    static const uint32_t kConstantWords[] = {2, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 180, 0, 180, 0};
    // The digits make the token's length vary. Index 407 adds 3 bytes to the fixed size, its NUL
    // goes to p[3], and the record values start at p + 4.
    uint8_t* p = beginToken(context, kTokObject, kObjectTokenFixedSize + digitCount);
    if (!p) return;
    memcpy(p, digits, digitCount);
    p[digitCount] = 0;
    p += digitCount + 1;
    storeU32(p, valueAt10);
    storeU32(p + 4, valueAt12);
    p += 8;
    for (uint32_t word : kConstantWords) {
        storeU32(p, word);
        p += 4;
    }
    p[0] = 0xFF;
    p[1] = p[2] = p[3] = p[4] = 0;
}

void writeTextEncoding(ReaderContext& context) { writeOneWord(context, kTokTextEncoding, kTextEncodingValue); }

}  // namespace tarn
