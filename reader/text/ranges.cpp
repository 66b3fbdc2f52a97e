// SPDX-License-Identifier: MIT
#include "reader/text/ranges.h"

#include <initializer_list>

#include "reader/core/tokens.h"

namespace tarn {

namespace {

constexpr uint8_t kHeaderReference = 0;
constexpr uint8_t kFooterReference = 1;

// The fields of one range, so that the header and the footer go through the same steps.
struct RangeFields {
    uint32_t& inside;
    int32_t& textLen;
    RangeResume& resume;
    int32_t& objectsBefore;
    uint32_t start;
    uint32_t end;
    uint32_t firstPageOff;
    uint8_t reference;
};

RangeFields headerFields(ReaderContext& c) {
    return {c.inHeader, c.headerTextLen, c.headerResume, c.headerObjectsBefore,
            c.headerCp, c.headerEndCp, c.headerFirstPageOff, kHeaderReference};
}

RangeFields footerFields(ReaderContext& c) {
    return {c.inFooter, c.footerTextLen, c.footerResume, c.footerObjectsBefore,
            c.footerCp, c.footerEndCp, c.footerFirstPageOff, kFooterReference};
}

// Where a range begins the main pass records where the runs stand and how many object marks of
// the text lie before it; the range is read later from there as a sub-stream of its own.
void beginRange(ReaderContext& context, RangeFields range) {
    range.inside = 1;
    range.resume = RangeResume{context.paraRunIdx, context.charRunIdx, context.paraPageIdx - 1, context.charPageIdx - 1};
    range.objectsBefore = context.nextObject;
    range.textLen = 0;
}

// Leaving a range: the next run starts compare with the state saved before the range, not with
// the runs passed inside it.
void leaveRange(ReaderContext& context, RangeFields range) {
    range.inside = 0;
    context.forceParaCompare = 1;
    context.forceCharCompare = 1;
}

// The reference stands where the range stood in the text; a range suppressed on the first page
// is measured all the same but not announced there.
void writeReferenceUnlessFirstPageOff(ReaderContext& context, const RangeFields& range) {
    if (!range.firstPageOff) writeReference(context, range.reference);
}

// FE06: a range ends after the character that takes the position to its stored end. Every byte
// up to there is the range's: it counts each byte it passes, and nothing of it is left to the
// body. A range ending in a line feed (the carriage return and line feed that close its last
// paragraph) leaves that line feed out of its length: the carriage return alone ends the
// paragraph when the range is read, and a range read to its carriage return measures its text
// and the carriage return, as Works' own ranges do.
void accountFE06(ReaderContext& context, RangeFields range, uint32_t taken, bool endsInLineFeed) {
    if (!range.inside) return;
    range.textLen += static_cast<int32_t>(taken);
    if (static_cast<int32_t>(context.cp) < static_cast<int32_t>(range.end)) return;
    writeReferenceUnlessFirstPageOff(context, range);
    if (endsInLineFeed) range.textLen -= 1;
    leaveRange(context, range);
    context.pendingStart = context.bufIndex;
}

}  // namespace

// A fill that runs out of room while runs start at a character goes on at that character in the
// next fill; a range begun there is not begun again.
void beginRangeAtPosition(ReaderContext& context) {
    if (context.cp == context.headerCp) {
        if (!context.inHeader) beginRange(context, headerFields(context));
    } else if (context.cp == context.footerCp) {
        if (!context.inFooter) beginRange(context, footerFields(context));
    }
}

void accountRangeCharacter(ReaderContext& context, uint32_t taken) {
    if (context.isFE06) {
        const bool lineFeed = context.textBuf[context.bufIndex - 1] == 0x0A;
        accountFE06(context, headerFields(context), taken, lineFeed);
        accountFE06(context, footerFields(context), taken, lineFeed);
        return;
    }
    if (context.inHeader) context.headerTextLen += static_cast<int32_t>(taken);
    if (context.inFooter) context.footerTextLen += static_cast<int32_t>(taken);
}

// FE04: the first carriage return inside a range ends it; the count gains the carriage return
// and the line feed merged with it (a lone carriage return counts alone: the byte after it is
// the body's). A range that is nothing but a carriage return is not announced.
static void endAtCarriageReturn(ReaderContext& context, RangeFields range, uint32_t taken) {
    if (!range.inside) return;
    if (range.textLen != 0) {
        writeReferenceUnlessFirstPageOff(context, range);
        range.textLen += static_cast<int32_t>(taken);
    }
    range.inside = 0;
}

void endRangesAtCarriageReturn(ReaderContext& context, uint32_t taken) {
    endAtCarriageReturn(context, headerFields(context), taken);
    endAtCarriageReturn(context, footerFields(context), taken);
    context.forceParaCompare = 1;
    context.forceCharCompare = 1;
}

}  // namespace tarn
