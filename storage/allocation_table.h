// SPDX-License-Identifier: MIT
// A sector allocation table: the FAT (sectors of the file) or the mini FAT (64-byte sectors of
// the mini stream). Entry n names the sector after sector n in its chain.
//
// Chains come from the file and may be hostile: they can loop, leave the range of existing
// sectors or end in a marker. Instead of guarding every walk, the table classifies every sector
// once, when it is adopted, as the start of a chain that reaches ENDOFCHAIN, one that comes back
// to itself, or one that runs out of range, and counts the distinct sectors in range that the
// walk from it passes before it ends, repeats a sector or leaves the range. That costs one
// linear pass over the table; a walk of no more than that many sectors is then known to be
// finite and in range, so building a stream's sector index is a plain linear walk.
//
// A stream needs only the sectors its size covers. A chain that is sound that far and breaks
// only after them (loops back, names a sector past the range) still gives the stream all its bytes, as
// other readers read it; a chain that breaks within them does not.
#ifndef BRINDLIO_ALLOCATION_TABLE_H
#define BRINDLIO_ALLOCATION_TABLE_H

#include <stdint.h>

#include "tarnwks/brindlio_api.h"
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
    // the chain does not hold `count` distinct sectors in range before it ends, loops or
    // leaves the range; what it does after them does not matter.
    BrindlioStatus collectChain(uint32_t start, uint32_t count, HostMemory memory,
                                HostArray<uint32_t>* sectors) const;

    uint32_t sectorLimit() const { return limit_; }

private:
    enum Fate : uint8_t { kUnknown, kWalking, kEnds, kLoops, kLeavesRange };
    bool inRange(uint32_t sector) const { return sector < limit_; }

    HostArray<uint32_t> next_;
    HostArray<uint8_t> fate_;
    // Distinct sectors in range from each one on, itself included (while a walk is under way:
    // the sector's place on the path walked).
    HostArray<uint32_t> soundLength_;
    uint32_t limit_ = 0;
};

}  // namespace brindlio

#endif
