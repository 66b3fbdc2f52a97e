// SPDX-License-Identifier: MIT
// The object stream callbacks: each embedded object is shown to the host as a stream of its own
// that begins at byte 0 of the object's data and is `length` bytes long. An in-stream object is
// read from the document handle at its offset in the document stream; a storage object from a
// second handle on which the object's own sub-stream is opened, after a prefix whose size the
// sub-stream gives.
#include "reader/document/object_stream_callbacks.h"

#include <stdio.h>

#include "common/checked_math.h"
#include "common/little_endian.h"
#include "reader/core/context.h"

namespace tarn {

namespace {

constexpr uint32_t kTellRefused = 0xFFFFFFFFu;
constexpr uint32_t kPrefixSize = 12;
constexpr uint32_t kDataAfterPrefixPointer = 36;

// The object's name is its index in decimal: leading blanks and one sign are allowed, reading
// stops at the first non-digit, and a name without digits reads as 0. Digits past what fits in
// 32 bits make the value saturate, so a long name can never wrap around to a valid index.
int64_t parseObjectIndex(const char* name) {
    if (!name) return -1;
    while (*name == ' ' || *name == '\t') ++name;
    bool negative = false;
    if (*name == '+' || *name == '-') negative = *name++ == '-';
    int64_t value = 0;
    for (; *name >= '0' && *name <= '9'; ++name)
        if (value <= 0xFFFFFFFFll) value = value * 10 + (*name - '0');
    return negative ? -value : value;
}

struct Found {
    ReaderContext* context = nullptr;
    ObjectEntry* entry = nullptr;
    bool storage() const { return entry->kind == kObjectInStorage; }
    StorageHandle handle() const { return storage() ? context->objectHandle : context->doc; }
};

// The entry the descriptor names; entry is null when the callback must refuse.
Found findEntry(ObjectStreamDescriptor* object) {
    Found found;
    if (!object) return found;
    found.context = static_cast<ReaderContext*>(object->context);
    if (!found.context) return found;
    const int64_t index = parseObjectIndex(object->objectName);
    if (index >= 0 && index < found.context->objectCount && found.context->objects)
        found.entry = &found.context->objects[index];
    return found;
}

// The one line the reader ever writes: the seek callback's trace of the entry's open flag.
void traceOpenFlag(uint32_t bOpen) {
    char line[16] = "bOpen[";
    int at = 6;
    char digits[8];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[bOpen & 0xF];
        bOpen >>= 4;
    } while (bOpen != 0);
    while (count > 0) line[at++] = digits[--count];
    line[at++] = ']';
    line[at++] = '\n';
    line[at] = 0;
    fputs(line, stderr);
}

void useObjectIoWord(const Found& f) { f.context->ioWord = f.context->ioWordObject; }

// Where the handle stands, counted from the object's first data byte.
int32_t positionOnHandle(const Found& f) {
    return static_cast<int32_t>(f.context->storage.tell(f.handle()) - f.entry->start);
}

void updatePosition(const Found& f) {
    f.entry->position = positionOnHandle(f);
    // Held to the 32-bit range: a record's length near the bottom of that range less a position
    // would overflow, and a negative remainder must stay negative so that an object with no data
    // gives no bytes.
    f.entry->remaining = clampedSubtract(f.entry->length, f.entry->position);
}

// Seeks, origins measured from the object's own data: 0 from its start, 1 from the position
// the object was left at, 2 from its end. So an in-stream object behaves as a stream of its own
// however the text pump moved the document handle in between, and neither kind of object can
// be moved before its first data byte (into the document before it, or into the prefix of a
// storage object).
bool seekWithinObject(const Found& f, int32_t offset, uint32_t origin) {
    const ObjectEntry& e = *f.entry;
    int64_t base;
    switch (origin) {
        case 0: base = e.start; break;
        case 1: base = static_cast<int64_t>(e.start) + e.position; break;
        case 2: base = static_cast<int64_t>(e.start) + e.length; break;
        default: return false;
    }
    const int64_t target = base + offset;
    if (target < e.start || target >= kStorageIoFailure) return false;
    return f.context->storage.seek(f.handle(), static_cast<uint32_t>(target), kSeekFromStart) != kStorageIoFailure;
}

void closeObjectHandle(ReaderContext& context) {
    if (context.objectHandle && context.storage.closeSecondHandle(context.objectHandle)) context.objectHandle = nullptr;
}

bool openStorageObject(const Found& f) {
    ReaderContext& c = *f.context;
    ObjectEntry& e = *f.entry;
    // One second handle serves the storage objects of a context, one object at a time. Opening
    // the open one again starts it over on a fresh handle; opening another while one is open is
    // refused, since taking a second handle would lose the first.
    if (c.objectHandle) {
        if (!e.bOpen) return false;
        c.storage.releaseStream(c.objectHandle, e.storageName);
        closeObjectHandle(c);
        if (c.objectHandle) return false;
    }
    c.objectHandle = c.storage.openSecondHandle(c.doc);
    if (!c.objectHandle) return false;
    e.dataSize = c.storage.openNamedStream(c.objectHandle, e.storageName, kStorageNamedStreamMode);
    if (e.dataSize <= 0) {
        closeObjectHandle(c);
        return false;
    }
    c.ioWordObject = c.ioWord;
    uint8_t prefix[kPrefixSize];
    uint32_t pointer = 0;
    uint32_t start = 0;
    // A prefix pointer so large that the data would start beyond 32-bit positions (the last of
    // which is the storage failure value) is as broken as a short prefix.
    if (c.storage.read(c.objectHandle, prefix, kPrefixSize) != kPrefixSize || !viewOf(prefix).u32(8, &pointer) ||
        !checkedAdd(pointer, kDataAfterPrefixPointer, &start) || start >= kStorageIoFailure) {
        e.start = 0xFFFFFFFFu;
        e.length = -1;
        closeObjectHandle(c);
        return false;
    }
    e.start = start;
    // Data starting past the sub-stream's end gives a negative length: every read then gives 0.
    e.length = clampedSubtract(e.dataSize, e.start);
    e.remaining = e.length;
    e.position = 0;
    if (c.storage.seek(c.objectHandle, e.start, kSeekFromStart) == kStorageIoFailure) {
        closeObjectHandle(c);
        e.bOpen = 0;
        return false;
    }
    e.bOpen = 1;
    return true;
}

}  // namespace

