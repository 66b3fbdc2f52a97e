// SPDX-License-Identifier: MIT
// One decoded paragraph run of a paragraph property page, with its tab-stop list.
#ifndef TARN_READER_CORE_PARA_RUN_H
#define TARN_READER_CORE_PARA_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace tarn {

enum { kMaxTabStops = 50 };

struct ParaRun {
    uint32_t fc;
    int16_t measure18;
    int16_t measure17;
    int16_t measure20;
    uint8_t alignment;
    uint8_t paraFlag;
    int16_t spacing22;
    int16_t spacing23;
    int32_t tabCount;
    uint8_t tabLeader;
    // Slots from tabSlotsFilled on are zero in both arrays. tabCount says how many slots the
    // token lists and may differ from it either way; this bound is what lets a merge and a
    // clear touch only the slots in use instead of all 50 of each array.
    int32_t tabSlotsFilled;
    uint32_t tabPositions[kMaxTabStops];  // 0 marks an empty slot
    uint32_t tabTypes[kMaxTabStops];
};

// A count of tab-stop slots held to the slots that exist.
inline int32_t tabSlotsWithin(int32_t count) { return count < 0 ? 0 : count > kMaxTabStops ? kMaxTabStops : count; }

// Clears a run to all zero, as memset over the whole record would, writing only the fields and
// the slots that can be nonzero.
inline void clearParaRun(ParaRun& run) {
    const int32_t filled = tabSlotsWithin(run.tabSlotsFilled);
    memset(&run, 0, offsetof(ParaRun, tabPositions));
    for (int32_t slot = 0; slot < filled; ++slot) run.tabPositions[slot] = run.tabTypes[slot] = 0;
}

}  // namespace tarn

#endif
