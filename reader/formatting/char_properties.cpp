// SPDX-License-Identifier: MIT
#include "reader/formatting/char_properties.h"

#include "common/little_endian.h"
#include "reader/formatting/bin_table.h"
#include "reader/formatting/color_table.h"
#include "reader/formatting/property_page.h"
#include "reader/core/failure_note.h"

namespace tarn {

namespace {

// The property bytes a record holds, by position. A record may stop after any byte; every
// field of a missing byte reads as 0 and each field's "absent" value is what 0 means for it:
// font 0, flag 0, default size, colour entry 0.
enum CharPropertyByte : size_t { kFlagsByte = 0, kFontByte = 2, kFlag13Byte = 3, kHalfPointsByte = 4, kColorByte = 7 };
constexpr uint32_t kDefaultSizePoints = 12;
constexpr uint8_t kFlag13Mask = 1u << 5;  // bit 13 of the word formed by bytes 2 and 3

void fillFromProperties(CharRun& run, ByteView properties) {
    const uint8_t flags = properties.u8Or0(kFlagsByte);
    run.flagBit0 = flags & 1u;
    run.flagBit1 = (flags >> 1) & 1u;
    run.flagBit2 = (flags >> 2) & 1u;
    run.fontIndex = properties.u8Or0(kFontByte);
    run.flagBit13 = (properties.u8Or0(kFlag13Byte) & kFlag13Mask) ? 1u : 0u;
    // Half points to whole points, rounding down: 21 gives 10 and 1 gives 0; 0 is the default.
    const uint8_t halfPoints = properties.u8Or0(kHalfPointsByte);
    run.sizePoints = halfPoints == 0 ? kDefaultSizePoints : halfPoints >> 1;
    run.color = colorTableWord(properties.u8Or0(kColorByte));
}

}  // namespace

bool loadCharBinTable(ReaderContext& context, uint32_t position, uint32_t size) {
    return loadBinTable(context, position, size,
                        PageListFields{context.charPages, context.charPageCount, context.charPageIdx, &loadCharPage});
}

bool loadCharPage(ReaderContext& context) {
    if (!readPropertyPage(context, context.charPages, context.charPageCount, context.charPageIdx, context.charPage))
        return false;
    const int32_t count = context.charPage[kPageCountByte];
    context.charRunCount = count;
    if (count == 0 || count > kRunsPerPage) return failWith(context, kTarnFailureDamagedPropertyPage);
    return decodePageRuns(context, context.charRuns, count, context.charRunIdx, context.charPageIdx,
                          context.charRunsDirty, [](ReaderContext& c) { return decodeCharRun(c); }) ||
           failWith(context, kTarnFailureDamagedPropertyPage);
}

bool decodeCharRun(ReaderContext& context) {
    const int32_t run = context.charRunIdx;
    if (run < 0 || run >= kRunsPerPage) return false;
    const ByteView page = viewOf(context.charPage);
    // A run without a record, with an empty record or with one outside the page is not
    // registered: its record stays all zero and the pump never stops at it, so its text keeps
    // the properties of the run before it.
    const RunEntry entry = runEntry(page, context.charRunCount, run);
    if (!entry.inPage || entry.recordOffset == 0) return true;
    const PropertyRecord record = recordAt(page, entry.recordOffset);
    if (record.length == 0) return true;
    if (record.length > kMaxCharPropertyLength) return false;
    if (!record.inPage) return true;
    CharRun& decoded = context.charRuns[run];
    decoded.fc = entry.fc;
    fillFromProperties(decoded, record.bytes);
    return true;
}

}  // namespace tarn
