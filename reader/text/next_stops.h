// SPDX-License-Identifier: MIT
// Where the main text pump's walk must next stop and look: the next position where a header or
// footer range, a paragraph run or a character run may start. Between the current character and
// the nearest stop, every character the walk would take one by one is either ordinary text or a
// control it takes where it stands, so both ways of walking (the single-byte lane and the
// general walk) pass whole stretches up to the nearest stop and take the character there the
// careful way.
#ifndef TARN_READER_TEXT_NEXT_STOPS_H
#define TARN_READER_TEXT_NEXT_STOPS_H

#include <stdint.h>

#include "reader/core/context.h"

namespace tarn {

inline bool hasRun(int32_t index, int32_t count) { return index >= 0 && index < count && index < kRunsPerPage; }

// A run starts at the first character the walk reaches at or after its start. Works puts every
// run on a character, but a start on the line feed of a carriage return and line feed (which
// the walk steps over with the carriage return), before the text, or on the start of the run
// before it would otherwise never be reached, and with it every later run of that kind. A start
// of 0x80000000 or above is negative in a page's order, which sorts it before the text
// (reader/formatting/property_page.h): it is reached at once, like any start before the text.
inline bool runStartsAt(uint32_t cp, uint32_t fc) { return fc <= cp || static_cast<int32_t>(fc) < 0; }

// Stream positions at or after the current character, kNone where nothing of the kind lies
// ahead. A stop only makes the walk look: at one that holds no start it finds nothing and goes
// on. It must never lie past a start, and it does not: the range starts do not move while the
// text is walked, and a run's start moves only when that run starts, at its stop, after which
// the stop lies behind and is found again.
struct NextStops {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t range = kNone;  // the nearer of the header's and the footer's start
    uint32_t paraRun = kNone;
    uint32_t charRun = kNone;

    // The stops from the current character of the context on.
    static NextStops at(const ReaderContext& c) { return {rangeStop(c), paraRunStop(c), charRunStop(c)}; }

    // Finds again the stops the walk has reached or passed: those of the runs that started at
    // the character just taken, and any that a carriage return and its line feed stepped over.
    void findAgainPassed(const ReaderContext& c) {
        if (range < c.cp) range = rangeStop(c);
        if (paraRun < c.cp) paraRun = paraRunStop(c);
        if (charRun < c.cp) charRun = charRunStop(c);
    }

    uint32_t nearest() const {
        const uint32_t run = paraRun < charRun ? paraRun : charRun;
        return range < run ? range : run;
    }

private:
    static uint32_t ahead(const ReaderContext& c, uint32_t position) { return position >= c.cp ? position : kNone; }
    static uint32_t rangeStop(const ReaderContext& c) {
        const uint32_t header = ahead(c, c.headerCp), footer = ahead(c, c.footerCp);
        return header < footer ? header : footer;
    }
    // A run whose start the walk has already passed starts at the current character.
    static uint32_t runStop(const ReaderContext& c, uint32_t start) { return runStartsAt(c.cp, start) ? c.cp : start; }
    static uint32_t paraRunStop(const ReaderContext& c) {
        return hasRun(c.paraRunIdx, c.paraRunCount) ? runStop(c, c.paraRuns[c.paraRunIdx].fc) : kNone;
    }
    static uint32_t charRunStop(const ReaderContext& c) {
        return hasRun(c.charRunIdx, c.charRunCount) ? runStop(c, c.charRuns[c.charRunIdx].fc) : kNone;
    }
};

}  // namespace tarn

#endif
