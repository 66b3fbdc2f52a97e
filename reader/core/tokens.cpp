// SPDX-License-Identifier: MIT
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
    if (uint8_t* t = beginToken(context, kTokSectionFormat, kSectionOpenTokenSize)) {
        storeU32(t + TARN_SECTION_OPEN_COUNT_OFFSET, count);
        t[TARN_SECTION_OPEN_FLAG_OFFSET] = flag;
        storeU32(t + TARN_SECTION_OPEN_VALUE_OFFSET, value);
    }
}

void writeSectionClose(ReaderContext& context) {
    writeOneWord(context, kTokSectionFormat, kSectionCloseTokenSize, TARN_SECTION_CLOSE_COUNT_OFFSET, 0);
}

void writeReference(ReaderContext& context, uint8_t which) {
    if (uint8_t* t = beginToken(context, kTokSpecial, kReferenceTokenSize)) {
        t[TARN_REFERENCE_WHICH_OFFSET] = which;
        t[TARN_REFERENCE_FORM_OFFSET] = TARN_REFERENCE_FORM;
        storeU32(t + TARN_REFERENCE_WORD_OFFSET, TARN_REFERENCE_WORD);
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
    uint8_t* t = beginToken(context, kTokSpecial, kFieldTokenSize);
    t[TARN_FIELD_KIND_OFFSET] = kind;
    t[TARN_FIELD_FORM_OFFSET] = 0;
    memset(context.out, kReservationFiller, reservation);
    context.out += reservation;
}

void writePageBreak(ReaderContext& context) { writeBare(context, kTokPageBreak, kPageBreakTokenSize); }

void writePageLayoutToken(ReaderContext& context, const uint32_t (&values)[6], uint32_t headerKind,
                          uint32_t footerKind) {
    // The six values come in the token's order: width, height, left, top, right, bottom.
    static const uint32_t kValueOffsets[6] = {
        TARN_PAGE_LAYOUT_WIDTH_OFFSET,      TARN_PAGE_LAYOUT_HEIGHT_OFFSET,
        TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET, TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET,
        TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET, TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET};
    if (uint8_t* t = beginToken(context, kTokPageLayout, kPageLayoutTokenSize)) {
        t[TARN_PAGE_LAYOUT_FORM_OFFSET] = TARN_PAGE_LAYOUT_FORM;
        for (int i = 0; i < 6; ++i) storeU32(t + kValueOffsets[i], values[i]);
        storeU32(t + TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET, headerKind);
        storeU32(t + TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET, footerKind);
    }
}

void writeObjectToken(ReaderContext& context, uint32_t index, uint32_t valueAt10, uint32_t valueAt12) {
    char digits[kMaxObjectIndexDigits];
    const uint32_t digitCount = decimalDigits(index, digits);
    // The name (digits and NUL), then 23 numeric fields: the two record values, the constants
    // 2, 0, 100, 100, eight zeros, 180, 0, 180, 0 as words, then 0xFF and four zero bytes.
    static const uint32_t kConstantWords[TARN_OBJECT_CONSTANT_COUNT] = {2, 0, 100, 100, 0, 0, 0, 0,
                                                                      0, 0, 0, 0, 180, 0, 180, 0};
    uint8_t* t = beginToken(context, kTokObject, objectTokenSize(digitCount));
    if (!t) return;
    memcpy(t + TARN_OBJECT_NAME_OFFSET, digits, digitCount);
    uint8_t* nul = t + TARN_OBJECT_NAME_OFFSET + digitCount;
    nul[0] = 0;
    storeU32(nul + TARN_OBJECT_FIRST_VALUE_OFFSET, valueAt10);
    storeU32(nul + TARN_OBJECT_SECOND_VALUE_OFFSET, valueAt12);
    for (uint32_t i = 0; i < TARN_OBJECT_CONSTANT_COUNT; ++i)
        storeU32(nul + TARN_OBJECT_CONSTANTS_OFFSET + 4 * i, kConstantWords[i]);
    nul[TARN_OBJECT_END_MARK_OFFSET] = TARN_OBJECT_END_MARK;
    memset(nul + TARN_OBJECT_END_MARK_OFFSET + 1, 0, TARN_OBJECT_END_ZEROS);
}

void writeTextEncoding(ReaderContext& context) { writeOneWord(context, kTokTextEncoding, kTextEncodingTokenSize, TARN_TEXT_ENCODING_VALUE_OFFSET,
                 kTextEncodingValue); }

}  // namespace tarn
