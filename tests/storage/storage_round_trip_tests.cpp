// SPDX-License-Identifier: MIT
// The files the compound-file writer makes, through the storage library's table: the library
// reads what the writer wrote, through the document handle and a second handle, and fails
// cleanly on every defect the writer can build in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "tarnwks/storage_io.h"
#include "tarnwks/brindlio_api.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"
#include "tests/support/compound_file_cases.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

using Fault = CompoundFileFault;

// ---------------------------------------------------------------------------------------------
// Round trips through the storage library's table

enum class Way { DocumentHandle, SecondHandle };

enum class Outcome { OpenFailed, SecondHandleFailed, SelectFailed, SeekFailed, ReadFailed, Read };

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::OpenFailed: return "open failed";
        case Outcome::SecondHandleFailed: return "second handle failed";
        case Outcome::SelectFailed: return "select failed";
        case Outcome::SeekFailed: return "seek failed";
        case Outcome::ReadFailed: return "read failed";
        case Outcome::Read: return "read";
    }
    return "?";
}

struct Attempt {
    Outcome outcome = Outcome::OpenFailed;
    std::vector<uint8_t> bytes;
    uint32_t status = kBrindlioOk;  // the library's reason, for messages

    std::string explain() const {
        return std::string(outcomeName(outcome)) + " (" + brindlioStatusText(status) + "), " + std::to_string(bytes.size()) + " bytes";
    }
};

// Every test of the library ends with nothing left of the host's allocator.
class StorageLibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "a host block outlived the handles";
        EXPECT_EQ(allocator.invalidFrees(), 0u);
    }

    StorageHandle open(const TemporaryFile& file) { return io.openDocument(file.c_str(), allocator.block()); }

    // The stream's whole contents from the current position 0: its size from a seek to the end,
    // then one read that asks for a little more than that.
    Attempt readWhole(StorageHandle handle, Attempt attempt) {
        const uint32_t size = io.seek(handle, 0, kSeekFromEnd);
        if (size == kStorageIoFailure || io.seek(handle, 0, kSeekFromStart) != 0) {
            attempt.outcome = Outcome::SeekFailed;
            return attempt;
        }
        attempt.bytes.resize(size_t{size} + 16);
        const uint32_t count = io.read(handle, attempt.bytes.data(), size + 16);
        attempt.bytes.resize(count == kStorageIoFailure ? 0 : count);
        attempt.outcome = count == kStorageIoFailure ? Outcome::ReadFailed : Outcome::Read;
        return attempt;
    }

    // Opens the document through the table; on failure a second try through the library's
    // diagnostic entry records why (and is closed again should it succeed after all).
    StorageHandle openFor(const TemporaryFile& file, Attempt& attempt) {
        StorageHandle document = io.openDocument(file.c_str(), allocator.block());
        if (document) return document;
        if (StorageHandle retry = brindlioOpenDocumentWithStatus(file.c_str(), allocator.block(), &attempt.status)) {
            io.closeDocument(retry);
        }
        return nullptr;
    }

    // Open; select the stream on the document handle (slot 2) or open it by name on a second
    // handle (slots 1 and 14, mode 2); read it whole; close everything.
    Attempt readStream(const TemporaryFile& file, const std::string& name, Way way) {
        Attempt attempt;
        StorageHandle document = openFor(file, attempt);
        if (!document) return attempt;
        StorageHandle handle = way == Way::SecondHandle ? io.openSecondHandle(document) : document;
        int32_t namedSize = 0;
        if (!handle) {
            attempt.outcome = Outcome::SecondHandleFailed;
        } else if (way == Way::SecondHandle ? (namedSize = io.openNamedStream(handle, name.c_str(), kStorageNamedStreamMode)) > 0
                                            : io.selectStream(handle, name.c_str()) != 0) {
            attempt = readWhole(handle, attempt);
            // Slot 14 treats a size of zero as failure, so an empty stream never gets this far.
            EXPECT_TRUE(way == Way::DocumentHandle || attempt.outcome != Outcome::Read ||
                        static_cast<size_t>(namedSize) == attempt.bytes.size())
                << "the size slot 14 reports is the size read";
        } else {
            attempt.outcome = Outcome::SelectFailed;
        }
        if (handle) attempt.status = brindlioLastStatus(handle);
        EXPECT_TRUE(!handle || handle == document || io.closeSecondHandle(handle) != 0) << "closing the second handle";
        io.closeDocument(document);
        return attempt;
    }

    void expectReadsBack(const TemporaryFile& file, const std::string& name, const std::vector<uint8_t>& expected) {
        const Attempt viaDocument = readStream(file, name, Way::DocumentHandle);
        ASSERT_EQ(viaDocument.outcome, Outcome::Read) << name << ": " << viaDocument.explain();
        EXPECT_TRUE(viaDocument.bytes == expected) << name << " read back different bytes through the document handle";
        if (expected.empty()) return;  // slot 14 reports a size of zero as failure
        const Attempt viaSecond = readStream(file, name, Way::SecondHandle);
        ASSERT_EQ(viaSecond.outcome, Outcome::Read) << name << ": " << viaSecond.explain();
        EXPECT_TRUE(viaSecond.bytes == expected) << name << " read back different bytes through a second handle";
    }

    const StorageIo& io = storageIo();
    host::CountingAllocator allocator;
};

