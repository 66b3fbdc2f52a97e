#include "reader/core/tokens.h"

#include <string.h>

#include "common/little_endian.h"

namespace tarn {

namespace {

// Decimal digits of an index, most significant first; returns the count.
uint32_t decimalDigits(uint32_t value, char (&digits)[kMaxObjectIndexDigits]) {
    char reversed[kMaxObjectIndexDigits];
    uint32_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint32_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

void writeSectionOpen(ReaderContext& context, uint32_t count, uint8_t flag, uint32_t value) {
    if (uint8_t* p = beginToken(context, kTokSectionFormat, kSectionOpenTokenSize)) {
        storeU32(p, count);
        p[4] = flag;
        storeU32(p + 5, value);
    }
}

void writeSectionClose(ReaderContext& context) { writeOneWord(context, kTokSectionFormat, kSectionCloseTokenSize, 0); }

void writeReference(ReaderContext& context, uint8_t which) {
    if (uint8_t* p = beginToken(context, kTokSpecial, kReferenceTokenSize)) {
        p[0] = which;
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
    uint8_t* p = beginToken(context, kTokSpecial, kFieldTokenSize);
    p[0] = kind;
    p[1] = 0;
    memset(context.out, kReservationFiller, reservation);
    context.out += reservation;
}

void writePageBreak(ReaderContext& context) { writeBare(context, kTokPageBreak, kPageBreakTokenSize); }

void writePageLayoutToken(ReaderContext& context, const uint32_t (&values)[6], uint32_t headerKind,
                          uint32_t footerKind) {
    if (uint8_t* p = beginToken(context, kTokPageLayout, kPageLayoutTokenSize)) {
        p[0] = 2;
        for (int i = 0; i < 6; ++i) storeU32(p + 1 + 4 * i, values[i]);
        storeU32(p + 25, headerKind);
        storeU32(p + 29, footerKind);
    }
}

void writeObjectToken(ReaderContext& context, uint32_t index, uint32_t valueAt10, uint32_t valueAt12) {
    char digits[kMaxObjectIndexDigits];
    const uint32_t digitCount = decimalDigits(index, digits);
    // The name (digits and NUL), then 23 numeric fields: the two record values, the constants
    // 2, 0, 100, 100, eight zeros, 180, 0, 180, 0 as words, then 0xFF and four zero bytes.
    static const uint32_t kConstantWords[] = {2, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 180, 0, 180, 0};
    uint8_t* p = beginToken(context, kTokObject, objectTokenSize(digitCount));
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

void writeTextEncoding(ReaderContext& context) { writeOneWord(context, kTokTextEncoding, kTextEncodingTokenSize, kTextEncodingValue); }

}  // namespace tarn
