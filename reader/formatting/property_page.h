// SPDX-License-Identifier: MIT
// The layout shared by character and paragraph property pages. A page is 128 bytes: the stream
// positions at which its n runs begin (4 bytes each, from byte 0, plus one unused entry), then
// one byte per run giving the page offset of its property record, the records themselves
// (a length byte L and L bytes) wherever the offsets point, and the run count in byte 127.
//
// Counts up to 60 are accepted although the positions and offsets of only 24 runs fit in 128
// bytes, and a record may claim to run past byte 127. Nothing outside the page is ever read:
// a run whose offset byte lies outside the page, and a record that would run past its end, are
// treated as not registered, like a run without a record. (A page that claims more runs than
// fit keeps the ones that do.)
#ifndef TARN_READER_FORMATTING_PROPERTY_PAGE_H
#define TARN_READER_FORMATTING_PROPERTY_PAGE_H

#include <string.h>

#include "common/little_endian.h"
#include "reader/core/context.h"

namespace tarn {

enum { kPageCountByte = kPropertyPageSize - 1 };

// Reads the page that entry pageIdx of pages names into page. False when there is no such
// entry, or the seek or the read does not give exactly what was asked for; the cause is noted.
bool readPropertyPage(ReaderContext& context, const uint32_t* pages, int32_t pageCount, int32_t pageIdx,
                      uint8_t (&page)[kPropertyPageSize]);

// Run `run` of a page of runCount runs, as the page's tables describe it. Inline, like
// recordAt: both run for every run of every page, and a call returning the small record cost
// more than reading its fields.
struct RunEntry {
    bool inPage;            // false: its offset byte lies outside the page, so it is not registered
    uint32_t fc;            // the stream position at which it begins
    uint8_t recordOffset;   // the page offset of its record; 0 for none
};
inline RunEntry runEntry(ByteView page, int32_t runCount, int32_t run) {
    constexpr size_t kRunStartSize = 4;
    // The offsets follow the n + 1 start positions. An offset byte inside the page implies that
    // the run's start position is inside it too, since the starts come first.
    const size_t offsetAt = kRunStartSize * (static_cast<size_t>(runCount) + 1) + static_cast<size_t>(run);
    RunEntry entry{false, 0, 0};
    if (!page.u8(offsetAt, &entry.recordOffset)) return entry;
    entry.inPage = page.u32(kRunStartSize * static_cast<size_t>(run), &entry.fc);
    return entry;
}

// The record at a nonzero page offset: its length byte, and its bytes when they lie inside the
// page. A length byte outside the page (offset 128 and above) leaves hasLength false; a record
// running past byte 127 leaves inPage false.
struct PropertyRecord {
    bool hasLength;
    bool inPage;
    uint8_t length;
    ByteView bytes;
};
inline PropertyRecord recordAt(ByteView page, uint8_t offset) {
    PropertyRecord record{false, false, 0, ByteView{nullptr, 0}};
    record.hasLength = page.u8(offset, &record.length);
    if (!record.hasLength) return record;
    const size_t first = size_t{offset} + 1;
    if (!page.has(first, record.length)) return record;
    record.inPage = true;
    record.bytes = page.sub(first, record.length);
    return record;
}

// A record back to all zero. A paragraph record is over 400 bytes, nearly all of it tab-stop
// slots a page seldom uses: it clears only those that may hold a stop.
inline void clearRun(CharRun& run) { run = CharRun{}; }
inline void clearRun(ParaRun& run) { clearParaRun(run); }

// Whether run a comes before run b in a page's order: runs that were not registered first (their
// start is 0, and they never start), then the others by their start compared as signed 32-bit
// values. A start of 0x80000000 or above is thus a start before the text, and it comes before
// every other registered run. Were it sorted after the runs that were not registered, or
// compared unsigned, the walk could wait at it for a position it never reaches, or start a run
// that was not registered after it; placed here it starts at the first character the walk
// reaches (the text pump compares it so), as a run before the text does, and every run after
// it starts where it says.
inline bool runSortsBefore(uint32_t a, uint32_t b) {
    if ((a == 0) != (b == 0)) return a == 0;
    return static_cast<int32_t>(a) < static_cast<int32_t>(b);
}

// Sorts the first count runs into page order (runSortsBefore). Runs with the same start keep
// their page order (an insertion sort: stable, and at most 60 records). A run already after the
// one before it, as every run of a well-formed page is, stays where it is without being copied:
// a paragraph run is over 400 bytes.
template <typename Run>
void sortRunsByStart(Run* runs, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        if (!runSortsBefore(runs[i].fc, runs[i - 1].fc)) continue;
        const Run moving = runs[i];
        int32_t j = i;
        while (j > 0 && runSortsBefore(moving.fc, runs[j - 1].fc)) {
            runs[j] = runs[j - 1];
            --j;
        }
        runs[j] = moving;
    }
}

// The index of the first registered run of sorted runs (start not 0), or count when none is.
template <typename Run>
int32_t firstRegisteredRun(const Run* runs, int32_t count) {
    int32_t index = 0;
    while (index < count && runs[index].fc == 0) ++index;
    return index;
}

// The steps a page load takes once the count byte is accepted, the same for both kinds: every
// record cleared, each of the count runs decoded with the run index on it, the runs sorted, the
// run index put on the first registered run and the page index advanced. A failed decode stops
// at once; the runs decoded before it stay.
//
// Only the records that can hold anything are cleared: those below dirty (what earlier loads
// may have written) and below count (what this one writes); the others are zero already. The
// result is that of clearing all 60, without writing 25 KB of paragraph records at every page.
template <typename Run, typename DecodeRun>
bool decodePageRuns(ReaderContext& context, Run (&runs)[kRunsPerPage], int32_t count, int32_t& runIdx,
                    int32_t& pageIdx, int32_t& dirty, DecodeRun decodeRun) {
    const int32_t used = dirty > count ? dirty : count;
    const int32_t cleared = used < 0 ? 0 : used > kRunsPerPage ? kRunsPerPage : used;
    for (int32_t run = 0; run < cleared; ++run) clearRun(runs[run]);
    dirty = count < 0 ? 0 : count > kRunsPerPage ? kRunsPerPage : count;
    for (int32_t run = 0; run < count; ++run) {
        runIdx = run;
        if (!decodeRun(context)) return false;
    }
    sortRunsByStart(runs, count);
    runIdx = firstRegisteredRun(runs, count);
    ++pageIdx;
    return true;
}

}  // namespace tarn

#endif