class StorageRoundTrip : public StorageLibraryTest, public ::testing::WithParamInterface<PlacementCase> {};

// Streams around the cutoff and the sector sizes, an empty one and one ten storages deep.
TEST_P(StorageRoundTrip, EveryStreamReadsBack) {
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 9000, 20000};
    const std::string deep = "L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/Leaf";
    CompoundFileWriter writer({.majorVersion = GetParam().version, .interleaveChains = GetParam().interleave});
    for (size_t i = 0; i < sizes.size(); ++i) writer.addStream("S" + std::to_string(i), patterned(sizes[i], i));
    writer.addStream(deep, patterned(5000, 99)).addStream("L1/L2/Side", patterned(100, 98)).addStorage("L1/Empty");
    const TemporaryFile file = writer.writeToTemporaryFile();
    for (size_t i = 0; i < sizes.size(); ++i) expectReadsBack(file, "S" + std::to_string(i), patterned(sizes[i], i));
    expectReadsBack(file, deep, patterned(5000, 99));
    expectReadsBack(file, "l1/L2/side", patterned(100, 98));  // names match whatever their case
}

INSTANTIATE_TEST_SUITE_P(Layouts, StorageRoundTrip,
                         ::testing::ValuesIn(kPlacementCases), placementCaseName);

// Names as real files have them: control characters in front, letters beyond ASCII, the full
// 31 code units; each is found under its own spelling and, where the case differs, another.
TEST_F(StorageLibraryTest, NamesOfEveryKindAreFound) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"\x01" "CompObj", "\x01" "COMPOBJ"},
        {"\x05" "SummaryInformation", "\x05" "summaryinformation"},
        {"Caf\xC3\xA9", "CAF\xC3\x89"},                     // é and É
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // no case at all
        {std::string(31, 'w'), std::string(31, 'W')},
        {"ObjectPool/_1234567890/\x03ObjInfo", "objectpool/_1234567890/\x03OBJINFO"},
    };
    CompoundFileWriter writer;
    for (size_t i = 0; i < names.size(); ++i) writer.addStream(names[i].first, patterned(10 + i, 50 + i));
    const TemporaryFile file = writer.writeToTemporaryFile();
    for (size_t i = 0; i < names.size(); ++i) {
        expectReadsBack(file, names[i].first, patterned(10 + i, 50 + i));
        expectReadsBack(file, names[i].second, patterned(10 + i, 50 + i));
    }
}

// A name reaches a stream through storages, or it names nothing.
TEST_F(StorageLibraryTest, NamesThatReachNoStreamFailToSelect) {
    const TemporaryFile file = CompoundFileWriter()
                                   .addStream("A/B/C", "deep")
                                   .addStream("Top", "top")
                                   .addStorage("Hollow")
                                   .writeToTemporaryFile();
    for (const std::string name : {"A", "A/B", "Hollow", "A/B/C/D", "Top/C", "A/C", "Nope", "A/B/Nope", "", "/Top", "Top/"}) {
        for (Way way : {Way::DocumentHandle, Way::SecondHandle}) {
            const Attempt attempt = readStream(file, name, way);
            EXPECT_EQ(attempt.outcome, Outcome::SelectFailed) << "\"" << name << "\": " << attempt.explain();
        }
    }
    expectReadsBack(file, "A/B/C", {'d', 'e', 'e', 'p'});
}

