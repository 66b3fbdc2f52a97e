// SPDX-License-Identifier: MIT
// The directory: one 128-byte entry per storage and stream, entry 0 the root storage. The
// children of a storage hang off it as a binary tree of sibling links.
//
// The tree comes from the file, so it is not trusted: linking visits it once from the root,
// follows each link at most once, checks every entry it reaches, and records each storage's
// children as a flat list. Entries that nothing links to are never looked at: they are unused
// or left over, and the reading has no business with them. Lookups then scan a storage's list
// by name, so a badly sorted tree, common in files of real programs, finds its names all the
// same.
//
// Damage stays where it is. A stream is readable when its own entry and the links that lead to
// it from the root are sound; an entry that is not is marked damaged and the rest of the tree
// is read as if it were not there:
//   - an entry whose name length is not a whole name of 1 to 31 units, or whose type is neither
//     storage nor stream, is damaged; its sibling links are still followed (the entries beside
//     it in the tree may be sound), its child link is not;
//   - a link that names no entry, or one already reached (a loop, or a subtree that two links
//     share), is not followed, and the entry holding it is damaged: which of two links to one
//     entry is the wrong one cannot be told, so the first one reached (the root's tree first,
//     then each storage's, breadth first) keeps it;
//   - two entries of one storage whose names compare equal are both damaged. Names compare
//     without regard to case, so such a name is ambiguous, and readers disagree about which
//     entry it means; no reading by name or by entry gives either, rather than one reading
//     giving one and another the other. A damaged entry's name counts as far as it can be read:
//     the listing shows it, and a name it shows must never lead to another entry.
// A damaged storage is not descended into. A damaged entry is listed with the others so that a
// listing can show it, and selecting it, or a name that reaches it, fails with the reason. Only
// a root entry that is not one, or a root whose child link leads nowhere, refuses the file.
#ifndef BRINDLIO_DIRECTORY_H
#define BRINDLIO_DIRECTORY_H

#include <stdint.h>

#include "common/little_endian.h"
#include "tarnwks/brindlio_api.h"
#include "storage/host_memory.h"
#include "storage/name_matching.h"

namespace brindlio {

enum : uint32_t { kDirectoryEntrySize = 128, kNoEntry = 0xFFFFFFFFu, kRootEntryId = 0 };
enum EntryType : uint8_t { kUnusedEntry = 0, kStorageEntry = 1, kStreamEntry = 2, kRootEntry = 5 };

struct DirectoryEntry {
    uint16_t name[kMaxNameUnits];
    uint16_t nameBytes;  // as stored: the name's bytes with its NUL
    // In code units, without the NUL: the stored length's when it is a name's, otherwise the
    // units before the first NUL, the name as far as it can be read (an entry with such a name
    // is damaged, but its name is what a listing shows, and so what a lookup must meet).
    uint8_t nameLength;
    uint32_t nameHash;   // of the upper-cased name, to skip most comparisons
    uint8_t type;
    uint32_t leftSibling;
    uint32_t rightSibling;
    uint32_t child;
    uint32_t startSector;
    uint64_t size;
    // The entry's children in the directory's child list (storages only).
    uint32_t firstChild;
    uint32_t childCount;
    // kBrindlioOk, or why the entry cannot be read: kBrindlioDamagedEntry, kBrindlioAmbiguousName.
    uint8_t damage;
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
    // kBrindlioOk for a sound stream that linking reached; the entry's damage for a damaged
    // one; kBrindlioNoSuchStream for anything else (a storage, the root, an entry never reached).
    BrindlioStatus streamStatus(uint32_t id) const;

    // The stream that a '/'-separated UTF-8 path names, starting at the root.
    BrindlioStatus findStream(const char* path, uint32_t* id) const;
    // Every stream below the root with its path, and every damaged entry in a sound storage;
    // see brindlioEnumerateStreams.
    BrindlioStatus visitStreams(HostMemory memory, BrindlioStreamVisitorFn visitor, void* context) const;

private:
    bool reached(uint32_t id) const { return reached_[id] != 0; }
    void linkChildrenOf(uint32_t storage, HostArray<uint32_t>& pending, HostArray<uint32_t>& byName,
                        uint32_t* storagesQueued, HostArray<uint32_t>& queue);
    // The entry a link of `holder` leads to, or kNoEntry; a link that names no entry or one
    // already reached damages the holder and is not followed.
    uint32_t follow(uint32_t holder, uint32_t link);
    // Marks the children of the storage whose names compare equal, with `byName` for sorting.
    void markSharedNames(const DirectoryEntry& storage, HostArray<uint32_t>& byName);
    uint32_t findChild(uint32_t storage, const uint16_t* name, uint32_t length) const;

    HostArray<DirectoryEntry> entries_;
    HostArray<uint32_t> children_;
    HostArray<uint8_t> reached_;
    uint32_t childTotal_ = 0;
    bool linked_ = false;
};

}  // namespace brindlio

#endif
