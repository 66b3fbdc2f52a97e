// SPDX-License-Identifier: MIT
// Writes compound files (Microsoft's structured storage container) for tests: well-formed ones of
// either version, and ones broken on purpose in exactly one place, so that a test can state the
// file it needs in a few lines:
//
//     auto bytes = CompoundFileWriter({.majorVersion = 4})
//                      .addStream("MN0", documentBytes)
//                      .addStream("ObjectPool/_123/CONTENTS", objectBytes)
//                      .inject(CompoundFileFault::chainLoops("MN0"))
//                      .build();
//
// Layout: the header sector, then the FAT sectors, the DIFAT sectors, the directory, the mini FAT,
// the mini stream and finally the large streams in the order they were added. Streams below the
// 4096-byte cutoff live in the mini stream, the others in sectors of their own. Every chain is
// contiguous unless `interleaveChains` asks for chains that jump.
#ifndef TARN_TESTS_SUPPORT_COMPOUND_FILE_WRITER_H
#define TARN_TESTS_SUPPORT_COMPOUND_FILE_WRITER_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/temporary_file.h"

namespace tarn::testing {

// Values the format gives a meaning to; tests use them to build faults and to check fields.
namespace cfb {
inline constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
inline constexpr uint32_t kFatSectorMarker = 0xFFFFFFFDu;
inline constexpr uint32_t kDifatSectorMarker = 0xFFFFFFFCu;
inline constexpr uint32_t kNoStream = 0xFFFFFFFFu;
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kDirectoryEntrySize = 128;
inline constexpr uint32_t kHeaderDifatEntries = 109;
inline constexpr uint32_t kMaxNameUnits = 31;
enum ObjectType : uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };
enum Colour : uint8_t { kRed = 0, kBlack = 1 };
}  // namespace cfb

// Chains that belong to no directory entry's path, for the chain faults. A ':' can never stand
// in an entry name, so these cannot collide with a stream path.
inline constexpr std::string_view kDirectoryChain = ":directory";
inline constexpr std::string_view kMiniFatChain = ":minifat";
inline constexpr std::string_view kMiniStreamChain = ":ministream";

// One deliberate defect. A plain value (kind, path, number), so a test can keep a table of them
// and loop over it. `path` names the entry (a stream or storage path, "" for the root) or the
// chain (a stream path, or one of the chain names above) that the fault breaks; `value` is the
// number the kind asks for.
//
// The chain faults change the link that leads to the chain's last sector: the previous sector's
// entry in the FAT (the mini FAT for a stream in the mini stream), or the start sector itself
// when the chain is one sector long. That link is always followed when the whole stream is read,
// so the defect is met within the stream's size.
struct CompoundFileFault {
    enum class Kind : uint8_t {
        TruncateFile,           // value: the file's length after the cut
        BadSignature,           // the header's signature has one byte wrong
        SectorShift,            // value: the sector shift written in the header
        HeaderField,            // path: a header field by name (below); value: what it holds
        ChainLoops,             // the link leads back to the chain's first sector
        ChainLeavesFile,        // the link names a sector past the end (value, or 0: the first one)
        ChainEntersFatSector,   // the link names a FAT sector
        ChainEntersDifatSector, // the link names a DIFAT sector (a DIFAT is padded in if needed)
        ChainLinkIsMarker,      // the link holds a marker (value: kFatSectorMarker, ...)
        SizeBeyondChain,        // value bytes added to the declared size (0: one sector's worth)
        MiniStreamCutShort,     // the mini stream's chain loses its last sector
        NameLength,             // value: the entry's name length field
        ObjectType,             // value: the entry's object type field
        SiblingLoop,            // a sibling link of the entry leads to the top of its tree
        ChildLoop,              // the storage's child link leads to the tree that holds it
        SizeHighJunk,           // value in the high half of a version-3 size: the file stays valid
        UnsortedSiblings,       // the storage's children tree in reverse order: still valid
        ChainRunsOn,            // the chain's last sector names value (0: its first sector) for ENDOFCHAIN
        FatSectorListedTwice,   // value 0: the header lists the first FAT sector once more, counted;
                                // n: its slot n lists the first FAT sector instead of its own
        EntryName,              // text: the entry's name from now on (any name, a clash included)
    };

    Kind kind;
    std::string path;
    uint64_t value = 0;
    std::string text = "";

