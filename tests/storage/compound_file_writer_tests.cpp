// The files the compound-file writer makes: their structure, read back field by field, and
// their round trip through the storage library's table. The structural checks keep the writer
// honest on its own (a fault really is where it claims to be, and only there); the round trips
// show that the library reads what the writer wrote and fails cleanly on every defect.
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
#include "reader/host/storage_io.h"
#include "storage/brindlio_api.h"
#include "tests/storage/storage_test_support.h"
#include "tests/support/compound_file_writer.h"
#include "tests/support/temporary_file.h"

namespace tarn::testing {
namespace {

using Fault = CompoundFileFault;

// The same bytes the library's other tests use: different at every position and per seed.
std::vector<uint8_t> patterned(size_t count, uint32_t seed) { return patternedBytes(count, seed); }

// ---------------------------------------------------------------------------------------------
// A plain reading of a built file, for the structural checks: every field through bounds-checked
// little-endian reads, every chain walked with a record of where and why it stopped.

struct ChainWalk {
    // A unit is added here only after its own link has been read, so a unit outside the table is
    // missing from this list and appears in stop instead.
    std::vector<uint32_t> units;  // sectors or mini sectors, in chain order
    uint32_t stop = cfb::kEndOfChain;  // the link value that ended the walk
    // Set when the walk comes back to a unit it has already entered. That unit is then the value
    // of stop and is not added to units a second time.
    bool loops = false;
    // Set when the unit in stop has no link to read, because it lies past the file or the mini
    // stream, or because the FAT or mini FAT is too short to cover it. A chain that ends on a
    // marker leaves both flags false.
    bool leavesTable = false;
};

// One 128-byte directory entry, decoded as stored with no judgement of its values, so that a check
// can look at a broken field. The nameLength field counts bytes and includes the terminating zero
// unit, so "MN0" is stored with 8, while name leaves the terminator out.
struct DirectoryView {
    std::u16string name;
    uint16_t nameLength;
    uint8_t type, colour;
    uint32_t left, right, child, start;
    uint64_t size;
};

// Reads a built file without caching anything: each call starts again from the header and follows
// the FAT, DIFAT or directory as the bytes give it. That costs repeated walks but leaves no state
// to go stale. The view keeps a reference, so the byte vector must outlive it; callers hold the
// built file in a local variable for that reason.
class FileView {
public:
    explicit FileView(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Reads width bytes, lowest first, so the bytes FE FF at an offset give 0xFFFE. A field
    // outside the file is reported as a test failure and read as 0, and the calling code then goes
    // on with that 0. Width may be at most 8.
    uint64_t field(size_t offset, size_t width) const {
        // The offset is tested first, so the subtraction on the right cannot wrap. Adding offset
        // and width instead could overflow for a huge offset and let it through.
        if (offset > bytes_.size() || width > bytes_.size() - offset) {
            ADD_FAILURE() << "field at " << offset << " lies outside the " << bytes_.size() << "-byte file";
            return 0;
        }
        uint64_t value = 0;
        // The loop runs from the last byte to the first, so the byte at the highest offset is
        // shifted furthest and ends up most significant.
        for (size_t i = width; i-- > 0;) value = (value << 8) | bytes_[offset + i];
        return value;
    }
    uint32_t u16(size_t offset) const { return static_cast<uint32_t>(field(offset, 2)); }
    uint32_t u32(size_t offset) const { return static_cast<uint32_t>(field(offset, 4)); }

    // The header stores the power of two: 9 gives 512 bytes and 12 gives 4096. The shift must be
    // below 32 for this to be defined, so a check of a file with a broken shift should read the
    // raw field.
    uint32_t sectorSize() const { return 1u << u16(0x1E); }
    uint32_t entriesPerSector() const { return sectorSize() / 4; }
    // The header takes up one whole sector, so sector 0 begins one sector into the file: at 512 in
    // version 3 and at 4096 in version 4. The sector number is widened before the product, which
    // could exceed 32 bits for a far-off sector.
    size_t sectorOffset(uint32_t sector) const { return (size_t{sector} + 1) * sectorSize(); }
    // Whole sectors after the header; a partial one at the end is dropped by the division. The
    // file must hold at least one sector, or the subtraction wraps.
    uint32_t sectorCount() const { return static_cast<uint32_t>(bytes_.size() / sectorSize() - 1); }

    // The header's 109 entries, then the DIFAT chain.
    std::vector<uint32_t> fatSectors() const {
        std::vector<uint32_t> sectors;
        const uint32_t count = u32(0x2C);
        // Stops at the count in the header field, so unused slots of the header's list are not
        // taken for sectors. A file with 5 FAT sectors reads 5 slots and leaves the other 104
        // alone.
        for (uint32_t i = 0; i < cfb::kHeaderDifatEntries && sectors.size() < count; ++i) sectors.push_back(u32(0x4C + 4 * i));
        for (uint32_t difat : difatSectors()) {
            // The last slot of a DIFAT sector is the link to the next one and not a FAT sector, so
            // a 512-byte sector yields 127 entries and a 4096-byte one 1023.
            for (uint32_t s = 0; s + 1 < entriesPerSector() && sectors.size() < count; ++s)
                sectors.push_back(u32(sectorOffset(difat) + 4 * s));
        }
        return sectors;
    }
    std::vector<uint32_t> difatSectors() const {
        std::vector<uint32_t> sectors;
        // Each pass records the sector and takes the next link from its last four bytes:
        // emplace_back returns the element just added, which feeds straight into sectorOffset. The
        // count from the header bounds the loop, so a DIFAT chain that runs in a circle still
        // ends.
        for (uint32_t next = u32(0x44); next != cfb::kEndOfChain && sectors.size() < u32(0x48);)
            next = u32(sectorOffset(sectors.emplace_back(next)) + sectorSize() - 4);
        return sectors;
    }

    // The link stored for a sector, or nothing when the sector lies past the end of the file or
    // the FAT does not reach it. With 128 entries per sector, sector 130 is entry 2 of the second
    // FAT sector, 8 bytes into it.
    std::optional<uint32_t> fatEntry(uint32_t sector) const {
        const auto fat = fatSectors();
        if (sector >= sectorCount()) return std::nullopt;
        if (sector / entriesPerSector() >= fat.size()) return std::nullopt;
        return u32(sectorOffset(fat[sector / entriesPerSector()]) + 4 * (sector % entriesPerSector()));
    }
    // The same lookup for mini sectors, with the mini FAT found through its own chain in the FAT.
    // The root entry's size sets the limit: if it is 128, mini sectors 0 and 1 exist and 2 does
    // not, even if the mini FAT has a slot for it. The directory must have at least its root
    // entry, or at() throws.
    std::optional<uint32_t> miniFatEntry(uint32_t miniSector) const {
        const ChainWalk miniFat = walkFat(u32(0x3C));
        if (uint64_t{miniSector} * cfb::kMiniSectorSize >= directory().at(0).size) return std::nullopt;
        if (miniSector / entriesPerSector() >= miniFat.units.size()) return std::nullopt;
        return u32(sectorOffset(miniFat.units[miniSector / entriesPerSector()]) + 4 * (miniSector % entriesPerSector()));
    }

    // `next` gives a unit's link, or nothing when the unit lies outside the file (the mini
    // stream for mini sectors).
    ChainWalk walk(uint32_t start, const std::function<std::optional<uint32_t>(uint32_t)>& next) const {
        ChainWalk walk;
        std::set<uint32_t> seen;
        for (uint32_t unit = start;;) {
            // Recorded before any of the tests below, so stop names the value that ended the walk
            // whichever way it ends.
            walk.stop = unit;
            // Ordinary sector numbers go up to 0xFFFFFFFA; the values above are reserved for
            // markers such as end of chain, free, FAT and DIFAT. A chain led into a FAT sector
            // therefore takes that sector as a unit and ends on the marker stored for it.
            if (unit > 0xFFFFFFFAu) return walk;  // end of chain or a marker
            // The set bounds the walk on a chain that loops: a unit can be entered once, so the
            // walk takes no more steps than there are units.
            if (!seen.insert(unit).second) {
                walk.loops = true;
                return walk;
            }
            const auto link = next(unit);
            if (!link) {
                walk.leavesTable = true;
                return walk;
            }
            // Added after the link is known to exist. Callers may therefore turn each unit of a
            // FAT walk into an offset without leaving the file.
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

    // Reads the entries in the order of the directory's sector chain, so an entry's index in the
    // result is its id, the number that left, right and child refer to. Unused slots are kept for
    // that reason: dropping one would shift the ids after it. The root is entry 0.
    std::vector<DirectoryView> directory() const {
        std::vector<DirectoryView> entries;
        for (uint32_t sector : walkFat(u32(0x30)).units) {
            // A 512-byte sector holds 4 entries of 128 bytes and a 4096-byte one holds 32.
            for (uint32_t slot = 0; slot < sectorSize() / cfb::kDirectoryEntrySize; ++slot) {
                const size_t base = sectorOffset(sector) + slot * cfb::kDirectoryEntrySize;
                DirectoryView entry{};
                entry.nameLength = static_cast<uint16_t>(u16(base + 0x40));
                // Half the byte length is the number of units, and the last is the terminator: a
                // length of 8 reads 3 units. The clamp to 64 keeps a false length inside the name
                // field, and adding 1 to i, where subtracting from the count could wrap, makes a
                // length of 0 or 1 read nothing.
                for (uint32_t i = 0; i + 1 < std::min<uint32_t>(entry.nameLength, 64) / 2; ++i)
                    entry.name.push_back(static_cast<char16_t>(u16(base + 2 * i)));
                entry.type = static_cast<uint8_t>(field(base + 0x42, 1));
                entry.colour = static_cast<uint8_t>(field(base + 0x43, 1));
                entry.left = u32(base + 0x44);
                entry.right = u32(base + 0x48);
                entry.child = u32(base + 0x4C);
                entry.start = u32(base + 0x74);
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
        // The search starts at the root, entry 0, and steps down by one component per pass. For
        // "Storage/Inner" it looks for "Storage" among the root's children and then for "Inner"
        // among the children of the entry found.
        uint32_t id = 0;
        size_t begin = 0;
        // The comparison includes equality so that a trailing slash still yields one last, empty
        // component, which is looked up like the others. After the last real component, begin is
        // one past the size and the loop ends.
        while (begin <= path.size()) {
            // With no further slash, find returns npos and the minimum turns it into the end of
            // the path.
            const size_t slash = std::min(path.find('/', begin), path.size());
            // Each char is widened on its own to one unit, which is right for ASCII and would not
            // decode UTF-8.
            const std::u16string name(path.begin() + begin, path.begin() + slash);
            std::optional<uint32_t> found;
            // The whole tree is visited even after a match. A descent guided by name order would
            // miss entries in a tree whose order was broken on purpose.
            visitTree(entries, entries.at(id).child, [&](uint32_t member) {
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
        // The pending list takes the place of recursion, and the set ensures that an entry is
        // visited once even when the links form a circle.
        std::set<uint32_t> seen;
        std::vector<uint32_t> pending{top};
        bool loops = false;
        while (!pending.empty()) {
            const uint32_t id = pending.back();
            pending.pop_back();
            // A missing child and an id beyond the directory are both passed over, so a wild link
            // neither fails the visit nor counts as a loop.
            if (id == cfb::kNoStream || id >= entries.size()) continue;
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

    // Collects a stream's contents through the FAT or the mini FAT. A chain that ends too soon
    // gives fewer bytes than entry.size and no failure here, so callers compare the result with
    // the expected bytes. The last unit is cut to what remains: 65 bytes take 64 from the first
    // mini sector and 1 from the second.
    std::vector<uint8_t> streamBytes(const DirectoryView& entry) const {
        // The size alone decides where a stream is kept: 4095 bytes go to the mini stream, 4096 to
        // sectors of their own.
        const bool mini = entry.size < cfb::kMiniStreamCutoff;
        const uint32_t unit = mini ? cfb::kMiniSectorSize : sectorSize();
        const ChainWalk chain = mini ? walkMiniFat(entry.start) : walkFat(entry.start);
        // The mini stream is itself a chain of ordinary sectors that starts at the root entry's
        // start field.
        const ChainWalk miniStream = walkFat(directory().at(0).start);
        std::vector<uint8_t> bytes;
        for (uint32_t u : chain.units) {
            // Ends the copy once the size is reached, even if the chain goes on. An empty stream
            // copies nothing.
            if (bytes.size() >= entry.size) break;
            const size_t count = std::min<size_t>(unit, entry.size - bytes.size());
            size_t offset = sectorOffset(u);
            if (mini) {
                // A mini sector number is a position in the mini stream, not in the file. With
                // 512-byte sectors, mini sector 70 begins at byte 4480, which is 384 bytes into
                // the ninth sector of the mini stream's chain.
                const size_t inMiniStream = size_t{u} * cfb::kMiniSectorSize;
                offset = sectorOffset(miniStream.units.at(inMiniStream / sectorSize())) + inMiniStream % sectorSize();
            }
            for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(field(offset + i, 1)));
        }
        return bytes;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    // Not owned and not copied; a view of a temporary vector would dangle.
    const std::vector<uint8_t>& bytes_;
};

// ---------------------------------------------------------------------------------------------
// Structure

class CompoundFileVersions : public ::testing::TestWithParam<int> {};

// Pins the header by literal offsets and values, independent of the writer's own constants, so
// that a wrong constant in shared code cannot agree with itself. The 5000-byte stream lies above
// the cutoff and so has ordinary sectors of its own.
TEST_P(CompoundFileVersions, HeaderCarriesTheVersionsFields) {
    const int version = GetParam();
    const auto bytes = CompoundFileWriter({.majorVersion = version}).addStream("MN0", patterned(5000, 1)).build();
    const FileView file(bytes);
    const std::vector<uint8_t> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));
    EXPECT_EQ(file.u16(0x18), 0x003Eu);
    EXPECT_EQ(file.u16(0x1A), static_cast<uint32_t>(version));
    EXPECT_EQ(file.u16(0x1C), 0xFFFEu);
    EXPECT_EQ(file.u16(0x1E), version == 4 ? 12u : 9u);
    EXPECT_EQ(file.u16(0x20), 6u);
    EXPECT_EQ(file.u32(0x38), 4096u);
    EXPECT_EQ(bytes.size() % file.sectorSize(), 0u);
    // Version 3 leaves the directory sector count zero; version 4 counts them.
    EXPECT_EQ(file.u32(0x28), version == 4 ? file.walkFat(file.u32(0x30)).units.size() : 0u);
    // The header's fields fill the first 512 bytes, but in version 4 sector 0 begins at 4096, so
    // the gap between the two has to be padding.
    if (version == 4) {
        EXPECT_TRUE(std::all_of(bytes.begin() + 512, bytes.begin() + 4096, [](uint8_t b) { return b == 0; }))
            << "the rest of a version-4 header sector must be zero";
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CompoundFileVersions, ::testing::Values(3, 4),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// Streams on both sides of the mini-stream cutoff and of the sector sizes land where the format
// puts them and read back whole, with chains contiguous or dealt out.
struct PlacementCase {
    int version;
    bool interleave;
};

// GoogleTest finds this function by its name and argument type and uses it when it prints a
// parameter.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << "version " << c.version << (c.interleave ? ", interleaved" : ""); }

// Shared by the structural placement tests and the library round trips, so that both cover the
// same four layouts.
const PlacementCase kPlacementCases[] = {{3, false}, {3, true}, {4, false}, {4, true}};

// Test names may hold only letters, digits and underscores and must be unique in a suite, so the
// two fields become names such as "V3Interleaved".
std::string placementCaseName(const ::testing::TestParamInfo<PlacementCase>& info) {
    return "V" + std::to_string(info.param.version) + (info.param.interleave ? "Interleaved" : "Contiguous");
}

class CompoundFilePlacement : public ::testing::TestWithParam<PlacementCase> {};

// The sizes sit just below, on and above the 64-byte mini sector and the 4096-byte cutoff, with
// larger ones that need several sectors in either version. The index serves as both name and seed,
// so a stream read from a neighbour's sectors shows up as different bytes.
TEST_P(CompoundFilePlacement, StreamsLandInTheMiniStreamOnlyBelowTheCutoff) {
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 9000, 20000};
    CompoundFileWriter writer({.majorVersion = GetParam().version, .interleaveChains = GetParam().interleave});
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
        // Rounds up to whole mini sectors. The sizes 1, 63, 64, 65 and 4095 take 64, 64, 64, 128
        // and 4096 bytes, which makes 4416 for the root's size below; streams of 4096 bytes and
        // more add nothing.
        if (sizes[i] > 0 && sizes[i] < 4096) miniBytes += (sizes[i] + 63) / 64 * 64;
        const ChainWalk chain = sizes[i] < 4096 ? file.walkMiniFat(entry.start) : file.walkFat(entry.start);
        EXPECT_FALSE(chain.loops || chain.leavesTable);
        EXPECT_EQ(file.streamBytes(entry), patterned(sizes[i], i));
    }
    EXPECT_EQ(entries[0].size, miniBytes) << "the root's size is the mini sectors used";
    EXPECT_EQ(entries[0].type, cfb::kRoot);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompoundFilePlacement,
                         ::testing::ValuesIn(kPlacementCases), placementCaseName);

// Both streams exceed the cutoff, so they have FAT chains whose sectors can be dealt out in turn.
// Without this test the interleaved cases could quietly run on contiguous files and prove nothing
// about jumps.
TEST(CompoundFileLayout, InterleavedChainsAreNotContiguous) {
    const auto bytes = CompoundFileWriter({.interleaveChains = true})
                           .addStream("A", patterned(5000, 1))
                           .addStream("B", patterned(5000, 2))
                           .build();
    const FileView file(bytes);
    const ChainWalk chain = file.walkFat(file.directory().at(*file.find("A")).start);
    ASSERT_GE(chain.units.size(), 2u);
    EXPECT_NE(chain.units[1], chain.units[0] + 1);
}

// A red-black tree check: name order (by the format's comparison), a black top, no red entry
// with a red child and one black count on every path. Returns that count.
int checkRedBlack(const std::vector<DirectoryView>& entries, uint32_t id, bool parentRed, const std::u16string* lower,
                  const std::u16string* upper) {
    // A missing child counts as one black level, so the absent sides of a leaf are compared like
    // subtrees. The recursion keeps no record of visited entries and must be given a tree without
    // loops.
    if (id == cfb::kNoStream) return 1;
    const DirectoryView& entry = entries.at(id);
    const std::string where = "entry " + std::to_string(id);
    // The bounds come from the ancestors, not just the parent, so an entry deep in a left subtree
    // is still held below the top's name. The comparison is strict, which also rules out two names
    // that differ only in case.
    EXPECT_TRUE(!lower || compareDirectoryNames(entry.name, *lower) > 0) << where << " is out of order";
    EXPECT_TRUE(!upper || compareDirectoryNames(entry.name, *upper) < 0) << where << " is out of order";
    const bool red = entry.colour == cfb::kRed;
    EXPECT_FALSE(red && parentRed) << where << " is red below a red entry";
    const int left = checkRedBlack(entries, entry.left, red, lower, &entry.name);
    const int right = checkRedBlack(entries, entry.right, red, &entry.name, upper);
    EXPECT_EQ(left, right) << where << " has unequal black heights";
    // One side's count is enough, as a difference between the two has just been reported. A red
    // entry adds nothing: a black top with two red leaves gives 2.
    return left + (red ? 0 : 1);
}

// Names of mixed lengths and cases, so that both parts of the order matter.
std::string siblingName(size_t i) { return std::string(1 + i % 5, static_cast<char>((i % 2 ? 'a' : 'A') + i % 26)) + std::to_string(i); }

// Runs through each count from 1 to 40, because full trees and trees with a partly filled bottom
// level need different colouring. The streams sit in a storage, so the tree under test hangs from
// the child field of "Box" and not from the root.
TEST(CompoundFileLayout, SiblingTreesAreRedBlackInNameOrderForEveryCount) {
    for (size_t count = 1; count <= 40; ++count) {
        SCOPED_TRACE(std::to_string(count) + " children");
        CompoundFileWriter writer;
        for (size_t i = 0; i < count; ++i) writer.addStream("Box/" + siblingName(i), "x");
        const auto bytes = writer.build();
        const FileView file(bytes);
        const auto entries = file.directory();
        const uint32_t top = entries.at(*file.find("Box")).child;
        EXPECT_EQ(entries.at(top).colour, cfb::kBlack) << "the top of a tree is black";
        checkRedBlack(entries, top, false, nullptr, nullptr);
        size_t members = 0;
        // The visit confirms what the colour check does not: the tree holds exactly the names
        // added, and no link leads back.
        EXPECT_FALSE(file.visitTree(entries, top, [&](uint32_t) { ++members; }));
        EXPECT_EQ(members, count);
    }
}

// Length decides first, so "B" comes before "AA"; only names of equal length are compared unit by
// unit after upper-casing. A reader that descends the tree by another order would miss entries.
TEST(CompoundFileLayout, NamesCompareByLengthThenUpperCasedUnits) {
    struct Case {
        std::u16string left, right;
        int sign;
    };
    // The literal with the control character is split in two because a hex escape takes as many
    // hex digits as follow, and the C of "Comp" is one.
    const Case cases[] = {
        {u"B", u"AA", -1},      {u"a", u"B", -1},     {u"ab", u"AB", 0},   {u"MN0", u"mn0", 0},
        {u"\u00E9", u"\u00C9", 0}, {u"Z", u"a", 1},      {u"_", u"a", 1} /* upper-cased: 0x5F after 0x41 */,    {u"\x01" u"Comp", u"Comp", 1},
    };
    for (const Case& c : cases) {
        const int result = compareDirectoryNames(c.left, c.right);
        // The comparison promises only a sign, so the result is reduced to -1, 0 or 1 before it is
        // matched. The pointer difference gives the case's index for the message.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << "case " << (&c - cases);
    }
}

struct DifatCase {
    std::string name;
    CompoundFileOptions options;
    size_t streamSize;
};

void PrintTo(const DifatCase& c, std::ostream* os) { *os << c.name; }

// A large version-3 file needs more than 109 FAT sectors by itself; padding the FAT takes a small
// file of either version there (two DIFAT sectors in the version-4 case).
std::vector<DifatCase> difatCases() {
    // 7,300,000 bytes fill 14,258 sectors of 512 bytes. At 128 links per FAT sector these alone
    // need 112 FAT sectors, 3 more than the header can list. The padded cases get past 109 with a
    // stream of 10,000 bytes.
    return {{"V3LargeFile", {.majorVersion = 3}, 7'300'000},
            {"V3PaddedFat", {.majorVersion = 3, .minimumFatSectors = 300}, 10'000},
            {"V4PaddedFatTwoDifatSectors", {.majorVersion = 4, .minimumFatSectors = 1200}, 10'000}};
}

class CompoundFileDifat : public ::testing::TestWithParam<DifatCase> {};

// More than 109 FAT sectors, from a large file or from a padded FAT: the DIFAT chain lists every
// FAT sector, each marked FATSECT, and the DIFAT sectors are marked DIFSECT.
TEST_P(CompoundFileDifat, ChainListsEveryFatSector) {
    const auto bytes = CompoundFileWriter(GetParam().options).addStream("Big", patterned(GetParam().streamSize, 9)).build();
    const FileView file(bytes);
    const auto fat = file.fatSectors();
    const auto difat = file.difatSectors();
    // Fatal, since the checks below take the last DIFAT sector and would have none to take in a
    // file whose FAT fits in the header's list.
    ASSERT_GT(fat.size(), cfb::kHeaderDifatEntries);
    EXPECT_EQ(fat.size(), file.u32(0x2C));
    EXPECT_EQ(difat.size(), file.u32(0x48));
    // Rounds up the number of DIFAT sectors. With 300 FAT sectors in version 3, 191 are left over
    // after the header's 109, and (191 + 126) / 127 gives 2.
    EXPECT_EQ(difat.size(), (fat.size() - cfb::kHeaderDifatEntries + file.entriesPerSector() - 2) / (file.entriesPerSector() - 1));
    EXPECT_EQ(file.u32(file.sectorOffset(difat.back()) + file.sectorSize() - 4), cfb::kEndOfChain);
    EXPECT_EQ(std::set<uint32_t>(fat.begin(), fat.end()).size(), fat.size()) << "a FAT sector listed twice";
    // The FAT has an entry for its own sectors too. The marker there keeps them from being taken
    // for free space or for part of a stream.
    for (uint32_t sector : fat) EXPECT_EQ(file.fatEntry(sector), cfb::kFatSectorMarker);
    for (uint32_t sector : difat) EXPECT_EQ(file.fatEntry(sector), cfb::kDifatSectorMarker);
    const auto id = file.find("Big");
    ASSERT_TRUE(id);
    EXPECT_EQ(file.streamBytes(file.directory().at(*id)), patterned(GetParam().streamSize, 9));
}

INSTANTIATE_TEST_SUITE_P(Files, CompoundFileDifat, ::testing::ValuesIn(difatCases()),
                         [](const auto& info) { return info.param.name; });

// The file every fault case starts from: a mini stream and a large stream at the root, a
// storage, and enough mini streams for two mini FAT sectors and a directory of two sectors
// (version 3). "Big" is the last large stream and "Small2" the last mini stream laid out.
const std::vector<std::pair<std::string, std::vector<uint8_t>>>& faultBaseStreams() {
    // The three mini streams take 47, 63 and 63 mini sectors. That is 173 in all, more than the
    // 128 links of one mini FAT sector in version 3. The root, one storage and four streams make
    // six directory entries, where a 512-byte sector holds four.
    static const std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {
        {"Small", patterned(3000, 1)},
        {"Storage/Inner", patterned(4000, 2)},
        {"Small2", patterned(4000, 3)},
        {"Big", patterned(8192, 4)},
    };
    return streams;
}

// Returns a fresh writer each time, so a fault injected by one case cannot reach another.
CompoundFileWriter faultBaseFile(CompoundFileOptions options = {}) {
    CompoundFileWriter writer(options);
    for (const auto& [path, bytes] : faultBaseStreams()) writer.addStream(path, bytes);
    return writer;
}

// An unknown path gives a reference to an empty static vector, which stays valid after the return,
// so a comparison with it fails for any stream that has bytes.
const std::vector<uint8_t>& faultBaseBytesOf(const std::string& path) {
    for (const auto& [name, bytes] : faultBaseStreams())
        if (name == path) return bytes;
    static const std::vector<uint8_t> none;
    return none;
}

// One fault, the most bytes it may alter and a check that finds it in the built file. The options
// apply to both the clean and the broken file, so that they differ by the fault alone.
struct FaultShapeCase {
    std::string name;
    Fault fault;
    size_t maxChangedBytes;  // against the same file without the fault
    std::function<void(const FileView&)> check;
    CompoundFileOptions options = {};
};

DirectoryView entryAt(const FileView& file, const std::string& path) {
    const auto id = file.find(path);
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value. A
    // missing entry comes back zeroed, and the caller's own check then goes on with that.
    EXPECT_TRUE(id) << path;
    return id ? file.directory().at(*id) : DirectoryView{};
}

// The last sector a walk entered is one of the file's FAT (or DIFAT) sectors.
bool walkEndsIn(const ChainWalk& walk, const std::vector<uint32_t>& sectors) {
    // Works because the FAT entry of such a sector is a marker: the walk takes the sector as a
    // unit, meets the marker and stops, which leaves that sector last.
    return !walk.units.empty() && std::find(sectors.begin(), sectors.end(), walk.units.back()) != sectors.end();
}

// The byte limits follow the width of what is broken: 4 for a link, 8 for a size, 12 for the mini
// stream, where a link and the root's size may change together. Truncation has a limit of 0
// because only the bytes both files have are compared. The name-length case takes "Small" by its
// index, 1: with a length of 7 the view reads just "Sm", and a search by name would fail.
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
             // The first sector number past the end, so the walk stops there with no link to read.
             EXPECT_EQ(walk.stop, f.sectorCount());
             // The stream's 8192 bytes are 16 sectors of 512. The walk gets through 15, so the
             // link that was bent is the one that led to the last sector.
             EXPECT_EQ(walk.units.size(), 8192u / 512 - 1);
         }},
        {"MiniChainLeavesMiniStream", Fault::chainLeavesFile("Small2"), 4,
         [](const FileView& f) {
             const ChainWalk walk = f.walkMiniFat(entryAt(f, "Small2").start);
             // Multiplied by 64, the number at which the walk stopped must equal the size of the
             // mini stream: the nearest value out of range, which an off-by-one bounds check would
             // let through.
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
             // The walk still ends normally; only the size promises more than the chain's sectors
             // can hold.
             EXPECT_GT(big.size, f.walkFat(big.start).units.size() * f.sectorSize());
         }},
        {"MiniStreamCutShort", Fault::miniStreamCutShort(), 12,
         [](const FileView& f) {
             // Small2's mini sectors run on past the shortened mini stream, which the root's size follows.
             EXPECT_TRUE(f.walkMiniFat(entryAt(f, "Small2").start).leavesTable);
             // The shortened size must match the shortened chain exactly. Otherwise a reader might
             // object to the root entry itself and never meet the mini sectors that are now cut
             // off.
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
             // Compares the ids of the two tops. As the storage's child is the top of the root's
             // tree, going down into "Storage" leads back to the tree that contains "Storage".
             const auto entries = f.directory();
             EXPECT_EQ(entries.at(*f.find("Storage")).child, entries[0].child) << "leads to the tree that holds it";
         }},
        {"SizeHighJunk", Fault::sizeHighJunk("Big", 0xDEADBEEF), 4,
         [](const FileView& f) { EXPECT_EQ(entryAt(f, "Big").size, 0xDEADBEEF00000000ull + 8192); }},
    };
}

void PrintTo(const FaultShapeCase& c, std::ostream* os) { *os << c.fault.describe(); }

class CompoundFileFaultShape : public ::testing::TestWithParam<FaultShapeCase> {};

// Each fault is where it claims to be, and changes no more than the one field it breaks.
TEST_P(CompoundFileFaultShape, BreaksOneFieldOnly) {
    const FaultShapeCase& c = GetParam();
    // Two separate builds from the same streams and options; the count of changed bytes relies on
    // the writer giving the same bytes for the same input.
    const auto clean = faultBaseFile(c.options).build();
    const auto broken = faultBaseFile(c.options).inject(c.fault).build();
    const size_t common = std::min(clean.size(), broken.size());
    size_t changed = 0;
    // Each differing byte adds one. A field may change in fewer bytes than it is wide when old and
    // new values share some, which is why the limit is an upper bound.
    for (size_t i = 0; i < common; ++i) changed += clean[i] != broken[i];
    EXPECT_LE(changed, c.maxChangedBytes) << c.fault.describe();
    // Of the faults in this list, junk in the size's high half is the one that readers have to
    // accept; the library tests rely on the same distinction.
    EXPECT_EQ(c.fault.keepsFileValid(), c.fault.kind == Fault::Kind::SizeHighJunk);
    const FileView file(broken);
    c.check(file);
}

INSTANTIATE_TEST_SUITE_P(Faults, CompoundFileFaultShape, ::testing::ValuesIn(faultShapeCases()),
                         [](const auto& info) { return info.param.name; });

// Reversing a tree's order must leave its links whole, so two things are checked: a greater name
// on the left of the top, and each name still found by the search that ignores order.
TEST(CompoundFileLayout, UnsortedSiblingsReverseTheOrderAndKeepEveryName) {
    CompoundFileWriter writer;
    for (size_t i = 0; i < 9; ++i) writer.addStream(siblingName(i), "x");
    const auto bytes = writer.inject(Fault::unsortedSiblings("")).build();
    const FileView file(bytes);
    const auto entries = file.directory();
    const DirectoryView& top = entries.at(entries[0].child);
    // Fatal, because the next line uses the id as an index, and the value for no entry is far out
    // of range.
    ASSERT_NE(top.left, cfb::kNoStream);
    EXPECT_GT(compareDirectoryNames(entries.at(top.left).name, top.name), 0) << "the left subtree holds greater names";
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(file.find(siblingName(i))) << siblingName(i);
}

// The exception may come from the constructor, from addStream or from build. Name and path errors
// show as soon as a stream is added, while the fault cases go on to build, where the target must
// exist and be able to carry the fault. A one-byte stream, for example, has no FAT chain that
// could enter a FAT sector, and an empty one has no link to bend.
TEST(CompoundFileLayout, WriterRejectsWhatTheFormatCannotHold) {
    // The limits come from the format: 31 units and a terminator fill the 64-byte name field, so
    // 32 are too many, and a version-4 size uses all 64 bits, so its high half cannot hold junk.
    // The case for invalid UTF-8 is a lead byte with nothing after it.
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
    for (const auto& [name, attempt] : cases) EXPECT_THROW(attempt(), std::invalid_argument) << name;
}

TEST(CompoundFileLayout, WriteToPutsTheBuiltBytesInTheFile) {
    // The writer is moved out of the temporary within the same statement and kept, as it is needed
    // twice: to write the file and to build the bytes to compare with.
    const CompoundFileWriter writer = std::move(CompoundFileWriter().addStream("MN0", patterned(5000, 3)));
    const TemporaryFile file;
    writer.writeTo(file.path());
    std::vector<uint8_t> written(std::filesystem::file_size(file.path()));
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), stream), written.size());
    std::fclose(stream);
    // Building again after writing also shows that a build leaves the writer unchanged and gives
    // the same bytes each time.
    EXPECT_TRUE(written == writer.build());
}

TEST(TemporaryFileTest, HoldsItsBytesAndIsGoneAfterScope) {
    std::string path;
    {
        const std::vector<uint8_t> bytes = {1, 2, 3};
        TemporaryFile file(bytes, ".bin");
        TemporaryFile other;
        // Copied before the move below, and declared outside the block so that the path can be
        // looked up after the objects are gone.
        path = file.path();
        EXPECT_NE(path, other.path());
        EXPECT_EQ(std::filesystem::file_size(path), 3u);
        EXPECT_TRUE(path.ends_with(".bin"));
        TemporaryFile moved(std::move(file));
        EXPECT_EQ(moved.path(), path);
        // The object moved from gives up its path, so the file has one owner and is still there
        // under the new one.
        EXPECT_TRUE(file.path().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---------------------------------------------------------------------------------------------
// Round trips through the storage library's table

enum class Way { DocumentHandle, SecondHandle };

// Listed in the order of the steps in readStream, so the value tells how far an attempt got before
// it stopped.
enum class Outcome { OpenFailed, SecondHandleFailed, SelectFailed, SeekFailed, ReadFailed, Read };

const char* outcomeName(Outcome outcome) {
    // There is no default label, so a compiler can warn when a new outcome has no text. The return
    // after the switch covers a value outside the enumeration.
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

// Starts as a failed open, so readStream can return it untouched when there is no document.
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
    // GoogleTest calls this after the test body even when a fatal assertion cut the body short, so
    // the count covers failed tests too. A test that stops early must still close its handles, or
    // the leak is reported on top of the real failure.
    void TearDown() override {
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "a host block outlived the handles";
        EXPECT_EQ(allocator.invalidFrees(), 0u);
    }

    // The caller owns the handle and must close it before TearDown counts the blocks.
    StorageHandle open(const TemporaryFile& file) { return io.openDocument(file.c_str(), allocator.block()); }

    // The stream's whole contents from the current position 0: its size from a seek to the end,
    // then one read that asks for a little more than that.
    Attempt readWhole(StorageHandle handle, Attempt attempt) {
        // A seek returns the new position, so a seek to the end returns the size. The second seek
        // has to return 0, which confirms that the position is back at the start before the read.
        const uint32_t size = io.seek(handle, 0, kSeekFromEnd);
        if (size == kStorageIoFailure || io.seek(handle, 0, kSeekFromStart) != 0) {
            attempt.outcome = Outcome::SeekFailed;
            return attempt;
        }
        // The 16 spare bytes expose a read that goes past the stream's end: it would return more
        // than the size, and the comparison with the expected bytes would fail.
        attempt.bytes.resize(size_t{size} + 16);
        const uint32_t count = io.read(handle, attempt.bytes.data(), size + 16);
        // Cut to what was actually read, so leftover zeros from the resize cannot pass for stream
        // contents. A failed read leaves no bytes.
        attempt.bytes.resize(count == kStorageIoFailure ? 0 : count);
        attempt.outcome = count == kStorageIoFailure ? Outcome::ReadFailed : Outcome::Read;
        return attempt;
    }

    // Opens the document through the table; on failure a second try through the library's
    // diagnostic entry records why (and is closed again should it succeed after all).
    StorageHandle openFor(const TemporaryFile& file, Attempt& attempt) {
        StorageHandle document = io.openDocument(file.c_str(), allocator.block());
        if (document) return document;
        // The handle from the retry serves no purpose but the status, so it is closed at once and
        // the attempt still counts as a failed open.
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
        // With the document way both variables name the same handle, which is why the cleanup
        // below compares them before it closes the second one.
        StorageHandle handle = way == Way::SecondHandle ? io.openSecondHandle(document) : document;
        int32_t namedSize = 0;
        if (!handle) {
            attempt.outcome = Outcome::SecondHandleFailed;
        } else if (way == Way::SecondHandle ? (namedSize = io.openNamedStream(handle, name.c_str(), kStorageNamedStreamMode)) > 0
                                            : io.selectStream(handle, name.c_str()) != 0) {
            // Reached when the selection succeeded. For a second handle the condition above has
            // also stored the reported size in namedSize, which is compared with the bytes read.
            attempt = readWhole(handle, attempt);
            // Slot 14 treats a size of zero as failure, so an empty stream never gets this far.
            EXPECT_TRUE(way == Way::DocumentHandle || attempt.outcome != Outcome::Read ||
                        static_cast<size_t>(namedSize) == attempt.bytes.size())
                << "the size slot 14 reports is the size read";
        } else {
            attempt.outcome = Outcome::SelectFailed;
        }
        // Must come before the handle is closed, and from the handle that did the work, as that is
        // the one whose last status describes the failure.
        if (handle) attempt.status = brindlioLastStatus(handle);
        // The closing call sits at the end of a short-circuit expression: it runs only for a
        // second handle that was opened. The check is non-fatal and comes first, so the document
        // is closed afterwards in any case.
        EXPECT_TRUE(!handle || handle == document || io.closeSecondHandle(handle) != 0) << "closing the second handle";
        io.closeDocument(document);
        return attempt;
    }

    // Opens the file anew for each way of naming the stream, so the second reading cannot profit
    // from state left by the first. The fatal checks end this helper, not the test that called it.
    void expectReadsBack(const TemporaryFile& file, const std::string& name, const std::vector<uint8_t>& expected) {
        const Attempt viaDocument = readStream(file, name, Way::DocumentHandle);
        ASSERT_EQ(viaDocument.outcome, Outcome::Read) << name << ": " << viaDocument.explain();
        EXPECT_TRUE(viaDocument.bytes == expected) << name << " read back different bytes through the document handle";
        if (expected.empty()) return;  // slot 14 reports a size of zero as failure
        const Attempt viaSecond = readStream(file, name, Way::SecondHandle);
        ASSERT_EQ(viaSecond.outcome, Outcome::Read) << name << ": " << viaSecond.explain();
        EXPECT_TRUE(viaSecond.bytes == expected) << name << " read back different bytes through a second handle";
    }

    // The table of functions through which these tests call the library.
    const StorageIo& io = storageIo();
    // A new fixture is made for each test, so the counts checked in TearDown belong to that test
    // alone.
    host::CountingAllocator allocator;
};

class StorageRoundTrip : public StorageLibraryTest, public ::testing::WithParamInterface<PlacementCase> {};

// Streams around the cutoff and the sector sizes, an empty one and one ten storages deep.
TEST_P(StorageRoundTrip, EveryStreamReadsBack) {
    // Adds 511, 512 and 513 to the sizes of the placement test. These lie in the mini stream but
    // cross the sectors it is made of, where a mini sector's offset has to move on to the next
    // link of the chain.
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 9000, 20000};
    const std::string deep = "L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/Leaf";
    CompoundFileWriter writer({.majorVersion = GetParam().version, .interleaveChains = GetParam().interleave});
    for (size_t i = 0; i < sizes.size(); ++i) writer.addStream("S" + std::to_string(i), patterned(sizes[i], i));
    // The deep path creates ten nested storages. "L1/L2/Side" then joins two that already exist,
    // and an empty storage sits beside them, so the lookup has siblings to choose between.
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
    // Pairs of the name as written and the name asked for. The first literal is split after its
    // escape because the C that follows would be read as a further hex digit.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"\x01" "CompObj", "\x01" "COMPOBJ"},
        {"\x05" "SummaryInformation", "\x05" "summaryinformation"},
        {"Caf\xC3\xA9", "CAF\xC3\x89"},                     // é and É
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // no case at all
        {std::string(31, 'w'), std::string(31, 'W')},
        {"ObjectPool/_1234567890/\x03ObjInfo", "objectpool/_1234567890/\x03OBJINFO"},
    };
    CompoundFileWriter writer;
    // Sizes and seeds both differ by index, so a name that matched the wrong entry would read back
    // other bytes.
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
    // The names cover storages asked for as streams, paths that go on below a stream, a path that
    // skips a storage, names that do not exist and empty components at the start, at the end or
    // alone.
    for (const std::string name : {"A", "A/B", "Hollow", "A/B/C/D", "Top/C", "A/C", "Nope", "A/B/Nope", "", "/Top", "Top/"}) {
        for (Way way : {Way::DocumentHandle, Way::SecondHandle}) {
            const Attempt attempt = readStream(file, name, way);
            EXPECT_EQ(attempt.outcome, Outcome::SelectFailed) << "\"" << name << "\": " << attempt.explain();
        }
    }
    // A control: it shows that the file itself opens and reads, so the failures above come from
    // the names.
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
            // The fixed positions lie on and around mini sector and sector boundaries. From size -
            // 100 a read of 100 ends exactly at the end of the stream, and from size - 1 it can
            // return one byte.
            for (uint32_t position : {0u, 1u, 63u, 64u, 511u, 512u, 513u, 3999u, 4096u, size - 100, size - 1}) {
                // The small stream has 4000 bytes, so position 4096 does not exist in it.
                if (position >= size) continue;
                ASSERT_EQ(io.seek(handle, position, kSeekFromStart), position);
                std::vector<uint8_t> piece(100);
                const uint32_t count = io.read(handle, piece.data(), 100);
                // A read near the end is short, not failed: from size - 1 the request for 100
                // bytes returns 1.
                ASSERT_EQ(count, std::min<uint32_t>(100, size - position));
                EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + count, bytes->begin() + position)) << position;
                EXPECT_EQ(io.tell(handle), position + count);
                // Offsets are passed as unsigned values, and a negative one as its wrapped form.
                // After 100 bytes read from position 0, a seek of -50 lands on 50.
                EXPECT_EQ(io.seek(handle, static_cast<uint32_t>(-50), kSeekFromCurrent), position + count - 50);
                // The distance from the end is negative and wraps in the unsigned subtraction: for
                // position 1 of 4000 it stands for -3999, and the seek returns 1. The next pass
                // seeks from the start, so it does not depend on where this one leaves off.
                EXPECT_EQ(io.seek(handle, static_cast<uint32_t>(position) - size, kSeekFromEnd), position);
            }
        }
    }
}

class StorageDifatRoundTrip : public StorageLibraryTest, public ::testing::WithParamInterface<DifatCase> {};

// The small stream is added first and read last, so the mini stream is also reached in a file
// whose FAT is listed through the DIFAT.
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
    // Junk of 1 in the high half makes the 3000 bytes of "Small" look like 4,294,970,296. A reader
    // that used all 64 bits would put the stream above the cutoff and look for it in the FAT
    // instead of the mini FAT.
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
        // All the base streams are read under each quirk, not just the one it touches, so a
        // tolerance that upset its neighbours would show.
        for (const auto& [path, bytes] : faultBaseStreams()) expectReadsBack(file, path, bytes);
    }
}

// One broken structure, and the stream whose reading must meet it.
struct BrokenFileCase {
    std::string name;
    Fault fault;
    // The path to ask for, chosen so that the reading has to pass through the broken structure.
    // Another stream of the same file might read without meeting it.
    std::string stream;
    int version = 3;
    // Loops in the directory: a reader that never follows a link twice may still find an entry
    // that is there; it must then read the bytes of this stream of the unbroken file.
    std::string mayStillReadAs = "";
};

// "Small2" stands in for the mini FAT and mini stream chains because it is laid out last: its mini
// sectors run past the 128 links of the first mini FAT sector, so reading it needs the later part
// of both chains. A size one byte beyond "Big" is 8193, which needs a 17th sector where the chain
// has 16. In the child loop, "Storage/Storage/Storage/Big" goes round the loop twice and can
// rightly end at the root's "Big".
std::vector<BrokenFileCase> brokenFileCases() {
    // The truncation points are worked out from the unbroken file, so they stay at one sector or
    // one byte before its end if the base streams change.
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

// Prints the fault's own description and the version, which a failure message would otherwise show
// as raw bytes.
void PrintTo(const BrokenFileCase& c, std::ostream* os) { *os << c.fault.describe() << " on version " << c.version; }

class StorageBrokenFile : public StorageLibraryTest, public ::testing::WithParamInterface<BrokenFileCase> {};

// Each defect ends in a clean failure of the operation that meets it (or, for the directory
// loops, a right reading of what is still there), through both ways of naming a stream, and
// gives back every block.
TEST_P(StorageBrokenFile, FailsCleanly) {
    const BrokenFileCase& c = GetParam();
    // One file serves both ways of reading; readStream opens and closes the document for each.
    const TemporaryFile file = faultBaseFile({.majorVersion = c.version}).inject(c.fault).writeToTemporaryFile();
    for (Way way : {Way::DocumentHandle, Way::SecondHandle}) {
        const Attempt attempt = readStream(file, c.stream, way);
        // Where a case names a stream that may still be read, success is accepted only with that
        // stream's exact bytes, and a failure is accepted as well. For the other cases a completed
        // read, whatever it returns, is an error.
        if (!c.mayStillReadAs.empty() && attempt.outcome == Outcome::Read) {
            EXPECT_TRUE(attempt.bytes == faultBaseBytesOf(c.mayStillReadAs)) << "read what is not there: " << attempt.explain();
        } else {
            // Any step may be the one that fails, since a reader may find the same damage while
            // opening, selecting, seeking or reading. The fixture then checks that the failed path
            // gave its blocks back.
            EXPECT_NE(attempt.outcome, Outcome::Read) << c.fault.describe() << " went unnoticed: " << attempt.explain();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StorageBrokenFile, ::testing::ValuesIn(brokenFileCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarn::testing
