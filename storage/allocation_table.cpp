#include "storage/allocation_table.h"

#include "storage/compound_header.h"

namespace brindlio {

bool AllocationTable::adopt(HostArray<uint32_t>&& entries, uint32_t sectorLimit, HostMemory memory) {
    next_ = std::move(entries);
    limit_ = sectorLimit < next_.size() ? sectorLimit : next_.size();
    if (limit_ > kMaxRegularSector + 1) limit_ = kMaxRegularSector + 1;
    if (!fate_.allocate(memory, limit_)) {
        next_.reset();
        limit_ = 0;
        return false;
    }
    // Walk forward from each unclassified sector, marking the path, until the chain ends,
    // leaves the range, meets a sector already classified, or meets the path itself (a loop).
    // A second walk over the same path then gives every sector on it the fate found. Each
    // sector is marked once and settled once.
    for (uint32_t first = 0; first < limit_; ++first) {
        if (fate_[first] != kUnknown) continue;
        uint8_t found = kEnds;
        for (uint32_t sector = first;;) {
            fate_[sector] = kWalking;
            const uint32_t next = next_[sector];
            if (next == kEndOfChain) break;
            if (!inRange(next)) {
                found = kLeavesRange;
                break;
            }
            if (fate_[next] == kWalking) {
                found = kLoops;
                break;
            }
            if (fate_[next] != kUnknown) {
                found = fate_[next];
                break;
            }
            sector = next;
        }
        for (uint32_t sector = first; inRange(sector) && fate_[sector] == kWalking; sector = next_[sector])
            fate_[sector] = found;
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
    if (chainFate(start) != kBrindlioOk) return 0;
    uint32_t length = 1;
    for (uint32_t sector = start; next_[sector] != kEndOfChain; sector = next_[sector]) ++length;
    return length;
}

BrindlioStatus AllocationTable::collectChain(uint32_t start, uint32_t count, HostMemory memory,
                                             HostArray<uint32_t>* sectors) const {
    sectors->reset();
    const BrindlioStatus fate = chainFate(start);
    if (fate != kBrindlioOk) return fate;
    // A sound chain visits each sector at most once, so it cannot be longer than the range.
    if (count == 0 || count > limit_) return kBrindlioChainTooShort;
    if (!sectors->allocate(memory, count)) return kBrindlioOutOfMemory;
    uint32_t sector = start;
    (*sectors)[0] = sector;
    for (uint32_t i = 1; i < count; ++i) {
        sector = next_[sector];
        if (sector == kEndOfChain) {
            sectors->reset();
            return kBrindlioChainTooShort;
        }
        (*sectors)[i] = sector;
    }
    return kBrindlioOk;
}

}  // namespace brindlio