    static CompoundFileFault truncateAt(uint64_t length);
    static CompoundFileFault badSignature();
    static CompoundFileFault sectorShift(uint16_t shift);
    // Any other header field, by one of these names: "minorVersion", "majorVersion",
    // "byteOrder", "miniSectorShift", "directorySectorCount", "fatSectorCount",
    // "firstDirectorySector", "miniStreamCutoff", "firstMiniFatSector", "miniFatSectorCount",
    // "firstDifatSector", "difatSectorCount".
    static CompoundFileFault headerField(std::string_view field, uint32_t value);
    static CompoundFileFault chainLoops(std::string_view chain);
    static CompoundFileFault chainLeavesFile(std::string_view chain, uint32_t sector = 0);
    static CompoundFileFault chainEntersFatSector(std::string_view chain);
    static CompoundFileFault chainEntersDifatSector(std::string_view chain);
    static CompoundFileFault chainLinkIsMarker(std::string_view chain, uint32_t marker);
    static CompoundFileFault sizeBeyondChain(std::string_view path, uint64_t extraBytes = 0);
    static CompoundFileFault miniStreamCutShort();
    static CompoundFileFault nameLength(std::string_view path, uint16_t length);
    static CompoundFileFault objectType(std::string_view path, uint8_t type);
    static CompoundFileFault siblingLoop(std::string_view path);
    static CompoundFileFault childLoop(std::string_view storagePath);
    static CompoundFileFault sizeHighJunk(std::string_view path, uint32_t junk = 0xDEADBEEFu);
    static CompoundFileFault unsortedSiblings(std::string_view storagePath);
    // Breaks the chain only past the sectors its stream needs: a reader that takes the sectors
    // the size covers reads every byte. With the default the chain loops back to its start.
    static CompoundFileFault chainRunsOn(std::string_view chain, uint32_t next = 0);
    static CompoundFileFault fatSectorListedTwice(uint32_t slot = 0);
    static CompoundFileFault entryName(std::string_view path, std::string_view name);

    // The two kinds that leave a file every reader must accept.
    bool keepsFileValid() const;
    // "ChainLoops(MN0)" and the like, for messages.
    std::string describe() const;
};

struct CompoundFileOptions {
    int majorVersion = 3;  // 3: 512-byte sectors; 4: 4096-byte sectors
    // The FAT is padded with free sectors up to this many FAT sectors. Entries past the end of
    // the file are free, which the format allows; above 109 this takes a small file down the
    // DIFAT path.
    uint32_t minimumFatSectors = 0;
    // Deal the sectors of the large streams, and the mini sectors of the small ones, round-robin
    // so that no chain is contiguous.
    bool interleaveChains = false;
};

class CompoundFileWriter {
public:
    explicit CompoundFileWriter(CompoundFileOptions options = {});

    // Path components are joined by '/', e.g. "ObjectPool/_123/CONTENTS"; the storages on the
    // way are made as needed. Names are UTF-8, at most 31 UTF-16 code units, and are unique in
    // their storage under the format's case-insensitive comparison. Breaking these rules throws
    // std::invalid_argument: faults are asked for with inject(), never made by accident.
    CompoundFileWriter& addStream(std::string_view path, std::vector<uint8_t> bytes);
    CompoundFileWriter& addStream(std::string_view path, std::string_view bytes);
    CompoundFileWriter& addStorage(std::string_view path);
    // Faults are applied in the order given; a fault that names nothing in the file, or that
    // this file cannot carry (junk in a version-4 size, a chain with no sectors), throws
    // std::invalid_argument from build().
    CompoundFileWriter& inject(CompoundFileFault fault);

    std::vector<uint8_t> build() const;
    void writeTo(const std::string& filePath) const;
    TemporaryFile writeToTemporaryFile(std::string_view suffix = ".cfb") const;

    struct Entry {
        std::string name;  // UTF-8, as given
        std::u16string units;
        uint8_t type;
        std::vector<uint8_t> bytes;
        std::vector<size_t> children;  // indexes into entries_, in the order they were added
        // Children by their upper-cased name: names equal under the format's comparison share
        // a key, so a lookup (and the check for a clash) is a search, not a walk of every child.
        std::map<std::u16string, size_t> childByKey;
    };

private:
    size_t findOrMakeStorage(std::string_view path);
    size_t addChild(size_t parent, std::string_view name, uint8_t type);

    CompoundFileOptions options_;
    std::vector<Entry> entries_;  // entries_[0] is the root; the index is the directory id
    std::vector<CompoundFileFault> faults_;
};

// The format's name order: a shorter name first, names of one length by their upper-cased
// code units. Exposed so that tests can check a tree against it.
int compareDirectoryNames(std::u16string_view left, std::u16string_view right);

}  // namespace tarn::testing

#endif
