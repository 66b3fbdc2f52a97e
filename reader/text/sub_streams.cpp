// SPDX-License-Identifier: MIT
// The header and footer as sub-streams of their own. A stored string (mode 1) only points the
// header-string pump at it. A formatted range is read by the main text pump itself, so the main
// stream's state is saved at the open and restored at the close.
#include "reader/text/sub_streams.h"

#include <string.h>

#include "reader/formatting/char_properties.h"
#include "reader/formatting/para_properties.h"
#include "reader/formatting/property_page.h"
#include "reader/core/failure_note.h"
#include "tarnwks/entry_points.h"

namespace tarn {

namespace {

constexpr int32_t kBlock = kTextBlockSize;

struct SubStreamSource {
    uint32_t stringPos;
    uint32_t stringLen;
    uint32_t rangeStart;
    int32_t rangeLength;
    RangeResume resume;
    int32_t objectsBefore;
    uint32_t MainTextWalk::*inside;  // the main pass's flag for this range
};

SubStreamSource headerSource(const ReaderContext& c) {
    return {c.headerStringPos, c.headerStringLen, c.headerCp, c.headerTextLen, c.headerResume, c.headerObjectsBefore,
            &MainTextWalk::inHeader};
}

SubStreamSource footerSource(const ReaderContext& c) {
    return {c.footerStringPos, c.footerStringLen, c.footerCp, c.footerTextLen, c.footerResume, c.footerObjectsBefore,
            &MainTextWalk::inFooter};
}

// The main text's walk: the context's own, or the one saved while a sub-stream is open.
const MainTextWalk& mainWalk(const ReaderContext& c) { return c.inSubStream ? c.mainSnapshot.walk : c; }

// A range can be read only once the main pass has passed it to its end: until then its length
// and where its runs stood are not known. Early, the open is refused and changes nothing; the
// host opens again after the range's reference (or once the main text is through). A range the
// main pass can never meet (no range, a start outside the text, one the walk stepped over) is
// open at any time and reads as empty.
bool rangeStillAhead(const ReaderContext& c, const SubStreamSource& source) {
    const MainTextWalk& main = mainWalk(c);
    const bool mainThrough = !c.firstFill && main.textRemaining <= 0 && main.bufSpent >= kBlock;
    if (mainThrough || c.twoByteText) return false;
    if (main.*source.inside) return true;
    const uint32_t offset = source.rangeStart - kSingleByteTextStart;
    const bool startInText =
        source.rangeStart >= kSingleByteTextStart && main.textTotal > 0 && offset < static_cast<uint32_t>(main.textTotal);
    return startInText && (c.firstFill || main.cp <= source.rangeStart);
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
    c.mainSnapshot.walk = c;
    c.mainSnapshot.runs = RangeResume{c.paraRunIdx, c.charRunIdx, c.paraPageIdx - 1, c.charPageIdx - 1};
}

// The run of one kind in force where a range begins, given the page and run index recorded
// there: the run before the index when one of this page has begun, else the last run of the
// page before (whose last run's start is what made the pump load this page), else none (the
// text before the first run has no formatting of its own). False when a page load fails.
template <typename Run>
bool findRunInForce(ReaderContext& c, Run (&runs)[kRunsPerPage], int32_t& runCount, int32_t& runIdx, int32_t& pageIdx,
                    int32_t pageCount, int32_t loadedPage, bool (*loadPage)(ReaderContext&), Run& inForce,
                    uint32_t& found) {
    found = 0;
    if (loadedPage < 0 || loadedPage >= pageCount) return true;
    const auto recordsHeld = [&runCount] { return runCount < 0 ? 0 : runCount > kRunsPerPage ? kRunsPerPage : runCount; };
    const int32_t count = recordsHeld();
    const int32_t index = runIdx > count ? count : runIdx;
    if (index > firstRegisteredRun(runs, count)) {
        inForce = runs[index - 1];
        found = 1;
        return true;
    }
    if (loadedPage == 0) return true;
    const int32_t resumeIdx = runIdx;
    pageIdx = loadedPage - 1;
    if (!loadPage(c)) return false;
    const int32_t previousCount = recordsHeld();
    if (previousCount > firstRegisteredRun(runs, previousCount)) {
        inForce = runs[previousCount - 1];
        found = 1;
    }
    pageIdx = loadedPage;
    if (!loadPage(c)) return false;
    runIdx = resumeIdx;
    return true;
}

bool openFormattedRange(ReaderContext& context, const SubStreamSource& source) {
    if (rangeStillAhead(context, source)) return failWith(context, kTarnFailureRangeNotReached);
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
    context.lineFeedMayOpenBlock = 0;
    // The main pass's ranges are its own: the sub-stream walks its range as plain text.
    context.inHeader = 0;
    context.inFooter = 0;
    // The range's object marks name the objects of their places in the text: counted from the
    // marks before the range, which the main pass recorded where it began the range. That count
    // is always there when the range has text to read: an open is refused until the main pass
    // has passed the range (rangeStillAhead), and a range the pass never began reads as empty.
    // So the names do not depend on when the host reads the range, and nothing is counted or
    // read again at the open.
    context.nextObject = source.objectsBefore;

    if (!reloadPages(context, source.resume.loadedParaPage, source.resume.loadedCharPage)) return false;
    context.charRunIdx = source.resume.charRunIdx;
    context.paraRunIdx = source.resume.paraRunIdx;
    memset(&context.prevChar, 0, sizeof context.prevChar);
    memset(&context.prevPara, 0, sizeof context.prevPara);
    memset(context.attrOn, 0, sizeof context.attrOn);
    // The host knows nothing of this stream's formatting yet: its first run starts are compared
    // with the empty state, never with a run before the range.
    context.forceParaCompare = 1;
    context.forceCharCompare = 1;
    return findRunInForce(context, context.paraRuns, context.paraRunCount, context.paraRunIdx, context.paraPageIdx,
                          context.paraPageCount, source.resume.loadedParaPage, &loadParaPage, context.paraInForce,
                          context.announceParaInForce) &&
           findRunInForce(context, context.charRuns, context.charRunCount, context.charRunIdx, context.charPageIdx,
                          context.charPageCount, source.resume.loadedCharPage, &loadCharPage, context.charInForce,
                          context.announceCharInForce);
}

bool restoreMainStream(ReaderContext& c) {
    const MainStreamSnapshot& s = c.mainSnapshot;
    static_cast<MainTextWalk&>(c) = s.walk;
    if (!reloadPages(c, s.runs.loadedParaPage, s.runs.loadedCharPage)) return false;
    c.charRunIdx = s.runs.charRunIdx;
    c.paraRunIdx = s.runs.paraRunIdx;
    c.announceParaInForce = 0;
    c.announceCharInForce = 0;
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
