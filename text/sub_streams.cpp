// The header and footer as sub-streams of their own. A stored string (mode 1) only points the
// header-string pump at it. A formatted range is read by the main text pump itself, so the main
// stream's state is saved at the open and restored at the close.
#include "text/sub_streams.h"

#include <string.h>

#include "formatting/char_properties.h"
#include "formatting/para_properties.h"
#include "reader/entry_points.h"

namespace tarn {

namespace {

constexpr int32_t kBlock = kTextBlockSize;

struct SubStreamSource {
    uint32_t stringPos;
    uint32_t stringLen;
    uint32_t rangeStart;
    int32_t rangeLength;
    RangeResume resume;
};

SubStreamSource headerSource(const ReaderContext& c) {
    return {c.headerStringPos, c.headerStringLen, c.headerCp, c.headerTextLen, c.headerResume};
}

SubStreamSource footerSource(const ReaderContext& c) {
    return {c.footerStringPos, c.footerStringLen, c.footerCp, c.footerTextLen, c.footerResume};
}

void openStoredString(ReaderContext& context, const SubStreamSource& source) {
    context.rawPos = source.stringPos;
    context.rawRemaining = static_cast<int32_t>(source.stringLen);
    context.rawTotal = static_cast<int32_t>(source.stringLen);
    context.rawConsumed = 0;
    memset(context.rawBuf, 0, sizeof context.rawBuf);
    context.rawSpent = kRawBlockSize;
    context.rawIndex = 0;
    context.rawPendingStart = 0;
    context.rawAmpersandOpen = 0;
    context.rawMode = 1;
}

// Loads the page a range or the main stream had loaded, when there is one: a document without
// pages of a kind (the chunk variant, an empty bin table), or a range recorded before any page
// was loaded, has nothing to reload, and its page index is simply set back. Nothing outside the
// page tables is ever named.
bool reloadPage(ReaderContext& context, int32_t loadedPage, int32_t pageCount, int32_t& pageIdx,
                bool (*loadPage)(ReaderContext&)) {
    if (loadedPage < 0 || loadedPage >= pageCount) {
        pageIdx = loadedPage + 1;
        return true;
    }
    pageIdx = loadedPage;
    return loadPage(context);
}

// The paragraph page first, then the character page.
bool reloadPages(ReaderContext& c, int32_t loadedParaPage, int32_t loadedCharPage) {
    return reloadPage(c, loadedParaPage, c.paraPageCount, c.paraPageIdx, &loadParaPage) &&
           reloadPage(c, loadedCharPage, c.charPageCount, c.charPageIdx, &loadCharPage);
}

void saveMainStream(ReaderContext& c) {
    MainStreamSnapshot& s = c.mainSnapshot;
    s.readPos = c.readPos;
    s.textTotal = c.textTotal;
    s.textRemaining = c.textRemaining;
    s.cp = c.cp;
    s.textConsumed = c.textConsumed;
    s.bufIndex = c.bufIndex;
    s.bufSpent = c.bufSpent;
    s.charRunIdx = c.charRunIdx;
    s.paraRunIdx = c.paraRunIdx;
    s.loadedParaPage = c.paraPageIdx - 1;
    s.loadedCharPage = c.charPageIdx - 1;
    s.prevChar = c.prevChar;
    s.prevPara = c.prevPara;
    memcpy(s.attrOn, c.attrOn, sizeof s.attrOn);
    // Only a block the last fill left unfinished still matters; a used-up block is read afresh.
    if (c.bufSpent < kBlock) memcpy(s.textBuf, c.textBuf, sizeof s.textBuf);
    s.pendingStart = c.pendingStart;
    s.tabLeader = c.tabLeader;
}

bool openFormattedRange(ReaderContext& context, const SubStreamSource& source) {
    // A second formatted open while one is open starts the range over; the snapshot still holds
    // the main stream, and saving again would replace it with the sub-stream's state.
    if (!context.inSubStream) saveMainStream(context);
    context.inSubStream = 1;

    context.readPos = context.cp = source.rangeStart;
    context.textTotal = context.textRemaining = source.rangeLength;
    context.textConsumed = 0;
    context.bufIndex = 0;
    context.bufSpent = kBlock;
    context.pendingStart = 0;
    context.tabLeader = 0;

    if (!reloadPages(context, source.resume.loadedParaPage, source.resume.loadedCharPage)) return false;
    context.charRunIdx = source.resume.charRunIdx;
    context.paraRunIdx = source.resume.paraRunIdx;
    memset(&context.prevChar, 0, sizeof context.prevChar);
    memset(&context.prevPara, 0, sizeof context.prevPara);
    memset(context.attrOn, 0, sizeof context.attrOn);
    return true;
}

bool restoreMainStream(ReaderContext& c) {
    const MainStreamSnapshot& s = c.mainSnapshot;
    c.readPos = s.readPos;
    c.textTotal = s.textTotal;
    c.textRemaining = s.textRemaining;
    c.cp = s.cp;
    c.textConsumed = s.textConsumed;
    c.bufIndex = s.bufIndex;
    c.bufSpent = s.bufSpent;
    if (!reloadPages(c, s.loadedParaPage, s.loadedCharPage)) return false;
    c.charRunIdx = s.charRunIdx;
    c.paraRunIdx = s.paraRunIdx;
    c.prevChar = s.prevChar;
    c.prevPara = s.prevPara;
    memcpy(c.attrOn, s.attrOn, sizeof c.attrOn);
    if (s.bufSpent < kBlock) memcpy(c.textBuf, s.textBuf, sizeof c.textBuf);
    c.pendingStart = s.pendingStart;
    c.tabLeader = s.tabLeader;
    return true;
}

bool openSubStream(ReaderContext* context, uint32_t mode, SubStreamSource (*source)(const ReaderContext&)) {
    if (!context) return false;
    if (mode == kTarnStoredString) {
        openStoredString(*context, source(*context));
        return true;
    }
    return openFormattedRange(*context, source(*context));
}

}  // namespace

bool openHeaderStream(ReaderContext* context, uint32_t mode) { return openSubStream(context, mode, &headerSource); }
bool openFooterStream(ReaderContext* context, uint32_t mode) { return openSubStream(context, mode, &footerSource); }

bool closeSubStream(ReaderContext& context) {
    context.rawMode = 0;
    if (!context.inSubStream) return true;
    if (!restoreMainStream(context)) return false;
    context.inSubStream = 0;
    return true;
}

}  // namespace tarn