// Pieces read after seeks from all three origins match the stream at those positions, across
// sector and mini sector boundaries of chains that jump.
TEST_F(StorageLibraryTest, SeeksFromEveryOriginLandWhereAsked) {
    const std::vector<uint8_t> large = patterned(20000, 5), small = patterned(4000, 6);
    for (int version : {3, 4}) {
        const TemporaryFile file = CompoundFileWriter({.majorVersion = version, .interleaveChains = true})
                                       .addStream("Large", large)
                                       .addStream("Small", small)
                                       .addStream("Other", patterned(9000, 7))
                                       .writeToTemporaryFile();
        // Closed however the checks end, so that a failed assertion does not also report a leak.
        const std::unique_ptr<void, std::function<void(void*)>> document(open(file), [this](void* d) { if (d) io.closeDocument(d); });
        ASSERT_NE(document, nullptr);
        StorageHandle handle = document.get();
        for (const auto& [name, bytes] : {std::pair{"Large", &large}, std::pair{"Small", &small}}) {
            SCOPED_TRACE(std::string(name) + " in version " + std::to_string(version));
            ASSERT_NE(io.selectStream(handle, name), 0u);
            const uint32_t size = static_cast<uint32_t>(bytes->size());
            for (uint32_t position : {0u, 1u, 63u, 64u, 511u, 512u, 513u, 3999u, 4096u, size - 100, size - 1}) {
                if (position >= size) continue;
                ASSERT_EQ(io.seek(handle, position, kSeekFromStart), position);
                std::vector<uint8_t> piece(100);
                const uint32_t count = io.read(handle, piece.data(), 100);
                ASSERT_EQ(count, std::min<uint32_t>(100, size - position));
                EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + count, bytes->begin() + position)) << position;
                EXPECT_EQ(io.tell(handle), position + count);
                EXPECT_EQ(io.seek(handle, static_cast<uint32_t>(-50), kSeekFromCurrent), position + count - 50);
                EXPECT_EQ(io.seek(handle, static_cast<uint32_t>(position) - size, kSeekFromEnd), position);
            }
        }
    }
}

class StorageDifatRoundTrip : public StorageLibraryTest, public ::testing::WithParamInterface<DifatCase> {};

TEST_P(StorageDifatRoundTrip, StreamReadsBackThroughTheDifat) {
    const auto& c = GetParam();
    const TemporaryFile file = CompoundFileWriter(c.options)
                                   .addStream("Small", patterned(700, 1))
                                   .addStream("Big", patterned(c.streamSize, 9))
                                   .writeToTemporaryFile();
    expectReadsBack(file, "Big", patterned(c.streamSize, 9));
    expectReadsBack(file, "Small", patterned(700, 1));
}

INSTANTIATE_TEST_SUITE_P(Files, StorageDifatRoundTrip, ::testing::ValuesIn(difatCases()),
                         [](const auto& info) { return info.param.name; });

// Two quirks every reader must take: junk in the high half of a version-3 size, and sibling trees
// that are not in name order.
TEST_F(StorageLibraryTest, QuirksOfValidFilesAreAccepted) {
    const std::vector<std::pair<std::string, Fault>> cases = {
        {"Big", Fault::sizeHighJunk("Big")},
        {"Small", Fault::sizeHighJunk("Small", 1)},
        {"Storage/Inner", Fault::sizeHighJunk("Storage/Inner", 0xFFFFFFFFu)},
        {"Small2", Fault::sizeHighJunk("", 0x1234)},  // the root's: the mini stream's size
        {"Small2", Fault::unsortedSiblings("")},
        {"Storage/Inner", Fault::unsortedSiblings("Storage")},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(fault.describe());
        const TemporaryFile file = faultBaseFile().inject(fault).writeToTemporaryFile();
        for (const auto& [path, bytes] : faultBaseStreams()) expectReadsBack(file, path, bytes);
    }
}

// One broken structure, and the stream whose reading must meet it.
struct BrokenFileCase {
    std::string name;
    Fault fault;
    std::string stream;
    int version = 3;
    // Loops in the directory: a reader that never follows a link twice may still find an entry
    // that is there; it must then read the bytes of this stream of the unbroken file.
    std::string mayStillReadAs = "";
};

