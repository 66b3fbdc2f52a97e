// SPDX-License-Identifier: MIT
#include "bench/single_stream_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tarn::bench {

namespace {

// Builds a compound file front to back, one 512-byte sector at a time, without ever seeking.
// planLayout first fixes how many sectors each part takes, because the header goes out first and
// already names the FAT, DIFAT and directory sectors. writeSingleStreamFile then emits the header,
// data, FAT, DIFAT and directory in the order Layout numbers them. dataSector alone decides where
// stream sectors land, and the data loop, the FAT chain and the directory's start sector all go
// through it, so they agree.
constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu, kFreeSector = 0xFFFFFFFFu, kFatSector = 0xFFFFFFFDu,
                   kDifatSector = 0xFFFFFFFCu, kNoStream = 0xFFFFFFFFu;

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ceilDiv(uint64_t value, uint64_t divisor) { return static_cast<uint32_t>((value + divisor - 1) / divisor); }

// Where the file's sectors go: the stream's data first, then the FAT, the DIFAT and the
// directory.
struct Layout {
    // Sector numbers leave out the header: sector 0 begins at byte 512 of the file.
    uint32_t dataSectors, fatSectors, difatSectors;
    uint32_t firstFat() const { return dataSectors; }
    uint32_t firstDifat() const { return dataSectors + fatSectors; }
    uint32_t directory() const { return dataSectors + fatSectors + difatSectors; }
    uint32_t total() const { return directory() + 1; }
};

Layout planLayout(uint64_t streamSize) {
    Layout layout{ceilDiv(streamSize, kSectorSize), 1, 0};
    // The FAT covers itself and the DIFAT too; grow both until they cover everything.
    for (;;) {
        // The header lists the first 109 FAT sectors. Each DIFAT sector lists 127 more, its last
        // slot being the link to the next.
        const uint32_t difat = layout.fatSectors > kHeaderDifatEntries
                                   ? ceilDiv(layout.fatSectors - kHeaderDifatEntries, kEntriesPerSector - 1)
                                   : 0;
        // The 1 is the directory sector. For 10 MiB, 20480 data sectors first give 161 FAT
        // sectors; those need a DIFAT sector, which raises the FAT to 162, and the next pass
        // changes nothing.
        const uint32_t fat = ceilDiv(layout.dataSectors + layout.fatSectors + difat + 1, kEntriesPerSector);
        if (fat == layout.fatSectors && difat == layout.difatSectors) return layout;
        layout.fatSectors = std::max(fat, layout.fatSectors);
        layout.difatSectors = difat;
    }
}

// The sector that holds the stream's k-th sector of data.
uint32_t dataSector(uint32_t k, uint32_t count, ChainLayout layout) {
    if (layout == ChainLayout::Contiguous) return k;
    // Swaps neighbours, so five sectors are ordered 1, 0, 3, 2, 4: the last of an odd count has no
    // partner and stays put.
    return (k ^ 1u) < count ? k ^ 1u : k;
}

uint32_t fatEntry(uint32_t sector, const Layout& plan, ChainLayout chain) {
    if (sector < plan.dataSectors) {
        // Data sector `sector` holds stream sector k = dataSector(sector) (the mapping is its own
        // inverse); its successor holds k + 1.
        const uint32_t k = dataSector(sector, plan.dataSectors, chain);
        // With four scattered sectors the chain runs 1, 0, 3, 2 and then ends.
        return k + 1 < plan.dataSectors ? dataSector(k + 1, plan.dataSectors, chain) : kEndOfChain;
    }
    if (sector < plan.firstDifat()) return kFatSector;
    if (sector < plan.directory()) return kDifatSector;
    if (sector == plan.directory()) return kEndOfChain;
    return kFreeSector;
}

// Stores the name as 16-bit units and its length in bytes with the terminator, so "MN0" gives 8.
// The terminator itself is not written: the entry must be zeroed beforehand, and the name must
// stay under 32 characters to end before the length field.
void putName(uint8_t* entry, const char* name) {
    uint16_t units = 0;
    for (; name[units]; ++units) put16(entry + 2 * units, static_cast<uint8_t>(name[units]));
    put16(entry + 0x40, static_cast<uint16_t>(2 * (units + 1)));
}

void putDirectoryEntry(uint8_t* entry, const char* name, uint8_t type, uint32_t child, uint32_t start, uint64_t size) {
    putName(entry, name);
    entry[0x42] = type;
    entry[0x43] = 1;  // black
    put32(entry + 0x44, kNoStream);
    put32(entry + 0x48, kNoStream);
    put32(entry + 0x4C, child);
    put32(entry + 0x74, start);
    put32(entry + 0x78, static_cast<uint32_t>(size));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

uint8_t streamByte(uint64_t position) { return static_cast<uint8_t>((position * 2654435761u) >> 11); }

void writeSingleStreamFile(const std::string& path, uint64_t streamSize, ChainLayout chain) {
    // The directory entry needs a first data sector to point to, and its size is stored in 32
    // bits.
    if (streamSize == 0 || streamSize >= 0xFFFFFFFFull) throw std::runtime_error("stream size out of range");
    const Layout plan = planLayout(streamSize);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot create " + path);
    std::vector<uint8_t> sector(kSectorSize);
    // Clearing after each write hands the next step a zeroed sector, which the padding of a short
    // last data sector and the directory names rely on.
    auto emit = [&] {
        if (std::fwrite(sector.data(), 1, sector.size(), file.get()) != sector.size())
            throw std::runtime_error("cannot write " + path);
        std::fill(sector.begin(), sector.end(), 0);
    };

    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), sector.begin());
    put16(&sector[0x18], 0x3E);
    put16(&sector[0x1A], 3);
    put16(&sector[0x1C], 0xFFFE);
    // Sector sizes are stored as powers of two: 9 means 512 and must match kSectorSize.
    put16(&sector[0x1E], 9);
    put16(&sector[0x20], 6);
    put32(&sector[0x2C], plan.fatSectors);
    put32(&sector[0x30], plan.directory());
    put32(&sector[0x38], 4096);
    put32(&sector[0x3C], kEndOfChain);
    put32(&sector[0x44], plan.difatSectors ? plan.firstDifat() : kEndOfChain);
    put32(&sector[0x48], plan.difatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        put32(&sector[0x4C + 4 * i], i < plan.fatSectors ? plan.firstFat() + i : kFreeSector);
    emit();

    for (uint32_t s = 0; s < plan.dataSectors; ++s) {
        // The mapping is its own inverse, so it also tells which part of the stream belongs in
        // file sector s.
        const uint64_t start = uint64_t{dataSector(s, plan.dataSectors, chain)} * kSectorSize;
        for (uint32_t i = 0; i < kSectorSize && start + i < streamSize; ++i) sector[i] = streamByte(start + i);
        emit();
    }
    for (uint32_t f = 0; f < plan.fatSectors; ++f) {
        // Entries past the directory sector are marked free, filling up the last FAT sector.
        for (uint32_t i = 0; i < kEntriesPerSector; ++i)
            put32(&sector[4 * i], fatEntry(f * kEntriesPerSector + i, plan, chain));
        emit();
    }
    for (uint32_t d = 0; d < plan.difatSectors; ++d) {
        for (uint32_t i = 0; i + 1 < kEntriesPerSector; ++i) {
            // Continues after the header's 109 entries: the first DIFAT sector starts at FAT
            // sector 109, the second at 236.
            const uint64_t listed = kHeaderDifatEntries + uint64_t{d} * (kEntriesPerSector - 1) + i;
            put32(&sector[4 * i], listed < plan.fatSectors ? plan.firstFat() + static_cast<uint32_t>(listed) : kFreeSector);
        }
        put32(&sector[kSectorSize - 4], d + 1 < plan.difatSectors ? plan.firstDifat() + d + 1 : kEndOfChain);
        emit();
    }
    // The root's child is entry 1, the stream written 128 bytes further on.
    putDirectoryEntry(&sector[0], "Root Entry", 5, 1, kEndOfChain, 0);
    putDirectoryEntry(&sector[128], "MN0", 2, kNoStream, dataSector(0, plan.dataSectors, chain), streamSize);
    emit();
}

}  // namespace tarn::bench
