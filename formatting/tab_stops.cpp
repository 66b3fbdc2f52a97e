#include "formatting/tab_stops.h"

namespace tarn {

namespace {

constexpr uint8_t kLeaderOfCode[8] = {0, '.', '-', '_', '=', 0, 0, 0};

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

void mergeTabStops(ParaRun& run, ByteView changeList) {
    ChangeList parts;
    if (!locateParts(changeList, &parts)) return;

    // The old list's slots: tabCount may have gone below zero (more deletions than stops) or
    // count stops beyond those filled; only slots that exist are walked.
    const int32_t oldCount = run.tabCount;
    const int32_t oldSlots = oldCount < 0 ? 0 : oldCount > kMaxTabStops ? kMaxTabStops : oldCount;

    for (uint32_t d = 0; d < parts.deletions; ++d) {
        const uint16_t deleted = changeList.u16Or0(parts.deletedAt + 2 * d);
        for (int32_t j = 0; j < oldSlots; ++j)
            if (run.tabPositions[j] == deleted) run.tabPositions[j] = 0;
    }

    const int32_t count = oldCount + static_cast<int32_t>(parts.additions) - static_cast<int32_t>(parts.deletions);
    run.tabCount = count > kMaxTabStops ? kMaxTabStops : count;

    uint32_t positions[kMaxTabStops] = {};
    uint32_t types[kMaxTabStops] = {};
    int32_t filled = 0;
    for (uint32_t i = 0; i < parts.additions; ++i) {
        const uint8_t typeByte = changeList.u8Or0(parts.typesAt + i);
        // Every added stop sets the leader, stored or not: the last one decides.
        run.tabLeader = leaderOf(typeByte);
        if (filled == kMaxTabStops) continue;
        positions[filled] = changeList.u16Or0(parts.addedAt + 2 * i);
        types[filled] = typeCodeOf(typeByte);
        ++filled;
    }
    for (int32_t j = 0; j < oldSlots && filled < kMaxTabStops; ++j) {
        if (run.tabPositions[j] == 0) continue;
        positions[filled] = run.tabPositions[j];
        types[filled] = run.tabTypes[j];
        ++filled;
    }
    for (int32_t slot = 0; slot < kMaxTabStops; ++slot) {
        run.tabPositions[slot] = positions[slot];
        run.tabTypes[slot] = types[slot];
    }
}

}  // namespace tarn
