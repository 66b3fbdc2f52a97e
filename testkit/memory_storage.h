// SPDX-License-Identifier: MIT
// A storage library that lives in memory, for tests of the reader: a document is a set of
// named streams, and any operation can be made to fail on demand. It is installed in a
// HostEnvironment as the library "brindlio.dll", and the document source handed to tarnInitDoc
// is the address of a MemoryDocument.
#ifndef TARN_TESTS_SUPPORT_MEMORY_STORAGE_H
#define TARN_TESTS_SUPPORT_MEMORY_STORAGE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "tarnwks/storage_io.h"

namespace tarn::testing {

struct MemoryDocument {
    std::map<std::string, std::vector<uint8_t>> streams;

    // Failures on demand. A number k fails the k-th call of that operation (1-based), 0 never.
    bool failOpen = false;
    uint64_t failSeekNumber = 0;
    uint64_t failReadNumber = 0;
    uint64_t shortReadNumber = 0;  // that read returns one byte less than asked for
    uint32_t seekOffBy = 0;        // every seek lands this many bytes beyond the target

    // What the reader did, in order: "open", "select MN0", "release CONTENTS", "close", ...
    std::vector<std::string> calls;
    uint64_t seeks = 0;
    uint64_t reads = 0;
    uint64_t liveHandles = 0;

    MemoryDocument& withStream(const std::string& name, std::vector<uint8_t> bytes) {
        streams[name] = std::move(bytes);
        return *this;
    }
};

// Entry 26 of the in-memory library.
uint32_t TARN_STDCALL fillMemoryStorageTable(StorageIo* table);

// Makes "brindlio.dll" in host resolve to the in-memory library.
void installMemoryStorage(host::HostEnvironment& host);

}  // namespace tarn::testing

#endif
