// SPDX-License-Identifier: MIT
// The files the compound-file writer makes: their structure, read back field by field. The
// structural checks keep the writer honest on its own: a fault really is where it claims to be,
// and only there. (The storage library's round trips over the same shapes are in
// tests/storage/storage_round_trip_tests.cpp.)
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

#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"
#include "tests/support/compound_file_cases.h"

namespace tarn::testing {
namespace {

using Fault = CompoundFileFault;
// ---------------------------------------------------------------------------------------------
// A plain reading of a built file, for the structural checks: every field through bounds-checked
// little-endian reads, every chain walked with a record of where and why it stopped.

struct ChainWalk {
    // Only units whose link could be read are listed. For the chain 5, 6, 5 this holds 5 and 6,
    // while the repeated 5 is found in stop.
    std::vector<uint32_t> units;  // sectors or mini sectors, in chain order
    uint32_t stop = cfb::kEndOfChain;  // the link value that ended the walk
    // With both flags false the walk ended on a reserved value, which may be a sector marker as
    // well as the proper end of a chain. A caller that cares has to look at stop.
    bool loops = false;
    bool leavesTable = false;
};

// The fields are kept as stored, without correction, so that a test can see a damaged value. The
// name length counts bytes and includes the terminator. The left, right and child links are
// indexes into the vector that directory() returns. The start is a mini sector or an ordinary
// sector depending on the size, except in the root, whose start is the first ordinary sector of
// the mini stream.
struct DirectoryView {
    std::u16string name;
    uint16_t nameLength;
    uint8_t type, colour;
    uint32_t left, right, child, start;
    uint64_t size;
};

// Works straight from the bytes and caches nothing: every question walks the header, FAT and
// directory again. The layers build on each other in one direction. field() reads numbers,
// fatSectors() locates the FAT, walkFat() follows chains through it, directory() uses walkFat(),
// and the mini FAT functions use both. Keep that direction: if directory() needed the mini FAT,
// the calls would never end.
class FileView {
public:
    explicit FileView(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint64_t field(size_t offset, size_t width) const {
        // Subtracting only after the offset is known to fit avoids a sum that could wrap for a
        // huge offset. The 0 returned for a bad read lets the caller continue, while the recorded
        // failure still fails the test.
        if (offset > bytes_.size() || width > bytes_.size() - offset) {
            ADD_FAILURE() << "field at " << offset << " lies outside the " << bytes_.size() << "-byte file";
            return 0;
        }
        uint64_t value = 0;
        // Starts at the last byte, which is the most significant. The stored pair FE FF becomes
        // 0xFF first and then 0xFFFE.
        for (size_t i = width; i-- > 0;) value = (value << 8) | bytes_[offset + i];
        return value;
    }
    uint32_t u16(size_t offset) const { return static_cast<uint32_t>(field(offset, 2)); }
    uint32_t u32(size_t offset) const { return static_cast<uint32_t>(field(offset, 4)); }

    // The header holds a power of two: 9 gives 512 bytes and 12 gives 4096. Every offset below
    // depends on it, so a fault in this field moves everything else.
    uint32_t sectorSize() const { return 1u << u16(0x1E); }
    uint32_t entriesPerSector() const { return sectorSize() / 4; }
    // The header fills one whole sector ahead of sector 0, which therefore starts at 512 in a
    // version 3 file and at 4096 in version 4. Widening before the addition keeps large sector
    // numbers from wrapping in 32 bits.
    size_t sectorOffset(uint32_t sector) const { return (size_t{sector} + 1) * sectorSize(); }
    // Leaves out the header, and the division drops a partial sector at the end. A file cut to
    // 1000 bytes with 512-byte sectors has 1000 / 512 - 1 = 0 sectors.
    uint32_t sectorCount() const { return static_cast<uint32_t>(bytes_.size() / sectorSize() - 1); }

    // The header's 109 entries, then the DIFAT chain.
    std::vector<uint32_t> fatSectors() const {
        std::vector<uint32_t> sectors;
        const uint32_t count = u32(0x2C);
        for (uint32_t i = 0; i < cfb::kHeaderDifatEntries && sectors.size() < count; ++i) sectors.push_back(u32(0x4C + 4 * i));
        for (uint32_t difat : difatSectors()) {
            // The last entry of a DIFAT sector is the link to the next one, not a FAT sector, so a
            // 512-byte sector lists 127 of them and not 128.
            for (uint32_t s = 0; s + 1 < entriesPerSector() && sectors.size() < count; ++s)
                sectors.push_back(u32(sectorOffset(difat) + 4 * s));
        }
        return sectors;
    }
    std::vector<uint32_t> difatSectors() const {
        std::vector<uint32_t> sectors;
        // The count in the header bounds the loop too, so a chain that circles still ends. The
        // body stores the sector and reads the link from its last four bytes in one expression.
        for (uint32_t next = u32(0x44); next != cfb::kEndOfChain && sectors.size() < u32(0x48);)
            next = u32(sectorOffset(sectors.emplace_back(next)) + sectorSize() - 4);
        return sectors;
    }

    std::optional<uint32_t> fatEntry(uint32_t sector) const {
        const auto fat = fatSectors();
        // A sector beyond the end of the file has no link even if the FAT has room for an entry;
        // this is what makes walk() report a chain that leaves the file.
        if (sector >= sectorCount()) return std::nullopt;
        if (sector / entriesPerSector() >= fat.size()) return std::nullopt;
        // With 512-byte sectors there are 128 entries in each, so the link of sector 300 is entry
        // 44 of the third FAT sector (300 / 128 = 2, 300 % 128 = 44).
        return u32(sectorOffset(fat[sector / entriesPerSector()]) + 4 * (sector % entriesPerSector()));
    }
    std::optional<uint32_t> miniFatEntry(uint32_t miniSector) const {
        const ChainWalk miniFat = walkFat(u32(0x3C));
        // The limit is the mini stream's length, which is the root entry's size, and not the
        // number of mini FAT entries, which can run past it. The 64-bit product cannot wrap for
        // large mini sector numbers.
        if (uint64_t{miniSector} * cfb::kMiniSectorSize >= directory().at(0).size) return std::nullopt;
        if (miniSector / entriesPerSector() >= miniFat.units.size()) return std::nullopt;
        return u32(sectorOffset(miniFat.units[miniSector / entriesPerSector()]) + 4 * (miniSector % entriesPerSector()));
    }

    // `next` gives a unit's link, or nothing when the unit lies outside the file (the mini
    // stream for mini sectors).
    ChainWalk walk(uint32_t start, const std::function<std::optional<uint32_t>(uint32_t)>& next) const {
        ChainWalk walk;
        // Remembering every unit entered guarantees an end: a chain can only go on while it
        // reaches new units.
        std::set<uint32_t> seen;
        for (uint32_t unit = start;;) {
            // Set before any test, so that each way out leaves the value that caused it.
            walk.stop = unit;
            if (unit > 0xFFFFFFFAu) return walk;  // end of chain or a marker
            if (!seen.insert(unit).second) {
                walk.loops = true;
                return walk;
            }
            const auto link = next(unit);
            if (!link) {
                walk.leavesTable = true;
                return walk;
            }
            // Added only once its link is known, which keeps a unit outside the file out of the
            // list.
            walk.units.push_back(unit);
            unit = *link;
        }
    }
    ChainWalk walkFat(uint32_t start) const {
        return walk(start, [this](uint32_t s) { return fatEntry(s); });
    }
    ChainWalk walkMiniFat(uint32_t start) const {
        return walk(start, [this](uint32_t m) { return miniFatEntry(m); });
    }

    // An entry's id is its position in the result, so unused slots are kept as well; dropping them
    // would shift every later id. With 512-byte sectors there are four entries in each, and id 5
    // is the second slot of the second directory sector.
    std::vector<DirectoryView> directory() const {
        std::vector<DirectoryView> entries;
        for (uint32_t sector : walkFat(u32(0x30)).units) {
            for (uint32_t slot = 0; slot < sectorSize() / cfb::kDirectoryEntrySize; ++slot) {
                const size_t base = sectorOffset(sector) + slot * cfb::kDirectoryEntrySize;
                DirectoryView entry{};
                entry.nameLength = static_cast<uint16_t>(u16(base + 0x40));
                // Leaves out the terminator and never reads beyond the 64-byte name field,
                // whatever length is stored. "MN0" has length 8, which is four units, of which
                // three are read. An odd length of 7 gives two, and a length of 0 gives an empty
                // name.
                for (uint32_t i = 0; i + 1 < std::min<uint32_t>(entry.nameLength, 64) / 2; ++i)
                    entry.name.push_back(static_cast<char16_t>(u16(base + 2 * i)));
                entry.type = static_cast<uint8_t>(field(base + 0x42, 1));
                entry.colour = static_cast<uint8_t>(field(base + 0x43, 1));
                entry.left = u32(base + 0x44);
                entry.right = u32(base + 0x48);
                entry.child = u32(base + 0x4C);
                entry.start = u32(base + 0x74);
                // All eight bytes are read in both versions, so junk in the upper half shows up in
                // the size.
                entry.size = field(base + 0x78, 8);
                entries.push_back(entry);
            }
        }
        return entries;
    }

    // The id of the entry a '/'-joined ASCII path names, by a search of the sibling trees that
    // does not trust their order.
    std::optional<uint32_t> find(const std::string& path) const {
        const auto entries = directory();
        // Entry 0 is the root, and each component of the path is looked up among the children of
        // the entry found before it.
        uint32_t id = 0;
        size_t begin = 0;
        // For "Box/A" the components begin at 0 and 4, and the next beginning, 6, lies past the
        // length of 5 and ends the loop. Without the min() above the slice, the last component
        // would end at npos.
        while (begin <= path.size()) {
            const size_t slash = std::min(path.find('/', begin), path.size());
            const std::u16string name(path.begin() + begin, path.begin() + slash);
            std::optional<uint32_t> found;
            visitTree(entries, entries.at(id).child, [&](uint32_t member) {
                // Uses the format's comparison, so a name is found whatever its case. Every member
                // is visited even after a match, which is why trees with their order broken can
                // still be searched.
                if (compareDirectoryNames(entries[member].name, name) == 0) found = member;
            });
            if (!found) return std::nullopt;
            id = *found;
            begin = slash + 1;
        }
        return id;
    }

    // Visits every member of a sibling tree once; true if a link led back to a visited entry.
    bool visitTree(const std::vector<DirectoryView>& entries, uint32_t top, const std::function<void(uint32_t)>& visit) const {
        std::set<uint32_t> seen;
        // An explicit stack instead of recursion. Only left and right links are followed; a child
        // link leads to another tree and is left to the caller.
        std::vector<uint32_t> pending{top};
        bool loops = false;
        while (!pending.empty()) {
            const uint32_t id = pending.back();
            pending.pop_back();
            // A link outside the directory is passed over like an absent one and does not count as
            // a loop.
            if (id == cfb::kNoStream || id >= entries.size()) continue;
            // Also true when two different entries link to the same one, since a sound tree
            // reaches each entry by a single path.
            if (!seen.insert(id).second) {
                loops = true;
                continue;
            }
            visit(id);
            pending.push_back(entries[id].left);
            pending.push_back(entries[id].right);
        }
        return loops;
    }

    std::vector<uint8_t> streamBytes(const DirectoryView& entry) const {
        // The size alone decides where the start points, as in the format: 4095 bytes lie in mini
        // sectors and 4096 in ordinary ones.
        const bool mini = entry.size < cfb::kMiniStreamCutoff;
        const uint32_t unit = mini ? cfb::kMiniSectorSize : sectorSize();
        const ChainWalk chain = mini ? walkMiniFat(entry.start) : walkFat(entry.start);
        const ChainWalk miniStream = walkFat(directory().at(0).start);
        std::vector<uint8_t> bytes;
        for (uint32_t u : chain.units) {
            // Sectors beyond the size are ignored. A chain that is too short gives fewer bytes
            // than the size says, so a comparison with the expected content fails.
            if (bytes.size() >= entry.size) break;
            const size_t count = std::min<size_t>(unit, entry.size - bytes.size());
            size_t offset = sectorOffset(u);
            if (mini) {
                const size_t inMiniStream = size_t{u} * cfb::kMiniSectorSize;
                // The mini stream is itself a chain of ordinary sectors, so a mini sector is
                // located in two steps. Mini sector 10 is at byte 640 of the mini stream; with
                // 512-byte sectors that is byte 128 of the stream's second sector. at() throws if
                // the mini stream's chain is too short.
                offset = sectorOffset(miniStream.units.at(inMiniStream / sectorSize())) + inMiniStream % sectorSize();
            }
            for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(field(offset + i, 1)));
        }
        return bytes;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    // A reference and not a copy: the built bytes must outlive the view, so the tests keep them in
    // a variable of their own and never pass a temporary.
    const std::vector<uint8_t>& bytes_;
};

// ---------------------------------------------------------------------------------------------
// Structure

class CompoundFileVersions : public ::testing::TestWithParam<int> {};

TEST_P(CompoundFileVersions, HeaderCarriesTheVersionsFields) {
    const int version = GetParam();
    const auto bytes = CompoundFileWriter({.majorVersion = version}).addStream("MN0", patterned(5000, 1)).build();
    const FileView file(bytes);
    const std::vector<uint8_t> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));
    EXPECT_EQ(file.u16(0x18), 0x003Eu);
    EXPECT_EQ(file.u16(0x1A), static_cast<uint32_t>(version));
    EXPECT_EQ(file.u16(0x1C), 0xFFFEu);
    // The sector size as a power of two, 4096 or 512 bytes; the next field is the mini sector size
    // in the same form, 2^6 = 64.
    EXPECT_EQ(file.u16(0x1E), version == 4 ? 12u : 9u);
    EXPECT_EQ(file.u16(0x20), 6u);
    EXPECT_EQ(file.u32(0x38), 4096u);
    EXPECT_EQ(bytes.size() % file.sectorSize(), 0u);
    // Version 3 leaves the directory sector count zero; version 4 counts them.
    EXPECT_EQ(file.u32(0x28), version == 4 ? file.walkFat(file.u32(0x30)).units.size() : 0u);
    // The header's fields end at 512 bytes, but in version 4 sector 0 begins only at 4096.
    if (version == 4) {
        EXPECT_TRUE(std::all_of(bytes.begin() + 512, bytes.begin() + 4096, [](uint8_t b) { return b == 0; }))
            << "the rest of a version-4 header sector must be zero";
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CompoundFileVersions, ::testing::Values(3, 4),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// Streams on both sides of the mini-stream cutoff and of the sector sizes land where the format

class CompoundFilePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CompoundFilePlacement, StreamsLandInTheMiniStreamOnlyBelowTheCutoff) {
    // The sizes sit around one mini sector (64) and around the cutoff (4096), with an empty stream
    // and two larger ones that need several sectors.
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 9000, 20000};
    CompoundFileWriter writer({.majorVersion = GetParam().version, .interleaveChains = GetParam().interleave});
    // The index is also the seed, so a stream that gets another stream's sectors does not compare
    // equal.
    for (size_t i = 0; i < sizes.size(); ++i) writer.addStream("S" + std::to_string(i), patterned(sizes[i], i));
    const auto bytes = writer.build();
    const FileView file(bytes);
    const auto entries = file.directory();
    uint64_t miniBytes = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        const auto id = file.find("S" + std::to_string(i));
        ASSERT_TRUE(id);
        const DirectoryView& entry = entries[*id];
        EXPECT_EQ(entry.type, cfb::kStream);
        EXPECT_EQ(entry.size, sizes[i]);
        if (sizes[i] == 0) {
            EXPECT_EQ(entry.start, cfb::kEndOfChain) << "an empty stream has no sectors";
        }
        // Rounds up to whole mini sectors: 65 bytes take 128. The sizes 1, 63, 64, 65 and 4095 add
        // up to 64 + 64 + 64 + 128 + 4096 = 4416.
        if (sizes[i] > 0 && sizes[i] < 4096) miniBytes += (sizes[i] + 63) / 64 * 64;
        // An empty stream starts at the end marker, so its walk returns at once with no units and
        // passes the checks below.
        const ChainWalk chain = sizes[i] < 4096 ? file.walkMiniFat(entry.start) : file.walkFat(entry.start);
        EXPECT_FALSE(chain.loops || chain.leavesTable);
        EXPECT_EQ(file.streamBytes(entry), patterned(sizes[i], i));
    }
    EXPECT_EQ(entries[0].size, miniBytes) << "the root's size is the mini sectors used";
    EXPECT_EQ(entries[0].type, cfb::kRoot);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompoundFilePlacement,
                         ::testing::ValuesIn(kPlacementCases), placementCaseName);

