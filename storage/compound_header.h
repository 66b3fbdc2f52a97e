// SPDX-License-Identifier: MIT
// The 512-byte header at the start of every compound file: the format version, the sector
// sizes and where the FAT, the directory and the mini FAT begin.
#ifndef BRINDLIO_COMPOUND_HEADER_H
#define BRINDLIO_COMPOUND_HEADER_H

#include <stdint.h>

#include "common/little_endian.h"
#include "tarnwks/brindlio_api.h"

namespace brindlio {

// Sector numbers at and above this one are markers, not sectors.
enum : uint32_t {
    kMaxRegularSector = 0xFFFFFFFAu,
    kDifatSector = 0xFFFFFFFCu,
    kFatSector = 0xFFFFFFFDu,
    kEndOfChain = 0xFFFFFFFEu,
    kFreeSector = 0xFFFFFFFFu
};

enum : uint32_t {
    kHeaderSize = 512,
    kHeaderDifatEntries = 109,
    kMiniSectorShift = 6,
    kMiniSectorSize = 1u << kMiniSectorShift,
    // Streams shorter than this live in the mini stream. Every writer uses 4096 and the format
    // allows nothing else, so the header's copy of the value is not consulted: a damaged copy
    // cannot move streams between the two places.
    kMiniStreamCutoff = 4096
};

struct CompoundHeader {
    uint16_t majorVersion = 0;  // as written; the sector shift decides everything it implies
    uint32_t sectorShift = 0;
    uint32_t sectorSize = 0;
    uint32_t fatSectorCount = 0;
    uint32_t firstDirectorySector = kEndOfChain;
    uint32_t firstMiniFatSector = kEndOfChain;
    uint32_t miniFatSectorCount = 0;
    uint32_t firstDifatSector = kEndOfChain;
    uint32_t difatSectorCount = 0;
    uint32_t headerDifat[kHeaderDifatEntries] = {};
};

// Reads and checks the header bytes (at least kHeaderSize of them): the signature and a sector
// shift of 9 or 12. The versions, the byte-order mark, the mini sector shift, the CLSID, the
// reserved words, the transaction signature and the version 4 directory sector count carry
// nothing the reading needs beyond what the sector shift gives, and are not checked: writers
// disagree about some of them, and damage to them leaves the file readable.
BrindlioStatus parseCompoundHeader(tarn::ByteView bytes, CompoundHeader* header);

}  // namespace brindlio

#endif
