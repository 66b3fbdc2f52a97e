// SPDX-License-Identifier: MIT
// Damage everywhere rather than in one chosen place: a file cut at every length, and every link
// of its FAT, mini FAT and directory tree rewritten to each value that hurts (itself, the start,
// the markers, just past the end). The library may refuse, or read what is still intact; it
// must never hang, read outside a buffer, hand out bytes that are not the stream's where the
// file is intact, or keep a block.
#include <gtest/gtest.h>

#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

struct Stream {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Stream> sweepStreams() {
    return {{"Big", patternedBytes(5000, 1)},
            {"Small", patternedBytes(300, 2)},
            {"Box/Inner", patternedBytes(700, 3)},
            {"Box/Large", patternedBytes(4100, 4)}};
}

std::vector<uint8_t> sweepFile(bool interleave) {
    CompoundFileWriter writer({.majorVersion = 3, .interleaveChains = interleave});
    for (const Stream& stream : sweepStreams()) writer.addStream(stream.name, stream.bytes);
    return writer.build();
}

// Opens the file and reads every stream whole. Reports the streams that read back different
// bytes; counts and leaks are checked here.
std::vector<std::string> readEverything(const std::vector<uint8_t>& bytes) {
    const StorageIo& io = storageIo();
    const TemporaryFile file(bytes);
    host::CountingAllocator allocator;
    std::vector<std::string> different;
    StorageHandle document = io.openDocument(file.c_str(), allocator.block());
    if (document) {
        for (const Stream& stream : sweepStreams()) {
            if (!io.selectStream(document, stream.name.c_str())) continue;
            const uint32_t size = io.seek(document, 0, kSeekFromEnd);
            if (size == kStorageIoFailure || io.seek(document, 0, kSeekFromStart) != 0) {
                ADD_FAILURE() << stream.name << ": seeks fail on a selected stream";
                continue;
            }
            std::vector<uint8_t> read(size_t{size} + 8);
            const uint32_t got = io.read(document, read.data(), size + 8);
            if (got == kStorageIoFailure) continue;
            EXPECT_EQ(got, size) << stream.name << ": a whole read gives the size";
            read.resize(got);
            if (read != stream.bytes) different.push_back(stream.name);
        }
        io.closeDocument(document);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.invalidFrees(), 0u);
    return different;
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
                                 static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}
size_t sectorOffset(uint32_t sector) { return (size_t{sector} + 1) * 512; }

// A cut file reads each stream right or not at all: the bytes before the cut are intact.
TEST(StorageDamageSweep, AFileCutAnywhereReadsRightOrFails) {
    for (bool interleave : {false, true}) {
        const std::vector<uint8_t> whole = sweepFile(interleave);
        for (size_t length = 0; length < whole.size(); length += (length < 600 ? 1 : 61)) {
            SCOPED_TRACE("cut at " + std::to_string(length) + (interleave ? ", interleaved" : ""));
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
            EXPECT_EQ(readEverything(cut), std::vector<std::string>{});
        }
    }
}

// Values a hostile link can hold, given the sector (or entry) it belongs to and how many exist.
std::vector<uint32_t> hostileLinks(uint32_t self, uint32_t count) {
    return {self, 0, count, count - 1, 0xFFFFFFFAu, cfb::kEndOfChain, cfb::kFreeSector, cfb::kFatSectorMarker,
            cfb::kDifatSectorMarker};
}

// Every FAT and mini FAT entry in use, rewritten. Streams may then share sectors or end early,
// so their bytes are not checked; only that the reading stays clean.
TEST(StorageDamageSweep, EveryAllocationLinkRewrittenStaysClean) {
    const std::vector<uint8_t> whole = sweepFile(true);
    const uint32_t sectors = static_cast<uint32_t>(whole.size() / 512 - 1);
    const size_t fat = sectorOffset(u32At(whole, 0x4C));
    const size_t miniFat = sectorOffset(u32At(whole, 0x3C));
    const struct {
        const char* table;
        size_t offset;
        uint32_t entries;
    } tables[] = {{"FAT", fat, sectors}, {"mini FAT", miniFat, 128}};
    for (const auto& table : tables) {
        for (uint32_t entry = 0; entry < table.entries; ++entry) {
            if (u32At(whole, table.offset + 4 * entry) == cfb::kFreeSector) continue;
            for (uint32_t value : hostileLinks(entry, table.entries)) {
                SCOPED_TRACE(std::string(table.table) + " entry " + std::to_string(entry) + " = " + std::to_string(value));
                std::vector<uint8_t> damaged = whole;
                putU32(damaged, table.offset + 4 * entry, value);
                readEverything(damaged);
            }
        }
    }
}

// Every sibling and child link of every directory entry, and the start sector of every entry,
// rewritten.
TEST(StorageDamageSweep, EveryDirectoryLinkRewrittenStaysClean) {
    const std::vector<uint8_t> whole = sweepFile(false);
    const size_t directory = sectorOffset(u32At(whole, 0x30));
    const uint32_t entries = 8;  // the directory's first two sectors hold all of this file's entries
    const uint32_t sectors = static_cast<uint32_t>(whole.size() / 512 - 1);
    for (uint32_t entry = 0; entry < entries; ++entry) {
        const size_t base = directory + entry * cfb::kDirectoryEntrySize;
        if (whole.at(base + 0x42) == cfb::kUnused) continue;
        for (const size_t field : {0x44, 0x48, 0x4C, 0x74}) {
            const uint32_t count = field == 0x74 ? sectors : entries;
            for (uint32_t value : hostileLinks(entry, count)) {
                SCOPED_TRACE("entry " + std::to_string(entry) + " field " + std::to_string(field) + " = " +
                             std::to_string(value));
                std::vector<uint8_t> damaged = whole;
                putU32(damaged, base + field, value);
                readEverything(damaged);
            }
        }
    }
}

}  // namespace
}  // namespace tarn::testing