TEST(CompoundFileLayout, InterleavedChainsAreNotContiguous) {
    const auto bytes = CompoundFileWriter({.interleaveChains = true})
                           .addStream("A", patterned(5000, 1))
                           .addStream("B", patterned(5000, 2))
                           .build();
    const FileView file(bytes);
    const ChainWalk chain = file.walkFat(file.directory().at(*file.find("A")).start);
    // 5000 bytes need ten 512-byte sectors, so fewer than two here means the chain itself is
    // broken, and the next line could not index it.
    ASSERT_GE(chain.units.size(), 2u);
    EXPECT_NE(chain.units[1], chain.units[0] + 1);
}

// A red-black tree check: name order (by the format's comparison), a black top, no red entry
// with a red child and one black count on every path. Returns that count.
int checkRedBlack(const std::vector<DirectoryView>& entries, uint32_t id, bool parentRed, const std::u16string* lower,
                  const std::u16string* upper) {
    // An absent child counts as one black level. A red leaf therefore returns 1, and a black entry
    // with two red leaves returns 2.
    if (id == cfb::kNoStream) return 1;
    const DirectoryView& entry = entries.at(id);
    const std::string where = "entry " + std::to_string(id);
    // The bounds come down from all ancestors, not just the parent, so an entry deep in the wrong
    // subtree is caught. The comparison is strict, which makes two equal names a failure too.
    EXPECT_TRUE(!lower || compareDirectoryNames(entry.name, *lower) > 0) << where << " is out of order";
    EXPECT_TRUE(!upper || compareDirectoryNames(entry.name, *upper) < 0) << where << " is out of order";
    const bool red = entry.colour == cfb::kRed;
    EXPECT_FALSE(red && parentRed) << where << " is red below a red entry";
    // The entry's own name becomes the upper bound on the left and the lower bound on the right.
    // The pointers refer into the entries vector, which must stay unchanged during the recursion.
    const int left = checkRedBlack(entries, entry.left, red, lower, &entry.name);
    const int right = checkRedBlack(entries, entry.right, red, &entry.name, upper);
    EXPECT_EQ(left, right) << where << " has unequal black heights";
    return left + (red ? 0 : 1);
}

