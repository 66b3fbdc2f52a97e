#include "text/ranges.h"

#include <initializer_list>

#include "reader/tokens.h"

namespace tarn {

namespace {

constexpr uint8_t kHeaderReference = 0;
constexpr uint8_t kFooterReference = 1;

// The fields of one range, so that the header and the footer go through the same steps.
struct RangeFields {
    uint32_t& inside;
    int32_t& textLen;
    RangeResume& resume;
    uint32_t start;
    uint32_t end;
    uint32_t firstPageOff;
    uint8_t reference;
};

RangeFields headerFields(ReaderContext& c) {
    return {c.inHeader, c.headerTextLen, c.headerResume, c.headerCp, c.headerEndCp, c.headerFirstPageOff, kHeaderReference};
}

RangeFields footerFields(ReaderContext& c) {
    return {c.inFooter, c.footerTextLen, c.footerResume, c.footerCp, c.footerEndCp, c.footerFirstPageOff, kFooterReference};
}

void beginRange(ReaderContext& context, RangeFields range) {
    range.inside = 1;
    range.resume = RangeResume{context.paraRunIdx, context.charRunIdx, context.paraPageIdx - 1, context.charPageIdx - 1};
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

// FE06: a range ends after the character that takes the position to its stored end. A line feed
// counts twice, so a range ending in a carriage return and line feed measures its text and the
// carriage return.
void accountFE06(ReaderContext& context, RangeFields range, bool lineFeed) {
    if (!range.inside) return;
    range.textLen += 1;
    if (lineFeed) range.textLen += 1;
    if (static_cast<int32_t>(context.cp) < static_cast<int32_t>(range.end)) return;
    writeReferenceUnlessFirstPageOff(context, range);
    range.textLen -= 1;
    leaveRange(context, range);
    // The byte counted last stays pending: a line feed there is dropped by the paragraph run
    // that starts right after it.
    context.pendingStart = context.bufIndex - 1;
}

}  // namespace

void beginRangeAtPosition(ReaderContext& context) {
    if (context.cp == context.headerCp) beginRange(context, headerFields(context));
    else if (context.cp == context.footerCp) beginRange(context, footerFields(context));
}

void accountRangeCharacter(ReaderContext& context, uint32_t) {
    if (context.isFE06) {
        const bool lineFeed = context.textBuf[context.bufIndex - 1] == 0x0A;
        accountFE06(context, headerFields(context), lineFeed);
        accountFE06(context, footerFields(context), lineFeed);
        return;
    }
    if (context.inHeader) context.headerTextLen += 1;
    if (context.inFooter) context.footerTextLen += 1;
}

// FE04: the first carriage return inside a range ends it; the count gains the carriage return
// and the line feed after it. A range that is nothing but a carriage return is not announced.
static void endAtCarriageReturn(ReaderContext& context, RangeFields range) {
    if (!range.inside) return;
    if (range.textLen != 0) {
        writeReferenceUnlessFirstPageOff(context, range);
        range.textLen += 2;
    }
    range.inside = 0;
}

void endRangesAtCarriageReturn(ReaderContext& context) {
    endAtCarriageReturn(context, headerFields(context));
    endAtCarriageReturn(context, footerFields(context));
    context.forceParaCompare = 1;
    context.forceCharCompare = 1;
}

}  // namespace tarn
