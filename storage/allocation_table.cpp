// SPDX-License-Identifier: MIT
#include "storage/allocation_table.h"

#include "storage/compound_header.h"

namespace brindlio {

bool AllocationTable::adopt(HostArray<uint32_t>&& entries, uint32_t sectorLimit, HostMemory memory) {
    next_ = std::move(entries);
    limit_ = sectorLimit < next_.size() ? sectorLimit : next_.size();
    if (limit_ > kMaxRegularSector + 1) limit_ = kMaxRegularSector + 1;
    if (!fate_.allocate(memory, limit_) || !soundLength_.allocate(memory, limit_)) {
        next_.reset();
        fate_.reset();
        limit_ = 0;
        return false;
    }
    // Walk forward from each unclassified sector, marking the path with each sector's place
    // on it, until the chain ends, leaves the range, meets a sector already classified, or
    // meets the path itself (a loop). A second walk over the same path then gives every sector
    // on it the fate found and its count of sound sectors: those left on the path, plus those
    // of the classified sector met; on a loop, a sector on the cycle counts the cycle. Each
    // sector is marked once and settled once.
    for (uint32_t first = 0; first < limit_; ++first) {
        if (fate_[first] != kUnknown) continue;
        uint8_t found = kEnds;
        uint32_t walked = 0;
        uint32_t beyond = 0;            // sound sectors after the path (a classified chain met)
        uint32_t uncounted = 0;         // 1: the path's last sector is no chain's
        uint32_t cycleStart = UINT32_MAX;  // the place on the path where a loop closes
        for (uint32_t sector = first;;) {
            fate_[sector] = kWalking;
            soundLength_[sector] = walked++;
            const uint32_t next = next_[sector];
            if (next == kEndOfChain) break;
            if (!inRange(next)) {
                // A sector marked free, FAT or DIFAT is in no chain: it cannot hold a stream's
                // bytes. One that names a sector past the range is its chain's, which breaks
                // only after it.
                found = kLeavesRange;
                uncounted = next > kMaxRegularSector ? 1 : 0;
                break;
            }
            if (fate_[next] == kWalking) {
                found = kLoops;
                cycleStart = soundLength_[next];
                break;
            }
            if (fate_[next] != kUnknown) {
                found = fate_[next];
                beyond = soundLength_[next];
                break;
            }
            sector = next;
        }
        uint32_t sector = first;
        for (uint32_t place = 0; place < walked; ++place, sector = next_[sector]) {
            fate_[sector] = found;
            soundLength_[sector] = place >= cycleStart ? walked - cycleStart : walked - place + beyond - uncounted;
        }
    }
    return true;
}

BrindlioStatus AllocationTable::chainFate(uint32_t start) const {
    if (!inRange(start)) return kBrindlioChainLeavesFile;
    switch (fate_[start]) {
        case kEnds: return kBrindlioOk;
        case kLoops: return kBrindlioChainLoops;
        default: return kBrindlioChainLeavesFile;
    }
}

uint32_t AllocationTable::chainLength(uint32_t start) const {
    return chainFate(start) == kBrindlioOk ? soundLength_[start] : 0;
}

BrindlioStatus AllocationTable::collectChain(uint32_t start, uint32_t count, HostMemory memory,
                                             HostArray<uint32_t>* sectors) const {
    sectors->reset();
    if (!inRange(start)) return kBrindlioChainLeavesFile;
    if (count == 0) return kBrindlioChainTooShort;
    if (count > soundLength_[start]) {
        const BrindlioStatus fate = chainFate(start);
        return fate == kBrindlioOk ? kBrindlioChainTooShort : fate;
    }
    if (!sectors->allocate(memory, count)) return kBrindlioOutOfMemory;
    uint32_t sector = start;
    (*sectors)[0] = sector;
    for (uint32_t i = 1; i < count; ++i) {
        sector = next_[sector];
        (*sectors)[i] = sector;
    }
    return kBrindlioOk;
}

}  // namespace brindlio