// Names of mixed lengths and cases, so that both parts of the order matter.
std::string siblingName(size_t i) { return std::string(1 + i % 5, static_cast<char>((i % 2 ? 'a' : 'A') + i % 26)) + std::to_string(i); }

// The counts include 1, 3, 7, 15 and 31, which can fill a tree completely, and those between,
// which cannot and need red entries to keep the black counts equal.
TEST(CompoundFileLayout, SiblingTreesAreRedBlackInNameOrderForEveryCount) {
    for (size_t count = 1; count <= 40; ++count) {
        SCOPED_TRACE(std::to_string(count) + " children");
        CompoundFileWriter writer;
        // The children go below a storage, so the tree under test is not the root's. The names end
        // in their index ("A0", "bb1"), which keeps them distinct.
        for (size_t i = 0; i < count; ++i) writer.addStream("Box/" + siblingName(i), "x");
        const auto bytes = writer.build();
        const FileView file(bytes);
        const auto entries = file.directory();
        const uint32_t top = entries.at(*file.find("Box")).child;
        EXPECT_EQ(entries.at(top).colour, cfb::kBlack) << "the top of a tree is black";
        checkRedBlack(entries, top, false, nullptr, nullptr);
        // The order and colour checks would also pass on a tree that had lost entries; counting
        // the members rules that out.
        size_t members = 0;
        EXPECT_FALSE(file.visitTree(entries, top, [&](uint32_t) { ++members; }));
        EXPECT_EQ(members, count);
    }
}

