// SPDX-License-Identifier: MIT
#include "storage/compound_header.h"

namespace brindlio {

namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The two sector sizes the format has: 512 bytes (version 3) and 4096 (version 4).
const uint16_t kSectorShifts[] = {9, 12};

}  // namespace

BrindlioStatus parseCompoundHeader(tarn::ByteView bytes, CompoundHeader* header) {
    if (!bytes.has(0, sizeof kSignature)) return kBrindlioNotCompoundFile;
    for (uint32_t i = 0; i < sizeof kSignature; ++i)
        if (bytes.u8Or0(i) != kSignature[i]) return kBrindlioNotCompoundFile;
    if (!bytes.has(0, kHeaderSize)) return kBrindlioTruncated;

    // The sector shift alone decides the layout. The version, the byte-order mark and the
    // mini sector shift have one possible value each for a given sector size, so a damaged copy
    // tells nothing the reading needs: old writers and damaged files carry odd values there,
    // and other readers go on. Mini sectors are always 64 bytes.
    const uint16_t shift = bytes.u16Or0(0x1E);
    bool knownShift = false;
    for (const uint16_t known : kSectorShifts) knownShift = knownShift || known == shift;
    if (!knownShift) return kBrindlioDamagedHeader;

    header->majorVersion = bytes.u16Or0(0x1A);
    header->sectorShift = shift;
    header->sectorSize = 1u << shift;
    header->fatSectorCount = bytes.u32Or0(0x2C);
    header->firstDirectorySector = bytes.u32Or0(0x30);
    header->firstMiniFatSector = bytes.u32Or0(0x3C);
    header->miniFatSectorCount = bytes.u32Or0(0x40);
    header->firstDifatSector = bytes.u32Or0(0x44);
    header->difatSectorCount = bytes.u32Or0(0x48);
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) header->headerDifat[i] = bytes.u32Or0(0x4C + 4 * i);
    return kBrindlioOk;
}

}  // namespace brindlio
