// SPDX-License-Identifier: MIT
#include "reader/formatting/tab_stops.h"

#include "tarnwks/token_stream.h"

namespace tarn {

namespace {

constexpr uint8_t kLeaderOfCode[8] = {TARN_LEADER_NONE,  TARN_LEADER_DOTS, TARN_LEADER_HYPHENS,
                                      TARN_LEADER_UNDERLINE, TARN_LEADER_EQUALS, TARN_LEADER_NONE,
                                      TARN_LEADER_NONE,  TARN_LEADER_NONE};

uint8_t typeCodeOf(uint8_t typeByte) { return hostCodeOf(typeByte & 0x03); }
uint8_t leaderOf(uint8_t typeByte) { return kLeaderOfCode[(typeByte >> 3) & 0x07]; }

// Where the parts of a change list are, once its counts are known to fit its bytes.
struct ChangeList {
    uint32_t deletions;
    size_t deletedAt;
    uint32_t additions;
    size_t addedAt;
    size_t typesAt;
};

bool locateParts(ByteView list, ChangeList* parts) {
    uint8_t deletions = 0;
    uint8_t additions = 0;
    if (!list.u8(0, &deletions) || !list.u8(1 + 2 * size_t{deletions}, &additions)) return false;
    const size_t addedAt = 2 + 2 * size_t{deletions};
    if (!list.has(addedAt, 3 * size_t{additions})) return false;
    *parts = ChangeList{deletions, 1, additions, addedAt, addedAt + 2 * size_t{additions}};
    return true;
}

}  // namespace

// The merge works in place: the surviving old stops are packed to the front, moved up behind
// the room the additions need, and the additions written before them. Slots beyond the old
// list in force are dropped, as are slots emptied by a deletion, and the slots the new list no
// longer uses are zeroed, so only the slots in use are ever touched.
void mergeTabStops(ParaRun& run, ByteView changeList) {
    ChangeList parts;
    if (!locateParts(changeList, &parts)) return;

    // The old list's slots: tabCount may have gone below zero (more deletions than stops) or
    // count stops beyond those filled; only slots that exist are walked, and past the filled
    // ones every slot is empty.
    const int32_t oldCount = run.tabCount;
    const int32_t oldFilled = tabSlotsWithin(run.tabSlotsFilled);
    int32_t oldSlots = tabSlotsWithin(oldCount);
    if (oldSlots > oldFilled) oldSlots = oldFilled;

    for (uint32_t d = 0; d < parts.deletions; ++d) {
        const uint16_t deleted = changeList.u16Or0(parts.deletedAt + 2 * d);
        for (int32_t j = 0; j < oldSlots; ++j)
            if (run.tabPositions[j] == deleted) run.tabPositions[j] = 0;
    }

    const int32_t count = oldCount + static_cast<int32_t>(parts.additions) - static_cast<int32_t>(parts.deletions);
    run.tabCount = count > kMaxTabStops ? kMaxTabStops : count;

    int32_t survivors = 0;
    for (int32_t j = 0; j < oldSlots; ++j) {
        if (run.tabPositions[j] == 0) continue;
        run.tabPositions[survivors] = run.tabPositions[j];
        run.tabTypes[survivors] = run.tabTypes[j];
        ++survivors;
    }
    // Only the first 50 additions are stored, and the old stops fill what room is left.
    const int32_t stored = parts.additions > kMaxTabStops ? kMaxTabStops : static_cast<int32_t>(parts.additions);
    if (survivors > kMaxTabStops - stored) survivors = kMaxTabStops - stored;
    // Moved from the back, so that a stop is read before the move overwrites its slot.
    for (int32_t j = survivors - 1; stored != 0 && j >= 0; --j) {
        run.tabPositions[j + stored] = run.tabPositions[j];
        run.tabTypes[j + stored] = run.tabTypes[j];
    }

    for (int32_t i = 0; i < stored; ++i) {
        run.tabPositions[i] = changeList.u16Or0(parts.addedAt + 2 * static_cast<size_t>(i));
        run.tabTypes[i] = typeCodeOf(changeList.u8Or0(parts.typesAt + static_cast<size_t>(i)));
    }
    // Every added stop sets the leader, stored or not: the last one decides.
    if (parts.additions != 0) run.tabLeader = leaderOf(changeList.u8Or0(parts.typesAt + parts.additions - 1));

    const int32_t filled = stored + survivors;
    for (int32_t slot = filled; slot < oldFilled; ++slot) run.tabPositions[slot] = run.tabTypes[slot] = 0;
    run.tabSlotsFilled = filled;
}

}  // namespace tarn