TEST(CompoundFileLayout, NamesCompareByLengthThenUpperCasedUnits) {
    struct Case {
        std::u16string left, right;
        int sign;
    };
    // Length comes first: "B" sorts before "AA" although A precedes B. Among equal lengths the
    // upper-cased units decide, so "Z" (0x5A) follows "a" (0x41).
    const Case cases[] = {
        {u"B", u"AA", -1},      {u"a", u"B", -1},     {u"ab", u"AB", 0},   {u"MN0", u"mn0", 0},
        {u"\u00E9", u"\u00C9", 0}, {u"Z", u"a", 1},      {u"_", u"a", 1} /* upper-cased: 0x5F after 0x41 */,    {u"\x01" u"Comp", u"Comp", 1},
    };
    for (const Case& c : cases) {
        const int result = compareDirectoryNames(c.left, c.right);
        // Only the sign of the result is compared, so its size does not matter.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << "case " << (&c - cases);
    }
}


class CompoundFileDifat : public ::testing::TestWithParam<DifatCase> {};

// More than 109 FAT sectors, from a large file or from a padded FAT: the DIFAT chain lists every
// FAT sector, each marked FATSECT, and the DIFAT sectors are marked DIFSECT.
TEST_P(CompoundFileDifat, ChainListsEveryFatSector) {
    const auto bytes = CompoundFileWriter(GetParam().options).addStream("Big", patterned(GetParam().streamSize, 9)).build();
    const FileView file(bytes);
    const auto fat = file.fatSectors();
    const auto difat = file.difatSectors();
    // Fatal when it fails, because the subtraction and difat.back() below are meaningless without
    // a DIFAT sector.
    ASSERT_GT(fat.size(), cfb::kHeaderDifatEntries);
    EXPECT_EQ(fat.size(), file.u32(0x2C));
    EXPECT_EQ(difat.size(), file.u32(0x48));
    // Division rounded up over the entries left for FAT sectors. With 512-byte sectors, 110 FAT
    // sectors need (1 + 126) / 127 = 1 DIFAT sector, 236 still need one, and 237 need two.
    EXPECT_EQ(difat.size(), (fat.size() - cfb::kHeaderDifatEntries + file.entriesPerSector() - 2) / (file.entriesPerSector() - 1));
    // difatSectors() stops at the header's count, so whether the chain really ends there has to be
    // checked separately.
    EXPECT_EQ(file.u32(file.sectorOffset(difat.back()) + file.sectorSize() - 4), cfb::kEndOfChain);
    EXPECT_EQ(std::set<uint32_t>(fat.begin(), fat.end()).size(), fat.size()) << "a FAT sector listed twice";
    for (uint32_t sector : fat) EXPECT_EQ(file.fatEntry(sector), cfb::kFatSectorMarker);
    for (uint32_t sector : difat) EXPECT_EQ(file.fatEntry(sector), cfb::kDifatSectorMarker);
    const auto id = file.find("Big");
    ASSERT_TRUE(id);
    EXPECT_EQ(file.streamBytes(file.directory().at(*id)), patterned(GetParam().streamSize, 9));
}

