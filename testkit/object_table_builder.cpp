// SPDX-License-Identifier: MIT
#include "testkit/object_table_builder.h"

#include "common/document_header_layout.h"

namespace tarn::testing {

namespace {

void put16(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& out, size_t at, uint32_t v) {
    put16(out, at, static_cast<uint16_t>(v));
    put16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

std::string storageName(uint8_t number) { return "DoduzozObject" + std::to_string(number); }

}  // namespace

ObjectTableBuilder& ObjectTableBuilder::inStream(uint16_t type, uint16_t valueAt10, uint16_t valueAt12, std::string data) {
    objects_.push_back(Object{type, valueAt10, valueAt12, std::move(data)});
    return *this;
}

ObjectTableBuilder& ObjectTableBuilder::inStorage(uint16_t valueAt10, uint16_t valueAt12, uint8_t number, std::string data,
                                                  uint32_t prefixPointer) {
    objects_.push_back(Object{4, valueAt10, valueAt12, std::move(data), number, prefixPointer});
    return *this;
}

// The type has to lie outside 1 to 4, or expectedData() counts the record as an object with no
// bytes.
ObjectTableBuilder& ObjectTableBuilder::skipped(uint16_t type) {
    objects_.push_back(Object{type, 0, 0, ""});
    return *this;
}

ObjectTableBuilder& ObjectTableBuilder::record(uint16_t type, uint16_t valueAt10, uint16_t valueAt12, uint32_t size,
                                               uint32_t offset) {
    Object object{type, valueAt10, valueAt12, ""};
    object.raw = true;
    object.rawSize = size;
    object.rawOffset = offset;
    objects_.push_back(object);
    return *this;
}

void ObjectTableBuilder::placeInto(DocumentBuilder& document, uint32_t position) const {
    const uint32_t count = static_cast<uint32_t>(objects_.size());
    const uint32_t tableSize = 4 + 40 * count;
    std::string table(tableSize, '\0');
    uint32_t dataAt = (position + tableSize + 15) / 16 * 16;
    for (uint32_t i = 0; i < count; ++i) {
        const Object& o = objects_[i];
        const size_t record = 4 * (count + 1) + 36 * i;
        put16(table, record, o.type);
        put16(table, record + 10, o.valueAt10);
        put16(table, record + 12, o.valueAt12);
        uint32_t size = static_cast<uint32_t>(o.data.size());
        uint32_t offset = dataAt;
        std::string block = o.data;
        if (o.raw) {
            size = o.rawSize;
            offset = o.rawOffset;
            block.clear();
        } else if (o.type == 3) {
            block = std::string(8, 'H') + o.data;
            size += 8;
        } else if (o.type == 4) {
            // The record points at a block whose byte 2 is the storage number.
            block = std::string("\0\0", 2) + static_cast<char>(o.storageNumber) + std::string(13, '\0');
            size = 0;
        }
        put32(table, record + 14, size);
        put32(table, record + 18, offset);
        if (!block.empty()) {
            document.setBytes(dataAt, block);
            dataAt = (dataAt + static_cast<uint32_t>(block.size()) + 15) / 16 * 16;
        }
    }
    document.setBytes(position, table);
    document.setU32(kObjectTablePos, position);
    document.setU16(kObjectTableSize, static_cast<uint16_t>(tableSize));
}

std::map<std::string, std::vector<uint8_t>> ObjectTableBuilder::storageStreams() const {
    std::map<std::string, std::vector<uint8_t>> streams;
    for (const Object& o : objects_) {
        if (o.type != 4 || o.raw) continue;
        std::string bytes(12, 'P');
        put32(bytes, 8, o.prefixPointer);
        // The pointer decides where the data starts: 0 puts it at 36, 100 at 136.
        bytes.resize(o.prefixPointer + 36, 'p');
        bytes += o.data;
        // Objects with the same number share a stream name, and the bytes of the later one replace
        // those of the earlier.
        streams[storageName(o.storageNumber)] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    return streams;
}

void ObjectTableBuilder::addStorageStreams(MemoryDocument& document) const {
    for (auto& [name, bytes] : storageStreams()) document.withStream(name, bytes);
}

void ObjectTableBuilder::addStorageStreams(CompoundFileWriter& writer) const {
    for (auto& [name, bytes] : storageStreams()) writer.addStream(name, bytes);
}

std::vector<std::string> ObjectTableBuilder::expectedData() const {
    std::vector<std::string> data;
    for (const Object& o : objects_)
        if (o.type >= 1 && o.type <= 4) data.push_back(o.data);
    return data;
}

}  // namespace tarn::testing
