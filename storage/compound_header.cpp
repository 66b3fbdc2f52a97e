#include "storage/compound_header.h"

namespace brindlio {

namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
const uint16_t kLittleEndianMark = 0xFFFE;

// The two versions differ only in the size of their sectors.
struct VersionLayout {
    uint16_t majorVersion;
    uint16_t sectorShift;
};
const VersionLayout kVersionLayouts[] = {{3, 9}, {4, 12}};

}  // namespace

BrindlioStatus parseCompoundHeader(tarn::ByteView bytes, CompoundHeader* header) {
    if (!bytes.has(0, sizeof kSignature)) return kBrindlioNotCompoundFile;
    for (uint32_t i = 0; i < sizeof kSignature; ++i)
        if (bytes.u8Or0(i) != kSignature[i]) return kBrindlioNotCompoundFile;
    if (!bytes.has(0, kHeaderSize)) return kBrindlioTruncated;

    const uint16_t major = bytes.u16Or0(0x1A);
    const uint16_t shift = bytes.u16Or0(0x1E);
    bool knownLayout = false;
    for (const VersionLayout& layout : kVersionLayouts)
        knownLayout = knownLayout || (layout.majorVersion == major && layout.sectorShift == shift);
    if (!knownLayout || bytes.u16Or0(0x1C) != kLittleEndianMark || bytes.u16Or0(0x20) != kMiniSectorShift)
        return kBrindlioDamagedHeader;

    header->majorVersion = major;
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