INSTANTIATE_TEST_SUITE_P(Files, CompoundFileDifat, ::testing::ValuesIn(difatCases()),
                         [](const auto& info) { return info.param.name; });

struct FaultShapeCase {
    std::string name;
    Fault fault;
    // An upper limit, so a fault may change fewer bytes, for instance when part of the new value
    // equals the old one.
    size_t maxChangedBytes;  // against the same file without the fault
    std::function<void(const FileView&)> check;
    // Used for the file with the fault and for the one without it, so that the two differ by the
    // fault alone.
    CompoundFileOptions options = {};
};

DirectoryView entryAt(const FileView& file, const std::string& path) {
    const auto id = file.find(path);
    // Not fatal: a missing path fails the test, and the zeroed entry returned below lets the check
    // run on without touching an empty optional.
    EXPECT_TRUE(id) << path;
    return id ? file.directory().at(*id) : DirectoryView{};
}

// The last sector a walk entered is one of the file's FAT (or DIFAT) sectors.
bool walkEndsIn(const ChainWalk& walk, const std::vector<uint32_t>& sectors) {
    // A FAT or DIFAT sector's own FAT entry is a marker, and a marker ends the walk. The sector
    // entered by mistake is therefore the last unit, with its marker in stop.
    return !walk.units.empty() && std::find(sectors.begin(), sectors.end(), walk.units.back()) != sectors.end();
}

