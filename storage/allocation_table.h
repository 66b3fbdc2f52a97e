// A sector allocation table: the FAT (sectors of the file) or the mini FAT (64-byte sectors of
// the mini stream). Entry n names the sector after sector n in its chain.
//
// Chains come from the file and may be hostile: they can loop, leave the range of existing
// sectors or end in a marker. Instead of guarding every walk, the table classifies every sector
// once, when it is adopted, as the start of a chain that reaches ENDOFCHAIN, one that comes back
// to itself, or one that runs out of range. That costs one linear pass over the table; every
// later walk from a sound start is then known to be finite and in range, so building a stream's
// sector index is a plain linear walk.
#ifndef BRINDLIO_ALLOCATION_TABLE_H
#define BRINDLIO_ALLOCATION_TABLE_H

#include <stdint.h>

#include "storage/brindlio_api.h"
#include "storage/host_memory.h"

namespace brindlio {

class AllocationTable {
public:
    // Takes the entries and classifies them. `sectorLimit` is the number of sectors that exist
    // (in the file, or in the mini stream); an entry naming a sector at or past it, or past the
    // table, runs out of range. False when memory is short.
    bool adopt(HostArray<uint32_t>&& entries, uint32_t sectorLimit, HostMemory memory);

    // Where the chain from `start` ends: kBrindlioOk when it reaches ENDOFCHAIN, else why not.
    BrindlioStatus chainFate(uint32_t start) const;
    // The number of sectors in a sound chain (chainFate(start) == kBrindlioOk).
    uint32_t chainLength(uint32_t start) const;
    // The first `count` (at least 1) sectors of the chain from `start`, in order. Fails when
    // the chain is unsound or shorter than `count`.
    BrindlioStatus collectChain(uint32_t start, uint32_t count, HostMemory memory,
                                HostArray<uint32_t>* sectors) const;

    uint32_t sectorLimit() const { return limit_; }

private:
    enum Fate : uint8_t { kUnknown, kWalking, kEnds, kLoops, kLeavesRange };
    bool inRange(uint32_t sector) const { return sector < limit_; }

    HostArray<uint32_t> next_;
    HostArray<uint8_t> fate_;
    uint32_t limit_ = 0;
};

}  // namespace brindlio

#endif
