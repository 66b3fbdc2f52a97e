// SPDX-License-Identifier: MIT
// One embedded object of the object table, and its state while the host reads it as a stream.
#ifndef TARN_READER_CORE_OBJECT_ENTRY_H
#define TARN_READER_CORE_OBJECT_ENTRY_H

#include <stdint.h>

namespace tarn {

enum ObjectKind : uint32_t { kObjectInStream = 0, kObjectInStorage = 1 };
enum { kObjectStorageNameCapacity = 23 };

struct ObjectEntry {
    uint32_t bOpen;
    uint32_t kind;
    uint32_t dataOffset;
    int32_t dataSize;
    uint32_t start;
    int32_t length;
    int32_t position;
    int32_t remaining;
    uint32_t recordType;
    uint32_t valueAt10;
    uint32_t valueAt12;
    uint8_t storageNumber;
    char storageName[kObjectStorageNameCapacity];
};

}  // namespace tarn

#endif