// Each case pairs a fault with a check that it shows up in the file. Entries with a damaged name
// are read by id and not through find(): with length 7 only two units of "Small" are read, and the
// path would no longer match.
std::vector<FaultShapeCase> faultShapeCases() {
    return {
        {"TruncateFile", Fault::truncateAt(1000), 0,
         [](const FileView& f) { EXPECT_EQ(f.bytes().size(), 1000u); }},
        {"BadSignature", Fault::badSignature(), 1, [](const FileView& f) { EXPECT_NE(f.bytes()[7], 0xE1); }},
        {"SectorShift", Fault::sectorShift(12), 1, [](const FileView& f) { EXPECT_EQ(f.u16(0x1E), 12u); }},
        {"HeaderField", Fault::headerField("byteOrder", 0xFEFF), 2, [](const FileView& f) { EXPECT_EQ(f.u16(0x1C), 0xFEFFu); }},
        {"WideHeaderField", Fault::headerField("miniFatSectorCount", 0x01020304), 4,
         [](const FileView& f) { EXPECT_EQ(f.u32(0x40), 0x01020304u); }},
        {"LargeChainLoops", Fault::chainLoops("Big"), 4,
         [](const FileView& f) { EXPECT_TRUE(f.walkFat(entryAt(f, "Big").start).loops); }},
        {"MiniChainLoops", Fault::chainLoops("Small"), 4,
         [](const FileView& f) { EXPECT_TRUE(f.walkMiniFat(entryAt(f, "Small").start).loops); }},
        {"DirectoryChainLoops", Fault::chainLoops(kDirectoryChain), 4,
         [](const FileView& f) { EXPECT_TRUE(f.walkFat(f.u32(0x30)).loops); }},
        {"LargeChainLeavesFile", Fault::chainLeavesFile("Big"), 4,
         [](const FileView& f) {
             const ChainWalk walk = f.walkFat(entryAt(f, "Big").start);
             EXPECT_EQ(walk.stop, f.sectorCount());
             // The stream's 8192 bytes fill 16 sectors. One fewer is walked because the 15th link
             // is the one that points outside.
             EXPECT_EQ(walk.units.size(), 8192u / 512 - 1);
         }},
        {"MiniChainLeavesMiniStream", Fault::chainLeavesFile("Small2"), 4,
         [](const FileView& f) {
             const ChainWalk walk = f.walkMiniFat(entryAt(f, "Small2").start);
             // The stop value is a mini sector number, so multiplying by 64 gives its position,
             // which must be exactly where the mini stream ends.
             EXPECT_EQ(uint64_t{walk.stop} * 64, f.directory()[0].size) << "first mini sector past the mini stream";
         }},
        {"ChainEntersFatSector", Fault::chainEntersFatSector("Big"), 4,
         [](const FileView& f) { EXPECT_TRUE(walkEndsIn(f.walkFat(entryAt(f, "Big").start), f.fatSectors())); }},
        {"ChainEntersDifatSector", Fault::chainEntersDifatSector("Big"), 4,
         [](const FileView& f) { EXPECT_TRUE(walkEndsIn(f.walkFat(entryAt(f, "Big").start), f.difatSectors())); },
         {.minimumFatSectors = 110}},
        {"ChainLinkIsFatMarker", Fault::chainLinkIsMarker("Big", cfb::kFatSectorMarker), 4,
         [](const FileView& f) { EXPECT_EQ(f.walkFat(entryAt(f, "Big").start).stop, cfb::kFatSectorMarker); }},
        {"SizeBeyondChain", Fault::sizeBeyondChain("Big"), 8,
         [](const FileView& f) {
             const DirectoryView big = entryAt(f, "Big");
             // The chain can hold its number of sectors times the sector size, and the size
             // claimed must exceed that.
             EXPECT_GT(big.size, f.walkFat(big.start).units.size() * f.sectorSize());
         }},
        {"MiniStreamCutShort", Fault::miniStreamCutShort(), 12,
         [](const FileView& f) {
             // Small2's mini sectors run on past the shortened mini stream, which the root's size follows.
             EXPECT_TRUE(f.walkMiniFat(entryAt(f, "Small2").start).leavesTable);
             // The shortened size still covers whole sectors of the root's chain, so the root
             // entry agrees with its own chain and only the small stream is left out of bounds.
             EXPECT_EQ(f.directory()[0].size, f.walkFat(f.directory()[0].start).units.size() * uint64_t{f.sectorSize()});
         }},
        {"NameLengthOdd", Fault::nameLength("Small", 7), 1,
         [](const FileView& f) { EXPECT_EQ(f.directory()[1].nameLength, 7u); }},
        {"ObjectTypeThree", Fault::objectType("Small", 3), 1,
         [](const FileView& f) { EXPECT_EQ(f.directory()[1].type, 3u); }},
        {"SiblingLoop", Fault::siblingLoop("Small"), 4,
         [](const FileView& f) { EXPECT_TRUE(f.visitTree(f.directory(), f.directory()[0].child, [](uint32_t) {})); }},
        {"ChildLoop", Fault::childLoop("Storage"), 4,
         [](const FileView& f) {
             const auto entries = f.directory();
             // Going down from the storage arrives at the storage's own siblings again. find() is
             // unharmed, since it goes down only once for each component of the path.
             EXPECT_EQ(entries.at(*f.find("Storage")).child, entries[0].child) << "leads to the tree that holds it";
         }},
        {"SizeHighJunk", Fault::sizeHighJunk("Big", 0xDEADBEEF), 4,
         [](const FileView& f) { EXPECT_EQ(entryAt(f, "Big").size, 0xDEADBEEF00000000ull + 8192); }},
    };
}

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter,
// in place of the raw bytes of the struct.
void PrintTo(const FaultShapeCase& c, std::ostream* os) { *os << c.fault.describe(); }

