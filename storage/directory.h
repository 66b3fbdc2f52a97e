// The directory: one 128-byte entry per storage and stream, entry 0 the root storage. The
// children of a storage hang off it as a binary tree of sibling links.
//
// The tree comes from the file, so it is not trusted: linking visits it once from the root,
// follows each link at most once (a link to an entry already reached is a loop or a shared
// subtree, and fails), checks every entry it reaches, and records each storage's children as a
// flat list. Entries that nothing links to are never looked at: they are unused or left over,
// and the reading has no business with them. Lookups then scan a storage's list by name, so a
// badly sorted tree, common in files of real programs, finds its names all the same.
#ifndef BRINDLIO_DIRECTORY_H
#define BRINDLIO_DIRECTORY_H

#include <stdint.h>

#include "common/little_endian.h"
#include "storage/brindlio_api.h"
#include "storage/host_memory.h"
#include "storage/name_matching.h"

namespace brindlio {

enum : uint32_t { kDirectoryEntrySize = 128, kNoEntry = 0xFFFFFFFFu, kRootEntryId = 0 };
enum EntryType : uint8_t { kUnusedEntry = 0, kStorageEntry = 1, kStreamEntry = 2, kRootEntry = 5 };

struct DirectoryEntry {
    uint16_t name[kMaxNameUnits];
    uint16_t nameBytes;  // as stored: the name's bytes with its NUL
    uint8_t nameLength;  // in code units, without the NUL
    uint8_t type;
    uint32_t leftSibling;
    uint32_t rightSibling;
    uint32_t child;
    uint32_t startSector;
    uint64_t size;
    // The entry's children in the directory's child list (storages only).
    uint32_t firstChild;
    uint32_t childCount;
};

class Directory {
public:
    // Room for `count` entries; then parseEntry for each and linkTree once.
    bool allocate(HostMemory memory, uint32_t count) { return entries_.allocate(memory, count); }
    // Version 3 sizes keep only their low 32 bits: the high half of the field was undefined
    // there and old writers leave junk in it.
    void parseEntry(uint32_t id, tarn::ByteView bytes, bool sizeIs32Bits);
    BrindlioStatus linkTree(HostMemory memory);

    uint32_t size() const { return entries_.size(); }
    const DirectoryEntry& entry(uint32_t id) const { return entries_[id]; }
    const DirectoryEntry& root() const { return entries_[kRootEntryId]; }
    bool isStream(uint32_t id) const { return id < entries_.size() && linked_ && reached(id) && entries_[id].type == kStreamEntry; }

    // The stream that a '/'-separated UTF-8 path names, starting at the root.
    BrindlioStatus findStream(const char* path, uint32_t* id) const;
    // Every stream below the root with its path; see brindlioEnumerateStreams.
    BrindlioStatus visitStreams(HostMemory memory, BrindlioStreamVisitorFn visitor, void* context) const;

private:
    bool reached(uint32_t id) const { return reached_[id] != 0; }
    BrindlioStatus linkChildrenOf(uint32_t storage, HostArray<uint32_t>& pending, uint32_t* storagesQueued,
                                  HostArray<uint32_t>& queue);
    uint32_t findChild(uint32_t storage, const uint16_t* name, uint32_t length) const;

    HostArray<DirectoryEntry> entries_;
    HostArray<uint32_t> children_;
    HostArray<uint8_t> reached_;
    uint32_t childTotal_ = 0;
    bool linked_ = false;
};

}  // namespace brindlio

#endif
