// SPDX-License-Identifier: MIT
#include "storage/document.h"

namespace brindlio {

namespace {

uint32_t entriesPerSector(uint32_t sectorSize) { return sectorSize / 4; }

// Sectors needed for `bytes`, in sectors of 1 << shift bytes.
uint64_t sectorsFor(uint64_t bytes, uint32_t shift) { return (bytes + (uint64_t{1} << shift) - 1) >> shift; }

// Failures of the chains that hold the directory and the mini FAT are damage to those
// structures; the caller is told which structure broke rather than how its chain did.
BrindlioStatus as(BrindlioStatus chainStatus, BrindlioStatus structure) {
    return chainStatus == kBrindlioOk || chainStatus == kBrindlioOutOfMemory ? chainStatus : structure;
}

}  // namespace

Document* Document::open(const char* path, HostMemory memory, PositionedRead reads, BrindlioStatus* status) {
    return create(path, -1, memory, reads, status);
}

Document* Document::openBorrowed(intptr_t file, HostMemory memory, PositionedRead reads, BrindlioStatus* status) {
    return create(nullptr, file, memory, reads, status);
}

Document* Document::create(const char* path, intptr_t file, HostMemory memory, PositionedRead reads,
                           BrindlioStatus* status) {
    Document* document = memory.create<Document>(memory);
    if (!document) {
        *status = kBrindlioOutOfMemory;
        return nullptr;
    }
    *status = document->load(path, file, reads);
    if (*status != kBrindlioOk) {
        memory.destroy(document);
        return nullptr;
    }
    return document;
}

Document* Document::openInMemory(const void* bytes, uint64_t size, HostMemory memory, BrindlioStatus* status) {
    Document* document = memory.create<Document>(memory);
    if (!document) {
        *status = kBrindlioOutOfMemory;
        return nullptr;
    }
    *status = document->file_.openMemory(bytes, size, memory);
    if (*status == kBrindlioOk) *status = document->loadStructures();
    if (*status != kBrindlioOk) {
        memory.destroy(document);
        return nullptr;
    }
    return document;
}

void Document::release() {
    if (--references_ == 0) {
        const HostMemory memory = memory_;
        memory.destroy(this);
    }
}

BrindlioStatus Document::readFile(uint64_t offset, void* buffer, uint32_t count) const {
    if (offset > file_.size() || count > file_.size() - offset) return kBrindlioTruncated;
    return file_.readAt(offset, buffer, count) ? kBrindlioOk : kBrindlioReadError;
}

BrindlioStatus Document::load(const char* path, intptr_t file, PositionedRead reads) {
    const BrindlioStatus status = path ? file_.open(path, memory_, reads) : file_.borrow(file, memory_, reads);
    return status == kBrindlioOk ? loadStructures() : status;
}

BrindlioStatus Document::loadStructures() {
    BrindlioStatus status = readHeader();
    HostArray<uint8_t> scratch;  // one sector, for the structures read at open
    if (status == kBrindlioOk && !scratch.allocate(memory_, header_.sectorSize)) status = kBrindlioOutOfMemory;
    if (status == kBrindlioOk) status = readFat(scratch);
    if (status == kBrindlioOk) status = readDirectory(scratch);
    if (status == kBrindlioOk) status = readMiniFat(scratch);
    return status;
}

BrindlioStatus Document::readHeader() {
    uint8_t bytes[kHeaderSize];
    const uint32_t available = file_.size() < kHeaderSize ? static_cast<uint32_t>(file_.size()) : kHeaderSize;
    if (!file_.readAt(0, bytes, available)) return kBrindlioReadError;
    const BrindlioStatus status = parseCompoundHeader(tarn::ByteView{bytes, available}, &header_);
    if (status != kBrindlioOk) return status;
    // The header fills sector -1: sector n starts at (n + 1) << shift. A last sector that the
    // file cuts short still counts; reading past the end of the file fails where it happens.
    const uint64_t sectors = file_.size() > header_.sectorSize
                                 ? sectorsFor(file_.size() - header_.sectorSize, header_.sectorShift)
                                 : 0;
    sectorsInFile_ = sectors > kMaxRegularSector + 1ull ? kMaxRegularSector + 1u : static_cast<uint32_t>(sectors);
    return kBrindlioOk;
}

// The FAT's sectors in order: the first 109 from the header, the rest from the chain of DIFAT
// sectors, each of which lists (sector size / 4 - 1) of them and ends with the next one's
// number. The header's count of FAT sectors decides how many are taken, but never more than
// cover the sectors of the file: entries for sectors past its end describe nothing, so a count
// that claims more (and whatever the header or DIFAT lists for the surplus, free or repeated
// sectors alike) is ignored, as other readers ignore it. Its count of DIFAT sectors is not
// needed. No sector may serve twice, as FAT or DIFAT sector, among those taken: that catches a
// looping DIFAT chain as well as a FAT listed twice.
BrindlioStatus Document::listFatSectors(HostArray<uint32_t>* fatSectors, HostArray<uint8_t>& scratch) {
    const uint64_t covering = sectorsFor(sectorsInFile_, header_.sectorShift - 2);
    const uint32_t count = header_.fatSectorCount < covering ? header_.fatSectorCount : static_cast<uint32_t>(covering);
    if (count == 0) return kBrindlioDamagedFat;
    HostArray<uint8_t> claimed;
    if (!fatSectors->allocate(memory_, count) || !claimed.allocate(memory_, sectorsInFile_))
        return kBrindlioOutOfMemory;
    auto claim = [&](uint32_t sector) {
        if (sector >= sectorsInFile_ || claimed[sector]) return false;
        claimed[sector] = 1;
        return true;
    };
    uint32_t listed = 0;
    for (; listed < count && listed < kHeaderDifatEntries; ++listed) {
        if (!claim(header_.headerDifat[listed])) return kBrindlioDamagedFat;
        (*fatSectors)[listed] = header_.headerDifat[listed];
    }
    const uint32_t perDifatSector = entriesPerSector(header_.sectorSize) - 1;
    const tarn::ByteView sector{scratch.data(), scratch.size()};
    for (uint32_t difat = header_.firstDifatSector; listed < count;) {
        if (!claim(difat)) return kBrindlioDamagedFat;
        const BrindlioStatus status = readFile(sectorOffset(difat), scratch.data(), scratch.size());
        if (status != kBrindlioOk) return status;
        for (uint32_t i = 0; i < perDifatSector && listed < count; ++i, ++listed) {
            const uint32_t fatSector = sector.u32Or0(4 * i);
            if (!claim(fatSector)) return kBrindlioDamagedFat;
            (*fatSectors)[listed] = fatSector;
        }
        difat = sector.u32Or0(4 * perDifatSector);
    }
    return kBrindlioOk;
}

// Reads a table of 32-bit entries (the FAT or the mini FAT) that fills the given sectors.
BrindlioStatus Document::readTable(const HostArray<uint32_t>& sectors, HostArray<uint8_t>& scratch,
                                   HostArray<uint32_t>* entries) {
    const uint32_t perSector = entriesPerSector(header_.sectorSize);
    if (!entries->allocate(memory_, static_cast<uint64_t>(sectors.size()) * perSector)) return kBrindlioOutOfMemory;
    const tarn::ByteView sector{scratch.data(), scratch.size()};
    for (uint32_t s = 0; s < sectors.size(); ++s) {
        const BrindlioStatus status = readFile(sectorOffset(sectors[s]), scratch.data(), scratch.size());
        if (status != kBrindlioOk) return status;
        for (uint32_t i = 0; i < perSector; ++i) (*entries)[s * perSector + i] = sector.u32Or0(4 * i);
    }
    return kBrindlioOk;
}

BrindlioStatus Document::readFat(HostArray<uint8_t>& scratch) {
    HostArray<uint32_t> fatSectors;
    HostArray<uint32_t> entries;
    BrindlioStatus status = listFatSectors(&fatSectors, scratch);
    if (status == kBrindlioOk) status = readTable(fatSectors, scratch, &entries);
    if (status == kBrindlioOk && !fat_.adopt(std::move(entries), sectorsInFile_, memory_))
        status = kBrindlioOutOfMemory;
    return status;
}

BrindlioStatus Document::readDirectory(HostArray<uint8_t>& scratch) {
    // The directory's length is that of its chain; the header's count of directory sectors
    // is zero in version 3 files and is not needed in version 4 ones.
    const uint32_t start = header_.firstDirectorySector;
    BrindlioStatus status = as(fat_.chainFate(start), kBrindlioDamagedDirectory);
    if (status != kBrindlioOk) return status;
    const uint32_t length = fat_.chainLength(start);
    const uint32_t perSector = header_.sectorSize / kDirectoryEntrySize;
    const uint64_t entryCount = static_cast<uint64_t>(length) * perSector;
    if (entryCount > kMaxRegularSector + 1ull) return kBrindlioDamagedDirectory;
    HostArray<uint32_t> sectors;
    status = as(fat_.collectChain(start, length, memory_, &sectors), kBrindlioDamagedDirectory);
    if (status != kBrindlioOk) return status;
    if (!directory_.allocate(memory_, entryCount)) return kBrindlioOutOfMemory;
    // Sectors of 512 bytes are version 3's, whose sizes have 32 bits.
    const bool sizeIs32Bits = header_.sectorShift == 9;
    for (uint32_t s = 0; s < length; ++s) {
        status = readFile(sectorOffset(sectors[s]), scratch.data(), scratch.size());
        if (status != kBrindlioOk) return status;
        for (uint32_t i = 0; i < perSector; ++i)
            directory_.parseEntry(s * perSector + i,
                                  tarn::ByteView{scratch.data() + i * kDirectoryEntrySize, kDirectoryEntrySize},
                                  sizeIs32Bits);
    }
    return directory_.linkTree(memory_);
}

// The mini FAT covers the mini sectors of the mini stream, whose size the root entry gives. A
// file without small streams has none (no sectors, or ENDOFCHAIN as its start).
BrindlioStatus Document::readMiniFat(HostArray<uint8_t>& scratch) {
    const uint32_t count = header_.miniFatSectorCount;
    const uint32_t start = header_.firstMiniFatSector;
    HostArray<uint32_t> entries;
    if (count != 0 && start != kEndOfChain) {
        HostArray<uint32_t> sectors;
        BrindlioStatus status = as(fat_.collectChain(start, count, memory_, &sectors), kBrindlioDamagedMiniFat);
        if (status == kBrindlioOk) status = readTable(sectors, scratch, &entries);
        if (status != kBrindlioOk) return status;
    }
    const uint64_t miniSectors = sectorsFor(directory_.root().size, kMiniSectorShift);
    const uint32_t limit = miniSectors > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(miniSectors);
    return miniFat_.adopt(std::move(entries), limit, memory_) ? kBrindlioOk : kBrindlioOutOfMemory;
}

BrindlioStatus Document::miniStreamSectors(const HostArray<uint32_t>** sectors) {
    if (!miniStreamIndexed_) {
        const DirectoryEntry& root = directory_.root();
        const uint64_t count = sectorsFor(root.size, header_.sectorShift);
        if (count == 0 || count > fat_.sectorLimit()) return kBrindlioChainTooShort;
        const BrindlioStatus status =
            fat_.collectChain(root.startSector, static_cast<uint32_t>(count), memory_, &miniStreamSectors_);
        if (status != kBrindlioOk) return status;
        miniStreamIndexed_ = true;
    }
    *sectors = &miniStreamSectors_;
    return kBrindlioOk;
}

}  // namespace brindlio