class CompoundFileFaultShape : public ::testing::TestWithParam<FaultShapeCase> {};

// Each fault is where it claims to be, and changes no more than the one field it breaks.
TEST_P(CompoundFileFaultShape, BreaksOneFieldOnly) {
    const FaultShapeCase& c = GetParam();
    const auto clean = faultBaseFile(c.options).build();
    const auto broken = faultBaseFile(c.options).inject(c.fault).build();
    // A truncated file is compared only over the length both share. The bytes cut off are not
    // counted, which is why that case allows no change at all.
    const size_t common = std::min(clean.size(), broken.size());
    size_t changed = 0;
    for (size_t i = 0; i < common; ++i) changed += clean[i] != broken[i];
    // This limit would also hold if the fault had done nothing; the case's own check at the end
    // proves that it is there.
    EXPECT_LE(changed, c.maxChangedBytes) << c.fault.describe();
    // Junk in the upper half of a version 3 size is the one fault in the table after which the
    // file still counts as valid.
    EXPECT_EQ(c.fault.keepsFileValid(), c.fault.kind == Fault::Kind::SizeHighJunk);
    const FileView file(broken);
    c.check(file);
}

INSTANTIATE_TEST_SUITE_P(Faults, CompoundFileFaultShape, ::testing::ValuesIn(faultShapeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CompoundFileLayout, UnsortedSiblingsReverseTheOrderAndKeepEveryName) {
    CompoundFileWriter writer;
    for (size_t i = 0; i < 9; ++i) writer.addStream(siblingName(i), "x");
    // The empty path names the root, so it is the top-level tree that gets reversed.
    const auto bytes = writer.inject(Fault::unsortedSiblings("")).build();
    const FileView file(bytes);
    const auto entries = file.directory();
    const DirectoryView& top = entries.at(entries[0].child);
    // The next line uses this link as an index, so an absent left entry has to end the test here.
    ASSERT_NE(top.left, cfb::kNoStream);
    EXPECT_GT(compareDirectoryNames(entries.at(top.left).name, top.name), 0) << "the left subtree holds greater names";
    // Works in spite of the reversed order because find() visits the whole tree and does not steer
    // by comparisons.
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(file.find(siblingName(i))) << siblingName(i);
}

TEST(CompoundFileLayout, WriterRejectsWhatTheFormatCannotHold) {
    // Each attempt is wrapped in a function so that nothing throws while the table is built. A
    // name field holds 31 units and a terminator, hence the 32-unit case. The one-byte streams
    // live in mini sectors, where a FAT sector cannot be linked, and the empty stream has no link
    // to turn into a loop.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"version 5", [] { CompoundFileWriter({.majorVersion = 5}); }},
        {"32-unit name", [] { CompoundFileWriter().addStream(std::string(32, 'n'), "x"); }},
        {"colon in a name", [] { CompoundFileWriter().addStream("a:b", "x"); }},
        {"empty component", [] { CompoundFileWriter().addStream("A//B", "x"); }},
        {"same name but for case", [] { CompoundFileWriter().addStream("MN0", "x").addStream("mn0", "y"); }},
        {"same name but for a Latin-1 case", [] { CompoundFileWriter().addStream("Caf\xC3\xA9", "x").addStream("CAF\xC3\x89", "y"); }},
        {"name that is not UTF-8", [] { CompoundFileWriter().addStream("\xC3", "x"); }},
        {"stream below a stream", [] { CompoundFileWriter().addStream("A", "x").addStream("A/B", "y"); }},
        {"fault on a missing entry", [] { CompoundFileWriter().addStream("A", "x").inject(Fault::objectType("B", 3)).build(); }},
        {"junk in a version-4 size",
         [] { CompoundFileWriter({.majorVersion = 4}).addStream("A", "x").inject(Fault::sizeHighJunk("A")).build(); }},
        {"loop in an empty chain", [] { CompoundFileWriter().addStream("A", "").inject(Fault::chainLoops("A")).build(); }},
        {"FAT sector in a mini chain",
         [] { CompoundFileWriter().addStream("A", "x").inject(Fault::chainEntersFatSector("A")).build(); }},
        {"unknown header field", [] { CompoundFileWriter().addStream("A", "x").inject(Fault::headerField("colour", 1)).build(); }},
        {"truncation past the end", [] { CompoundFileWriter().addStream("A", "x").inject(Fault::truncateAt(1 << 20)).build(); }},
    };
    // The exception may come from the constructor, addStream(), inject() or build(); the attempt
    // as a whole has to end in invalid_argument, and another exception type fails the case.
    for (const auto& [name, attempt] : cases) EXPECT_THROW(attempt(), std::invalid_argument) << name;
}

TEST(CompoundFileLayout, WriteToPutsTheBuiltBytesInTheFile) {
    // The chained call works on a temporary that is gone at the end of this statement, so the
    // writer is initialised as an object of its own and not bound as a reference.
    const CompoundFileWriter writer = std::move(CompoundFileWriter().addStream("MN0", patterned(5000, 3)));
    const TemporaryFile file;
    writer.writeTo(file.path());
    // Sized from the file after writing, so a file that is too long or too short also fails the
    // comparison at the end.
    std::vector<uint8_t> written(std::filesystem::file_size(file.path()));
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), stream), written.size());
    std::fclose(stream);
    // The writer builds a second time here, so this also requires that repeated builds give the
    // same bytes.
    EXPECT_TRUE(written == writer.build());
}

}  // namespace
}  // namespace tarn::testing
