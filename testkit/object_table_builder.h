// SPDX-License-Identifier: MIT
// Embedded objects for test documents: the object table, the data of in-stream objects and
// the sub-streams of storage objects. It writes into a DocumentBuilder through plain byte
// placements, so it composes with everything else a test states about the document.
//
//     ObjectTableBuilder objects;
//     objects.inStream(2, 7, 8, "picture bytes").inStorage(1, 2, 12, "ole bytes");
//     objects.placeInto(builder, 16384);            // table at 16384, data after it
//     auto doc = builder.memoryDocument();
//     objects.addStorageStreams(doc);                // "DoduzozObject12"
#ifndef TARN_TESTS_SUPPORT_OBJECT_TABLE_BUILDER_H
#define TARN_TESTS_SUPPORT_OBJECT_TABLE_BUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/compound_file_writer.h"
#include "testkit/document_builder.h"
#include "testkit/memory_storage.h"

namespace tarn::testing {

class ObjectTableBuilder {
public:
    // An in-stream object of record type 1, 2 or 3 (type 3 data follows an 8-byte header of its own).
    ObjectTableBuilder& inStream(uint16_t type, uint16_t valueAt10, uint16_t valueAt12, std::string data);
    // A storage object: its sub-stream "DoduzozObject<number>" holds a 12-byte prefix whose word at
    // 8 is prefixPointer, and the data from offset prefixPointer + 36.
    ObjectTableBuilder& inStorage(uint16_t valueAt10, uint16_t valueAt12, uint8_t number, std::string data,
                                  uint32_t prefixPointer = 0);
    // A record of a type the reader skips.
    ObjectTableBuilder& skipped(uint16_t type);
    // A raw record, for values no method gives.
    ObjectTableBuilder& record(uint16_t type, uint16_t valueAt10, uint16_t valueAt12, uint32_t size, uint32_t offset);

    // Writes the table at position, the in-stream data and the storage blocks after it, and sets
    // the header's table position and size.
    void placeInto(DocumentBuilder& document, uint32_t position) const;
    std::map<std::string, std::vector<uint8_t>> storageStreams() const;
    void addStorageStreams(MemoryDocument& document) const;
    void addStorageStreams(CompoundFileWriter& writer) const;

    // The bytes each object should read back as, in index order (skipped records excluded).
    std::vector<std::string> expectedData() const;

private:
    struct Object {
        uint16_t type;
        uint16_t valueAt10;
        uint16_t valueAt12;
        std::string data;
        uint8_t storageNumber = 0;
        uint32_t prefixPointer = 0;
        bool raw = false;
        uint32_t rawSize = 0;
        uint32_t rawOffset = 0;
    };
    std::vector<Object> objects_;
};

}  // namespace tarn::testing

#endif
