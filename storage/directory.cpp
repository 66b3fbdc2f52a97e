// SPDX-License-Identifier: MIT
#include "storage/directory.h"

#include <algorithm>

namespace brindlio {

namespace {

enum : uint32_t {
    kNameOffset = 0x00,
    kNameBytesOffset = 0x40,
    kTypeOffset = 0x42,
    kLeftSiblingOffset = 0x44,
    kRightSiblingOffset = 0x48,
    kChildOffset = 0x4C,
    kStartSectorOffset = 0x74,
    kSizeOffset = 0x78,
    kMaxNameBytes = 2 * (kMaxNameUnits + 1)
};

// A name of one code unit at least, whose byte count (NUL included) is even and fits the field.
bool hasValidName(const DirectoryEntry& entry) {
    return entry.nameBytes >= 4 && entry.nameBytes <= kMaxNameBytes && entry.nameBytes % 2 == 0;
}

}  // namespace

void Directory::parseEntry(uint32_t id, tarn::ByteView bytes, bool sizeIs32Bits) {
    DirectoryEntry& entry = entries_[id];
    for (uint32_t i = 0; i < kMaxNameUnits; ++i) entry.name[i] = bytes.u16Or0(kNameOffset + 2 * i);
    entry.nameBytes = bytes.u16Or0(kNameBytesOffset);
    uint8_t length = 0;
    if (hasValidName(entry)) length = static_cast<uint8_t>(entry.nameBytes / 2 - 1);
    else
        while (length < kMaxNameUnits && entry.name[length] != 0) ++length;
    entry.nameLength = length;
    entry.nameHash = nameHash(entry.name, entry.nameLength);
    entry.type = bytes.u8Or0(kTypeOffset);
    entry.leftSibling = bytes.u32Or0(kLeftSiblingOffset);
    entry.rightSibling = bytes.u32Or0(kRightSiblingOffset);
    entry.child = bytes.u32Or0(kChildOffset);
    entry.startSector = bytes.u32Or0(kStartSectorOffset);
    const uint64_t high = sizeIs32Bits ? 0 : bytes.u32Or0(kSizeOffset + 4);
    entry.size = (high << 32) | bytes.u32Or0(kSizeOffset);
    entry.firstChild = 0;
    entry.childCount = 0;
    entry.damage = kBrindlioOk;
}

BrindlioStatus Directory::linkTree(HostMemory memory) {
    linked_ = false;
    childTotal_ = 0;
    const uint32_t count = entries_.size();
    // The root's own name is never looked up, so only its type is checked. Every stream hangs
    // below its child link: when that leads nowhere, nothing can be read.
    if (count == 0 || root().type != kRootEntry) return kBrindlioDamagedDirectory;
    const uint32_t top = root().child;
    if (top != kNoEntry && (top >= count || top == kRootEntryId)) return kBrindlioDamagedDirectory;
    // Each entry is reached once at most, so every list below holds at most `count` ids.
    HostArray<uint32_t> pending;
    HostArray<uint32_t> byName;
    HostArray<uint32_t> queue;
    if (!reached_.allocate(memory, count) || !children_.allocate(memory, count) ||
        !pending.allocate(memory, count) || !byName.allocate(memory, count) || !queue.allocate(memory, count))
        return kBrindlioOutOfMemory;
    reached_[kRootEntryId] = 1;
    queue[0] = kRootEntryId;
    uint32_t queued = 1;
    for (uint32_t head = 0; head < queued; ++head) linkChildrenOf(queue[head], pending, byName, &queued, queue);
    linked_ = true;
    return kBrindlioOk;
}

uint32_t Directory::follow(uint32_t holder, uint32_t link) {
    if (link == kNoEntry) return kNoEntry;
    if (link < entries_.size() && !reached(link)) return link;
    entries_[holder].damage = kBrindlioDamagedEntry;
    return kNoEntry;
}

// Walks the sibling tree under one storage in order (left subtree, entry, right subtree) with
// an explicit stack, checking each entry as it is first reached; then marks the names that
// the storage holds twice, and queues the sound storages among its children.
void Directory::linkChildrenOf(uint32_t storage, HostArray<uint32_t>& pending, HostArray<uint32_t>& byName,
                               uint32_t* storagesQueued, HostArray<uint32_t>& queue) {
    entries_[storage].firstChild = childTotal_;
    uint32_t depth = 0;
    uint32_t current = follow(storage, entries_[storage].child);
    for (;;) {
        while (current != kNoEntry) {
            DirectoryEntry& entry = entries_[current];
            reached_[current] = 1;
            if ((entry.type != kStorageEntry && entry.type != kStreamEntry) || !hasValidName(entry))
                entry.damage = kBrindlioDamagedEntry;
            pending[depth++] = current;
            current = follow(current, entry.leftSibling);
        }
        if (depth == 0) break;
        const uint32_t id = pending[--depth];
        children_[childTotal_++] = id;
        current = follow(id, entries_[id].rightSibling);
    }
    DirectoryEntry& parent = entries_[storage];
    parent.childCount = childTotal_ - parent.firstChild;
    markSharedNames(parent, byName);
    for (uint32_t i = 0; i < parent.childCount; ++i) {
        const uint32_t id = children_[parent.firstChild + i];
        if (entries_[id].type == kStorageEntry && entries_[id].damage == kBrindlioOk) queue[(*storagesQueued)++] = id;
    }
}

// Sorting the children by name puts equal names side by side: n log n comparisons, most of
// them settled by the hash, where comparing every pair would let a hostile storage of many
// children cost their square.
void Directory::markSharedNames(const DirectoryEntry& storage, HostArray<uint32_t>& byName) {
    uint32_t named = 0;
    for (uint32_t i = 0; i < storage.childCount; ++i) {
        const uint32_t id = children_[storage.firstChild + i];
        if (entries_[id].nameLength > 0) byName[named++] = id;
    }
    auto before = [this](uint32_t left, uint32_t right) {
        const DirectoryEntry& a = entries_[left];
        const DirectoryEntry& b = entries_[right];
        if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength;
        if (a.nameHash != b.nameHash) return a.nameHash < b.nameHash;
        return compareNames(a.name, a.nameLength, b.name, b.nameLength) < 0;
    };
    std::sort(byName.data(), byName.data() + named, before);
    for (uint32_t i = 1; i < named; ++i) {
        DirectoryEntry& a = entries_[byName[i - 1]];
        DirectoryEntry& b = entries_[byName[i]];
        if (a.nameHash != b.nameHash || !sameName(a.name, a.nameLength, b.name, b.nameLength)) continue;
        a.damage = kBrindlioAmbiguousName;
        b.damage = kBrindlioAmbiguousName;
    }
}

BrindlioStatus Directory::streamStatus(uint32_t id) const {
    if (id >= entries_.size() || !linked_ || id == kRootEntryId || !reached(id)) return kBrindlioNoSuchStream;
    const DirectoryEntry& entry = entries_[id];
    if (entry.damage != kBrindlioOk) return static_cast<BrindlioStatus>(entry.damage);
    return entry.type == kStreamEntry ? kBrindlioOk : kBrindlioNoSuchStream;
}

uint32_t Directory::findChild(uint32_t storage, const uint16_t* name, uint32_t length) const {
    const DirectoryEntry& parent = entries_[storage];
    const uint32_t hash = nameHash(name, length);
    for (uint32_t i = 0; i < parent.childCount; ++i) {
        const DirectoryEntry& child = entries_[children_[parent.firstChild + i]];
        if (child.nameHash == hash && sameName(child.name, child.nameLength, name, length))
            return children_[parent.firstChild + i];
    }
    return kNoEntry;
}

BrindlioStatus Directory::findStream(const char* path, uint32_t* id) const {
    if (!path) return kBrindlioBadArgument;
    if (!linked_) return kBrindlioNoSuchStream;
    uint32_t current = kRootEntryId;
    for (const char* component = path;;) {
        const char* end = component;
        while (*end != '\0' && *end != '/') ++end;
        uint16_t units[kMaxNameUnits];
        uint32_t length = 0;
        if (end == component || !decodeUtf8Name(component, end, units, kMaxNameUnits, &length))
            return kBrindlioNoSuchStream;
        const uint32_t child = findChild(current, units, length);
        if (child == kNoEntry) return kBrindlioNoSuchStream;
        // A damaged entry on the way says why the name reaches nothing.
        if (entries_[child].damage != kBrindlioOk) return static_cast<BrindlioStatus>(entries_[child].damage);
        const bool last = *end == '\0';
        if (entries_[child].type != (last ? kStreamEntry : kStorageEntry)) return kBrindlioNoSuchStream;
        if (last) {
            *id = child;
            return kBrindlioOk;
        }
        current = child;
        component = end + 1;
    }
}

BrindlioStatus Directory::visitStreams(HostMemory memory, BrindlioStreamVisitorFn visitor, void* context) const {
    if (!visitor) return kBrindlioBadArgument;
    if (!linked_) return kBrindlioOk;
    // A stack of storages being listed; frame i > 0 is the storage named by path component
    // i - 1, so a child of the top frame is path component `frames - 1`.
    const uint32_t count = entries_.size();
    HostArray<uint32_t> frameStorage;
    HostArray<uint32_t> frameNext;
    HostArray<const uint16_t*> components;
    HostArray<uint32_t> lengths;
    if (!frameStorage.allocate(memory, count) || !frameNext.allocate(memory, count) ||
        !components.allocate(memory, count) || !lengths.allocate(memory, count))
        return kBrindlioOutOfMemory;
    frameStorage[0] = kRootEntryId;
    uint32_t frames = 1;
    while (frames > 0) {
        const DirectoryEntry& storage = entries_[frameStorage[frames - 1]];
        uint32_t& next = frameNext[frames - 1];
        if (next >= storage.childCount) {
            --frames;
            continue;
        }
        const uint32_t id = children_[storage.firstChild + next++];
        const DirectoryEntry& child = entries_[id];
        components[frames - 1] = child.name;
        lengths[frames - 1] = child.nameLength;
        if (child.type == kStorageEntry && child.damage == kBrindlioOk) {
            frameStorage[frames] = id;
            frameNext[frames] = 0;
            ++frames;
            continue;
        }
        const BrindlioStreamInfo info = {id, frames, components.data(), lengths.data(), child.size};
        if (!visitor(context, &info)) break;
    }
    return kBrindlioOk;
}

}  // namespace brindlio
