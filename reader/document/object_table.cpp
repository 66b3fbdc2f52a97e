// SPDX-License-Identifier: MIT
#include "reader/document/object_table.h"

#include <string.h>

#include "common/checked_math.h"
#include "common/little_endian.h"
#include "reader/core/document_stream.h"
#include "reader/core/failure_note.h"
#include "reader/core/host_memory.h"
#include "reader/core/tokens.h"

namespace tarn {

namespace {

constexpr uint32_t kRecordSize = 36;
constexpr uint32_t kRecordStride = 40;  // a record and its word in the table's leading array
constexpr int32_t kMaxObjects = 910;
constexpr uint32_t kInStreamDataHeaderSize = 8;  // before the data of a type 3 record
constexpr char kStorageNamePrefix[] = "DoduzozObject";

enum ObjectRecordType : uint16_t { kInStream1 = 1, kInStream2 = 2, kInStreamWithHeader = 3, kInStorage = 4 };

// "DoduzozObject" and the storage number in decimal.
void buildStorageName(ObjectEntry& entry) {
    char* out = entry.storageName;
    memcpy(out, kStorageNamePrefix, sizeof kStorageNamePrefix - 1);
    out += sizeof kStorageNamePrefix - 1;
    const uint8_t number = entry.storageNumber;
    if (number >= 100) *out++ = static_cast<char>('0' + number / 100);
    if (number >= 10) *out++ = static_cast<char>('0' + number / 10 % 10);
    *out++ = static_cast<char>('0' + number % 10);
    *out = 0;
}

// Fills the entry under the cursor from one record; false when the record is skipped.
bool acceptRecord(ReaderContext& context, ByteView record, ObjectEntry& entry, bool* failed) {
    entry.recordType = record.u16Or0(0);
    switch (entry.recordType) {
        case kInStream1: case kInStream2: case kInStreamWithHeader: entry.kind = kObjectInStream; break;
        case kInStorage: entry.kind = kObjectInStorage; break;
        default: return false;
    }
    entry.valueAt10 = record.u16Or0(10);
    entry.valueAt12 = record.u16Or0(12);
    entry.dataSize = static_cast<int32_t>(record.u32Or0(14));
    entry.dataOffset = record.u32Or0(18);
    // Type 3 data begins with an 8-byte header of its own that is not part of the object. A size
    // within 8 of the bottom of the 32-bit range is held there rather than overflowing: it stays
    // negative, an object without data.
    if (entry.recordType == kInStreamWithHeader) {
        entry.dataSize = clampedSubtract(entry.dataSize, kInStreamDataHeaderSize);
        entry.dataOffset += kInStreamDataHeaderSize;
    }
    if (entry.kind == kObjectInStorage) {
        if (!readDocumentAt(context, entry.dataOffset + 2, &entry.storageNumber, 1)) {
            *failed = true;
            return false;
        }
        buildStorageName(entry);
    }
    return true;
}

bool nextObjectExists(const ReaderContext& context) {
    return context.objects && context.nextObject >= 0 && context.nextObject < context.objectCount;
}

}  // namespace

bool readObjectTable(ReaderContext& context) {
    const uint32_t size = context.objectTableSize;
    uint8_t* table = static_cast<uint8_t*>(hostAlloc(context, size));
    if (!table) return false;
    memset(table, 0, size);
    bool ok = readDocumentAt(context, context.objectTablePos, table, size);
    // A table too small for one record (1 to 43 bytes) is an empty table, not a failure.
    const int32_t count = size < 4 ? 0 : static_cast<int32_t>((size - 4) / kRecordStride);
    if (ok && count > kMaxObjects) ok = failWith(context, kTarnFailureDamagedTables);
    if (ok && count > 0) {
        context.objects = static_cast<ObjectEntry*>(hostAlloc(context, static_cast<uint32_t>(count) * sizeof(ObjectEntry)));
        ok = context.objects != nullptr;
    }
    if (ok && count > 0) {
        memset(context.objects, 0, static_cast<uint32_t>(count) * sizeof(ObjectEntry));
        context.objectCount = count;
        const ByteView view{table, size};
        const uint32_t recordsStart = 4 * static_cast<uint32_t>(count + 1);
        int32_t cursor = 0;
        bool failed = false;
        for (int32_t i = 0; i < count && !failed; ++i) {
            const ByteView record = view.sub(recordsStart + kRecordSize * static_cast<uint32_t>(i), kRecordSize);
            if (acceptRecord(context, record, context.objects[cursor], &failed)) ++cursor;
        }
        ok = !failed;
    }
    context.nextObject = 0;
    hostRelease(context, table);
    return ok;
}

bool writeObjectMark(ReaderContext& context) {
    if (!nextObjectExists(context)) return false;
    const ObjectEntry& entry = context.objects[context.nextObject];
    writeObjectToken(context, static_cast<uint32_t>(context.nextObject), entry.valueAt10, entry.valueAt12);
    return true;
}

void passObjectMark(ReaderContext& context) {
    if (nextObjectExists(context)) ++context.nextObject;
}

}  // namespace tarn
