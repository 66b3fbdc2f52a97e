// SPDX-License-Identifier: MIT
#include "reader/formatting/property_emission.h"

#include <string.h>

#include "reader/document/font_table.h"

namespace tarn {

namespace {

// The attributes in the order they are announced, each with its slot in attrOn and the codes
// that switch it on and off.
struct AttributeRule {
    uint32_t CharRun::*flag;
    uint8_t slot;
    uint32_t onCode;
    uint32_t offCode;
};
constexpr AttributeRule kAttributeRules[kAttributeFlags] = {
    {&CharRun::flagBit13, 3, TARN_CHAR_ATTR_ON | TARN_CHAR_ATTR_STRIKE_THROUGH, TARN_CHAR_ATTR_STRIKE_THROUGH},
    {&CharRun::flagBit0, 0, TARN_CHAR_ATTR_ON | TARN_CHAR_ATTR_BOLD, TARN_CHAR_ATTR_BOLD},
    {&CharRun::flagBit1, 1, TARN_CHAR_ATTR_ON | TARN_CHAR_ATTR_ITALIC, TARN_CHAR_ATTR_ITALIC},
    {&CharRun::flagBit2, 2, TARN_CHAR_ATTR_ON | TARN_CHAR_ATTR_UNDERLINE, TARN_CHAR_ATTR_UNDERLINE},
};

bool isRecord(int32_t index) { return index >= 0 && index < kRunsPerPage; }

// The run before on the same page, or the snapshot for a page's first run and for the first
// run after a range (which clears the request).
template <typename Run>
const Run& referenceOf(const Run* runs, int32_t index, uint32_t& forceCompare, const Run& snapshot) {
    if (index != 0 && !forceCompare) return runs[index - 1];
    forceCompare = 0;
    return snapshot;
}

// The first run of the first page announces its font, colour and paragraph values even where
// they equal the reference. The page index is 1 right after the first page has loaded.
bool isFirstRun(int32_t runIdx, int32_t pageIdx) { return runIdx == 0 && pageIdx == 1; }

void emitColor(ReaderContext& context, const CharRun& cur, const CharRun& ref, bool firstRun) {
    // Black is colour word 0 and the host's colour without a set: leaving a colour resets it,
    // and black after a colour needs only the reset.
    if (cur.color != ref.color) {
        if (ref.color != 0) writeColorReset(context);
        if (cur.color != 0) writeColorSet(context, cur.color);
    } else if (firstRun) {
        writeColorSet(context, cur.color);
    }
}

void emitAttributes(ReaderContext& context, const CharRun& cur) {
    for (const AttributeRule& rule : kAttributeRules) {
        const bool on = cur.*rule.flag != 0;
        uint8_t& told = context.attrOn[rule.slot];
        if (on == (told != 0)) continue;
        writeCharAttr(context, on ? rule.onCode : rule.offCode);
        told = on ? 1 : 0;
    }
}

void emitCharChanges(ReaderContext& context, const CharRun& cur, const CharRun& ref, bool firstRun) {
    if (cur.fontIndex != ref.fontIndex || cur.sizePoints != ref.sizePoints || firstRun)
        writeFont(context, hostFontId(context, cur.fontIndex) - 1u, cur.sizePoints);
    emitColor(context, cur, ref, firstRun);
    emitAttributes(context, cur);
}

void emitParaChanges(ReaderContext& context, const ParaRun& cur, const ParaRun& ref, bool firstRun) {
    if (cur.measure18 != ref.measure18 || cur.measure17 != ref.measure17 || cur.measure20 != ref.measure20 ||
        cur.alignment != ref.alignment || firstRun)
        writeParaIndents(context, cur.measure18, cur.measure17, cur.measure20, cur.alignment);
    // Tab stops are written at every run that has any, changed or not.
    if (cur.tabCount > 0)
        writeTabStops(context, static_cast<uint32_t>(cur.tabCount), cur.tabTypes, cur.tabPositions);
    if (cur.spacing22 != ref.spacing22 || cur.spacing23 != ref.spacing23 || firstRun)
        writeParaSpacing(context, cur.spacing22, cur.spacing23);
    if (cur.paraFlag != ref.paraFlag || firstRun) writeParaFlag(context, cur.paraFlag);
}

}  // namespace

void emitCharProperties(ReaderContext& context) {
    const int32_t index = context.charRunIdx;
    if (!isRecord(index)) return;
    const CharRun& cur = context.charRuns[index];
    const CharRun& ref = referenceOf(context.charRuns, index, context.forceCharCompare, context.prevChar);
    emitCharChanges(context, cur, ref, isFirstRun(index, context.charPageIdx));
}

void emitParaProperties(ReaderContext& context) {
    const int32_t index = context.paraRunIdx;
    if (!isRecord(index)) return;
    const ParaRun& cur = context.paraRuns[index];
    const ParaRun& ref = referenceOf(context.paraRuns, index, context.forceParaCompare, context.prevPara);
    emitParaChanges(context, cur, ref, isFirstRun(index, context.paraPageIdx));
}

void announceParaRun(ReaderContext& context, const ParaRun& run) {
    emitParaChanges(context, run, context.prevPara, false);
    context.prevPara = run;
    context.forceParaCompare = 1;
}

void announceCharRun(ReaderContext& context, const CharRun& run) {
    emitCharChanges(context, run, context.prevChar, false);
    context.prevChar = run;
    context.forceCharCompare = 1;
}

void snapshotCharRun(ReaderContext& context) {
    if (context.firstFill || !isRecord(context.charRunIdx)) memset(&context.prevChar, 0, sizeof context.prevChar);
    else context.prevChar = context.charRuns[context.charRunIdx];
}

// Every field is copied, the whole tab-stop arrays included. An index past the 60 records (a
// first page without a registered run) stands for a run with nothing set.
void snapshotParaRun(ReaderContext& context) {
    if (!isRecord(context.paraRunIdx)) memset(&context.prevPara, 0, sizeof context.prevPara);
    else context.prevPara = context.paraRuns[context.paraRunIdx];
}

}  // namespace tarn