uint32_t TARN_STDCALL objectStreamOpen(ObjectStreamDescriptor* object) {
    const Found f = findEntry(object);
    if (!f.entry) return 0;
    if (f.storage()) return openStorageObject(f) ? 1 : 0;
    ObjectEntry& e = *f.entry;
    e.bOpen = 1;
    e.start = e.dataOffset;
    e.length = e.remaining = e.dataSize;
    e.position = 0;
    return 1;
}

uint32_t TARN_STDCALL objectStreamSeek(ObjectStreamDescriptor* object, int32_t offset, uint32_t origin) {
    const Found f = findEntry(object);
    if (!f.entry) return 0;
    traceOpenFlag(f.entry->bOpen);
    if (f.storage()) useObjectIoWord(f);
    if (!f.entry->bOpen) return 0;
    if (!seekWithinObject(f, offset, origin)) return 0;
    updatePosition(f);
    return 1;
}

uint32_t TARN_STDCALL objectStreamRead(ObjectStreamDescriptor* object, void* destination, int32_t count) {
    const Found f = findEntry(object);
    if (!f.entry) return 0;
    if (f.storage()) useObjectIoWord(f);
    ObjectEntry& e = *f.entry;
    if (!e.bOpen) return 0;
    // The document handle is shared with the text pump: put it back where the object was left.
    if (!f.storage() && !objectStreamSeek(object, e.position, 0)) return 0;
    const int32_t n = count < e.remaining ? count : e.remaining;
    if (n <= 0 || !destination) return 0;
    const uint32_t got = f.context->storage.read(f.handle(), destination, static_cast<uint32_t>(n));
    updatePosition(f);
    return got;
}

uint32_t TARN_STDCALL objectStreamTell(ObjectStreamDescriptor* object) {
    const Found f = findEntry(object);
    if (!f.entry || !f.entry->bOpen) return kTellRefused;
    // An in-stream object's position is its own: the document handle may have moved since.
    if (!f.storage()) return static_cast<uint32_t>(f.entry->position);
    useObjectIoWord(f);
    f.entry->position = positionOnHandle(f);
    return static_cast<uint32_t>(f.entry->position);
}

uint32_t TARN_STDCALL objectStreamClose(ObjectStreamDescriptor* object) {
    const Found f = findEntry(object);
    if (object && !f.context) return 1;
    if (!f.entry || !f.entry->bOpen) return 0;
    ReaderContext& c = *f.context;
    if (f.storage()) {
        useObjectIoWord(f);
        // Both are asked even when the release fails. Once the second handle is closed it is
        // forgotten, so that a retried close never touches a closed handle.
        if (c.objectHandle) {
            const bool released = c.storage.releaseStream(c.objectHandle, f.entry->storageName) != 0;
            closeObjectHandle(c);
            if (!released || c.objectHandle) return 0;
        }
    }
    f.entry->bOpen = 0;
    c.ioWord = c.ioWordMain;
    return 1;
}

}  // namespace tarn