std::vector<BrokenFileCase> brokenFileCases() {
    const size_t v3Size = faultBaseFile().build().size();
    const size_t v4Size = faultBaseFile({.majorVersion = 4}).build().size();
    return {
        {"EmptyFile", Fault::truncateAt(0), "Big"},
        {"HeaderCut", Fault::truncateAt(100), "Big"},
        {"HeaderOnly", Fault::truncateAt(512), "Big"},
        {"CutInTheMiniStream", Fault::truncateAt(v3Size / 2), "Big"},
        {"LastSectorGone", Fault::truncateAt(v3Size - 512), "Big"},
        {"LastByteGone", Fault::truncateAt(v3Size - 1), "Big"},
        {"V4LastByteGone", Fault::truncateAt(v4Size - 1), "Big", 4},
        {"BadSignature", Fault::badSignature(), "Big"},
        {"V3SectorShift12", Fault::sectorShift(12), "Big"},
        {"V3SectorShift10", Fault::sectorShift(10), "Big"},
        {"V3SectorShift0", Fault::sectorShift(0), "Big"},
        {"V3SectorShift31", Fault::sectorShift(31), "Big"},
        {"V3SectorShiftFFFF", Fault::sectorShift(0xFFFF), "Big"},
        {"V4SectorShift9", Fault::sectorShift(9), "Big", 4},
        // The version, byte-order and mini sector shift fields, and FAT sectors counted past what
        // the file needs, are damage the reading goes past: damage_tolerance_tests.cpp.
        {"NoFatSectors", Fault::headerField("fatSectorCount", 0), "Big"},
        {"DirectoryStartsAtTheEnd", Fault::headerField("firstDirectorySector", cfb::kEndOfChain), "Big"},
        {"DirectoryStartsPastTheFile", Fault::headerField("firstDirectorySector", 0x10000), "Big"},
        {"DirectoryStartsInTheFat", Fault::headerField("firstDirectorySector", 0), "Big"},
        {"MiniFatLongerThanItsChain", Fault::headerField("miniFatSectorCount", 3), "Small"},
        {"MiniFatCountHuge", Fault::headerField("miniFatSectorCount", 0xFFFFFFFF), "Small"},
        {"MiniFatMissing", Fault::headerField("firstMiniFatSector", cfb::kEndOfChain), "Small"},
        {"DifatCountedButAbsent", Fault::headerField("difatSectorCount", 1), "Big", 3, "Big"},
        {"DifatCountHuge", Fault::headerField("difatSectorCount", 0xFFFFFFFF), "Big", 3, "Big"},
        // The cutoff is fixed at 4096; a reader may refuse another or go on with 4096.
        {"MiniStreamCutoff2048", Fault::headerField("miniStreamCutoff", 2048), "Small", 3, "Small"},
        {"V3DirectorySectorCount", Fault::headerField("directorySectorCount", 2), "Small", 3, "Small"},
        {"LargeChainLoops", Fault::chainLoops("Big"), "Big"},
        {"V4LargeChainLoops", Fault::chainLoops("Big"), "Big", 4},
        {"MiniChainLoops", Fault::chainLoops("Small"), "Small"},
        {"DirectoryChainLoops", Fault::chainLoops(kDirectoryChain), "Big"},
        {"MiniFatChainLoops", Fault::chainLoops(kMiniFatChain), "Small2"},
        {"MiniStreamChainLoops", Fault::chainLoops(kMiniStreamChain), "Small2"},
        {"LargeChainLeavesFile", Fault::chainLeavesFile("Big"), "Big"},
        {"LargeChainFarOutside", Fault::chainLeavesFile("Big", 0x00FFFFFF), "Big"},
        {"V4LargeChainLeavesFile", Fault::chainLeavesFile("Big"), "Big", 4},
        {"MiniChainLeavesMiniStream", Fault::chainLeavesFile("Small2"), "Small2"},
        {"MiniChainFarOutside", Fault::chainLeavesFile("Small", 0x00FFFFFF), "Small"},
        {"DirectoryChainLeavesFile", Fault::chainLeavesFile(kDirectoryChain), "Big"},
        {"MiniFatChainLeavesFile", Fault::chainLeavesFile(kMiniFatChain), "Small2"},
        {"MiniStreamChainLeavesFile", Fault::chainLeavesFile(kMiniStreamChain), "Small2"},
        {"LargeChainEntersFatSector", Fault::chainEntersFatSector("Big"), "Big"},
        {"DirectoryChainEntersFatSector", Fault::chainEntersFatSector(kDirectoryChain), "Big"},
        {"MiniStreamChainEntersFatSector", Fault::chainEntersFatSector(kMiniStreamChain), "Small2"},
        {"LargeChainEntersDifatSector", Fault::chainEntersDifatSector("Big"), "Big"},
        {"LargeLinkIsFatMarker", Fault::chainLinkIsMarker("Big", cfb::kFatSectorMarker), "Big"},
        {"LargeLinkIsDifatMarker", Fault::chainLinkIsMarker("Big", cfb::kDifatSectorMarker), "Big"},
        {"LargeLinkIsFree", Fault::chainLinkIsMarker("Big", cfb::kFreeSector), "Big"},
        {"LargeLinkEndsEarly", Fault::chainLinkIsMarker("Big", cfb::kEndOfChain), "Big"},
        {"MiniLinkIsFree", Fault::chainLinkIsMarker("Small", cfb::kFreeSector), "Small"},
        {"MiniLinkIsFatMarker", Fault::chainLinkIsMarker("Small", cfb::kFatSectorMarker), "Small"},
        {"LargeSizeBeyondChain", Fault::sizeBeyondChain("Big"), "Big"},
        {"LargeSizeOneByteBeyond", Fault::sizeBeyondChain("Big", 1), "Big"},
        {"V4LargeSizeBeyondChain", Fault::sizeBeyondChain("Big"), "Big", 4},
        {"V4SizeBeyond4GiB", Fault::sizeBeyondChain("Big", uint64_t{1} << 32), "Big", 4},
        {"MiniSizeBeyondChain", Fault::sizeBeyondChain("Small"), "Small"},
        {"MiniStreamCutShort", Fault::miniStreamCutShort(), "Small2"},
        {"V4MiniStreamCutShort", Fault::miniStreamCutShort(), "Small2", 4},
        {"NameLength66", Fault::nameLength("Small", 66), "Small"},
        {"NameLengthOdd", Fault::nameLength("Small", 11), "Small"},
        {"NameLength0", Fault::nameLength("Small", 0), "Small"},
        {"NameLengthFFFF", Fault::nameLength("Small", 0xFFFF), "Small"},
        {"StorageNameLength65", Fault::nameLength("Storage", 65), "Storage/Inner"},
        {"ObjectType3", Fault::objectType("Small", 3), "Small"},
        {"ObjectType4", Fault::objectType("Small", 4), "Small"},
        {"ObjectType6", Fault::objectType("Big", 6), "Big"},
        {"ObjectTypeFF", Fault::objectType("Big", 0xFF), "Big"},
        {"StorageObjectType7", Fault::objectType("Storage", 7), "Storage/Inner"},
        {"SiblingLoopMissingName", Fault::siblingLoop("Small"), "Nope"},
        {"SiblingLoopPresentName", Fault::siblingLoop("Small"), "Storage/Inner", 3, "Storage/Inner"},
        {"ChildLoopMissingName", Fault::childLoop("Storage"), "Storage/Nope"},
        {"ChildLoopThroughStorage", Fault::childLoop("Storage"), "Storage/Storage/Storage/Big", 3, "Big"},
        {"RootChildLoop", Fault::childLoop(""), "Nope"},
    };
}

void PrintTo(const BrokenFileCase& c, std::ostream* os) { *os << c.fault.describe() << " on version " << c.version; }

class StorageBrokenFile : public StorageLibraryTest, public ::testing::WithParamInterface<BrokenFileCase> {};

// Each defect ends in a clean failure of the operation that meets it (or, for the directory
// loops, a right reading of what is still there), through both ways of naming a stream, and
// gives back every block.
TEST_P(StorageBrokenFile, FailsCleanly) {
    const BrokenFileCase& c = GetParam();
    const TemporaryFile file = faultBaseFile({.majorVersion = c.version}).inject(c.fault).writeToTemporaryFile();
    for (Way way : {Way::DocumentHandle, Way::SecondHandle}) {
        const Attempt attempt = readStream(file, c.stream, way);
        if (!c.mayStillReadAs.empty() && attempt.outcome == Outcome::Read) {
            EXPECT_TRUE(attempt.bytes == faultBaseBytesOf(c.mayStillReadAs)) << "read what is not there: " << attempt.explain();
        } else {
            EXPECT_NE(attempt.outcome, Outcome::Read) << c.fault.describe() << " went unnoticed: " << attempt.explain();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StorageBrokenFile, ::testing::ValuesIn(brokenFileCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarn::testing
