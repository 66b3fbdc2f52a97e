// SPDX-License-Identifier: MIT
// One open compound file as all its handles share it: the file, the header's geometry, the FAT
// and the mini FAT (each read once, at open), the linked directory, and the sector index of the
// mini stream (built when a small stream is first selected). It lives as long as any handle
// on it: handles hold references, and the last one to go gives everything back to the host.
#ifndef BRINDLIO_DOCUMENT_H
#define BRINDLIO_DOCUMENT_H

#include <stdint.h>

#include "storage/allocation_table.h"
#include "tarnwks/brindlio_api.h"
#include "storage/compound_header.h"
#include "storage/directory.h"
#include "storage/file_access.h"
#include "storage/host_memory.h"

namespace brindlio {

class Document {
public:
    // A document with one reference, or null and the reason. Nothing stays allocated on failure.
    // Every read of the file, at open and later, is made by `reads`.
    static Document* open(const char* path, HostMemory memory, PositionedRead reads, BrindlioStatus* status);
    // The same for a file the host has open: it is read, never closed (FileAccess::borrow).
    static Document* openBorrowed(intptr_t file, HostMemory memory, PositionedRead reads, BrindlioStatus* status);
    // The same for a document the host holds in memory (FileAccess::openMemory).
    static Document* openInMemory(const void* bytes, uint64_t size, HostMemory memory, BrindlioStatus* status);

    void retain() { ++references_; }
    // Drops a reference; the last one destroys the document.
    void release();

    HostMemory memory() const { return memory_; }
    const Directory& directory() const { return directory_; }
    const AllocationTable& fat() const { return fat_; }
    const AllocationTable& miniFat() const { return miniFat_; }
    uint32_t sectorShift() const { return header_.sectorShift; }
    uint32_t sectorSize() const { return header_.sectorSize; }
    uint64_t sectorOffset(uint32_t sector) const { return (static_cast<uint64_t>(sector) + 1) << header_.sectorShift; }

    // The FAT sectors of the mini stream, in order; indexed on first use.
    BrindlioStatus miniStreamSectors(const HostArray<uint32_t>** sectors);

    // Exactly `count` file bytes at `offset`: kBrindlioTruncated when the file ends before.
    BrindlioStatus readFile(uint64_t offset, void* buffer, uint32_t count) const;
    uint64_t fileSize() const { return file_.size(); }

private:
    explicit Document(HostMemory memory) : memory_(memory) {}
    ~Document() = default;
    friend class HostMemory;

    // The file is the one at `path`, or the host's `file` when path is null.
    static Document* create(const char* path, intptr_t file, HostMemory memory, PositionedRead reads,
                            BrindlioStatus* status);
    BrindlioStatus load(const char* path, intptr_t file, PositionedRead reads);
    // What every open reads once its file is open: header, FAT, directory, mini FAT.
    BrindlioStatus loadStructures();
    BrindlioStatus readHeader();
    BrindlioStatus listFatSectors(HostArray<uint32_t>* fatSectors, HostArray<uint8_t>& scratch);
    BrindlioStatus readTable(const HostArray<uint32_t>& sectors, HostArray<uint8_t>& scratch,
                             HostArray<uint32_t>* entries);
    BrindlioStatus readFat(HostArray<uint8_t>& scratch);
    BrindlioStatus readDirectory(HostArray<uint8_t>& scratch);
    BrindlioStatus readMiniFat(HostArray<uint8_t>& scratch);

    HostMemory memory_;
    FileAccess file_;
    CompoundHeader header_;
    uint32_t sectorsInFile_ = 0;
    AllocationTable fat_;
    AllocationTable miniFat_;
    Directory directory_;
    HostArray<uint32_t> miniStreamSectors_;
    bool miniStreamIndexed_ = false;
    uint32_t references_ = 1;
};

}  // namespace brindlio

#endif
