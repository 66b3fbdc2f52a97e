// SPDX-License-Identifier: MIT
#include "testkit/compound_file_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarn::testing {

using namespace cfb;
using Entry = CompoundFileWriter::Entry;
using Kind = CompoundFileFault::Kind;

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint16_t kMinorVersion = 0x003E;
constexpr uint16_t kByteOrderMark = 0xFFFE;
constexpr uint16_t kMiniSectorShift = 6;
// Numbers above this one are markers such as ENDOFCHAIN, not places in the file. layOutSectors
// refuses a file that would need more sectors than this, so a number it hands out cannot be
// mistaken for a marker.
constexpr uint32_t kLastRegularSector = 0xFFFFFFFAu;
constexpr std::u16string_view kRootName = u"Root Entry";

// Returns the exception instead of throwing it, so that the `throw` stands at the call site and
// the compiler sees that control ends there.
std::invalid_argument badInput(const std::string& what) { return std::invalid_argument("CompoundFileWriter: " + what); }

// ---- little-endian fields; the offsets are ours, but an overrun is still a bug worth a throw

void putLittleEndian(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t width) {
    // The offset is tested first, so that the subtraction in the second test cannot wrap around;
    // `offset + width` is not formed, since it could overflow.
    if (offset > bytes.size() || width > bytes.size() - offset) throw std::logic_error("field outside the file image");
    // The lowest byte goes first: 0x003E with width 2 becomes 3E 00. Bytes of the value beyond the
    // width are dropped.
    for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) { putLittleEndian(bytes, offset, value, 2); }
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { putLittleEndian(bytes, offset, value, 4); }
void put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) { putLittleEndian(bytes, offset, value, 8); }

void copyInto(std::vector<uint8_t>& bytes, size_t offset, const uint8_t* source, size_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset) throw std::logic_error("copy outside the file image");
    // An empty vector's data() may be null, and memcpy does not accept a null pointer even for
    // zero bytes.
    if (count) std::memcpy(bytes.data() + offset, source, count);
}

// Rounds up: 65 bytes in units of 64 take 2 units, 64 take 1 and 0 take none. The divisor must not
// be zero.
uint64_t ceilDiv(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

// ---- names

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // The top bits of the first byte give the length of the sequence. A stray continuation
        // byte, or a byte from 0xF8 up, matches no pattern and gets length 0, which the next line
        // rejects together with a sequence cut off by the end of the text.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) throw badInput("name is not UTF-8: " + std::string(text));
        // The shifted mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 A9 starts as 0xC3 & 0x1F = 3, and the trailing byte then makes it (3 << 6) |
        // 0x29 = 0xE9.
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto trail = static_cast<uint8_t>(text[i + k]);
            if ((trail >> 6) != 0x2) throw badInput("name is not UTF-8: " + std::string(text));
            point = (point << 6) | (trail & 0x3F);
        }
        // A point past the 16-bit range becomes a surrogate pair and so counts as two code units
        // against the name limit. U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D
        // and 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return units;
}

// Simple upper-casing as the directory order uses it. Chosen here: ASCII and the Latin-1
// letters (the only ones test names use); every other code unit compares as itself.
char16_t upperCased(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 0x20);
    // In this range the capital lies 0x20 lower. 0xF7 is the division sign, not a letter, and must
    // stay as it is. 0xFF has its capital outside Latin-1 and is handled on the next line.
    if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return static_cast<char16_t>(unit - 0x20);
    if (unit == 0xFF) return 0x178;
    return unit;
}

std::vector<std::string_view> splitPath(std::string_view path) {
    // The parts are views into `path`, so the caller's text must outlive them. "a/b" gives "a" and
    // "b". An empty path gives no parts, which is how callers reach the root, while a leading,
    // trailing or doubled slash leaves an empty part and throws.
    std::vector<std::string_view> parts;
    if (path.empty()) return parts;
    size_t begin = 0;
    for (;;) {
        const size_t slash = path.find('/', begin);
        const std::string_view part = path.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
        if (part.empty()) throw badInput("empty name in path \"" + std::string(path) + "\"");
        parts.push_back(part);
        if (slash == std::string_view::npos) return parts;
        begin = slash + 1;
    }
}

std::u16string nameKey(std::u16string_view units) {
    // addChild stores children under this key and childNamed looks them up by it, so "Data" and
    // "DATA" are the same child. Both sides must go on using the same folding as
    // compareDirectoryNames, or two siblings could compare as equal in the sorted tree.
    std::u16string key(units);
    for (char16_t& unit : key) unit = upperCased(unit);
    return key;
}

std::optional<size_t> childNamed(const std::vector<Entry>& entries, size_t parent, std::u16string_view units) {
    const auto& children = entries[parent].childByKey;
    const auto found = children.find(nameKey(units));
    return found == children.end() ? std::nullopt : std::optional<size_t>(found->second);
}

// "" is the root; otherwise the path must name an existing entry.
size_t entryIdOf(const std::vector<Entry>& entries, std::string_view path) {
    // Entry 0 is the root, which the constructor puts there. Each part of the path steps from an
    // entry to one of its children; a stream has none, so a path that goes on past a stream ends
    // in the throw below.
    size_t id = 0;
    for (std::string_view part : splitPath(path)) {
        const auto child = childNamed(entries, id, utf16FromUtf8(part));
        if (!child) throw badInput("no entry \"" + std::string(path) + "\"");
        id = *child;
    }
    return id;
}

// ---- the file as a model: every table and field the faults may change, before it becomes bytes

struct DirectoryRecord {
    std::u16string units;
    // In bytes, with the terminating zero unit counted: "Root Entry" has 10 units and gives 22. It
    // is kept apart from `units` so that a NameLength fault can make the two disagree.
    uint16_t nameLength = 0;
    uint8_t type = kUnused;
    uint8_t colour = 0;  // an unused entry is zero but for its links; every used one is coloured
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    uint32_t start = 0;
    uint64_t size = 0;
};

// Holds just the header values that the layout fills in or a fault changes directly; writeHeader
// takes the others from constants and from the sizes of the image's sector lists. The first-sector
// fields stay at ENDOFCHAIN when the file has no such chain.
struct HeaderFields {
    std::array<uint8_t, 8> signature = kSignature;
    uint16_t sectorShift = 9;
    uint32_t firstDirectorySector = kEndOfChain;
    uint32_t firstMiniFatSector = kEndOfChain;
    uint32_t firstDifatSector = kEndOfChain;
};

// The sector lists and `chains` record where the layout put things, while `fat`, `miniFat` and the
// start fields record what the file will claim. Chain faults change the claims only, so the
// writers still put every byte where it was laid out and a later fault can still find the chain's
// sectors.
struct Image {
    int majorVersion = 3;
    // The size that layout and writing work with. header.sectorShift starts out in agreement with
    // it, and a SectorShift fault changes only what the header says.
    uint32_t sectorSize = 512;
    uint32_t sectorCount = 0;  // sectors after the header
    HeaderFields header;
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> fatSectors, difatSectors, directorySectors, miniFatSectors, miniStreamSectors;
    // Counts the mini sectors handed out to streams. The mini stream itself is made of whole
    // sectors and may have room for more.
    uint32_t miniSectorsUsed = 0;
    std::vector<DirectoryRecord> directory;
    // Lets applySiblingLoop and applyChildLoop find the top of the tree an entry stands in, which
    // is the child link of its storage.
    std::vector<size_t> parentOf;                 // directory id -> its storage's id (root: itself)
    std::vector<std::vector<uint32_t>> chains;    // stream id -> its sectors, or its mini sectors
    std::vector<bool> inMiniStream;
    // A header DIFAT slot written with another number than its FAT sector's: slot, sector.
    std::optional<std::pair<uint32_t, uint32_t>> headerDifatOverride;

    // A table entry takes 4 bytes, so a 512-byte sector holds 128 and a 4096-byte sector 1024.
    uint32_t entriesPerSector() const { return sectorSize / 4; }
};

bool isMiniStream(const Entry& entry) {
    // A stream of exactly the cutoff size already belongs to the FAT. An empty stream is neither
    // mini nor large: it gets no chain, and describeEntries gives it ENDOFCHAIN as its start.
    return entry.type == kStream && !entry.bytes.empty() && entry.bytes.size() < kMiniStreamCutoff;
}
bool isLargeStream(const Entry& entry) { return entry.type == kStream && entry.bytes.size() >= kMiniStreamCutoff; }

// Hands out `counts[i]` units to each of several chains from consecutive numbers starting at
// `first`: one chain after the other, or one unit to each chain in turn.
std::vector<std::vector<uint32_t>> dealUnits(const std::vector<uint64_t>& counts, uint32_t first, bool interleave) {
    // With counts {3, 1} and first = 10, the plain order gives {10, 11, 12} and {13}. Interleaved,
    // the first round deals 10 and 11, after which only the first chain still needs units, so the
    // result is {10, 12, 13} and {11}. Either way the same numbers are used without a gap, which
    // lets the caller compute the end from the sum of the counts.
    std::vector<std::vector<uint32_t>> chains(counts.size());
    uint32_t next = first;
    if (!interleave) {
        for (size_t i = 0; i < counts.size(); ++i)
            for (uint64_t k = 0; k < counts[i]; ++k) chains[i].push_back(next++);
        return chains;
    }
    // A round in which every chain was already full deals nothing and ends the loop, so counts
    // that are all zero stop after one round.
    for (bool dealt = true; dealt;) {
        dealt = false;
        for (size_t i = 0; i < counts.size(); ++i) {
            if (chains[i].size() == counts[i]) continue;
            chains[i].push_back(next++);
            dealt = true;
        }
    }
    return chains;
}

std::vector<uint32_t> consecutive(uint32_t& next, uint64_t count) {
    // Moves the caller's `next` past the sectors it takes, so successive calls place their regions
    // one behind the other.
    std::vector<uint32_t> sectors;
    for (uint64_t k = 0; k < count; ++k) sectors.push_back(next++);
    return sectors;
}

void linkChain(std::vector<uint32_t>& table, const std::vector<uint32_t>& chain) {
    // Each entry holds the number of the sector after it: the chain {10, 12, 13} sets table[10] =
    // 12, table[12] = 13 and table[13] = ENDOFCHAIN. An empty chain changes nothing, and a number
    // outside the table throws.
    for (size_t i = 0; i < chain.size(); ++i) table.at(chain[i]) = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
}

// The smallest FAT that covers every sector, itself and the DIFAT sectors it needs included.
std::pair<uint64_t, uint64_t> fatAndDifatSectorCounts(uint64_t otherSectors, uint32_t entriesPerSector, uint32_t minimumFat) {
    // The FAT must also describe its own sectors, so its size depends on itself. The count climbs
    // from zero until it suffices: with 128 entries per sector and 128 other sectors, the first
    // pass asks for 1, the second must cover 129 and asks for 2, and the third covers 130 with
    // those 2 and returns. The needed count does not shrink as the FAT grows, so the first count
    // that suffices is the smallest.
    uint64_t fatCount = 0;
    for (;;) {
        const uint64_t beyondHeader = fatCount > kHeaderDifatEntries ? fatCount - kHeaderDifatEntries : 0;
        // The last entry of a DIFAT sector links to the next one, which leaves one entry fewer for
        // FAT sectors. With 512-byte sectors, 110 FAT sectors are one more than the header holds
        // and need one DIFAT sector, which has 127 usable entries.
        const uint64_t difatCount = ceilDiv(beyondHeader, entriesPerSector - 1);
        const uint64_t needed = std::max<uint64_t>(ceilDiv(otherSectors + fatCount + difatCount, entriesPerSector), minimumFat);
        if (needed <= fatCount) return {fatCount, difatCount};
        fatCount = needed;
    }
}

// Children of one storage as a binary search tree in the format's name order, split at the middle
// so that every level but the last is full. Colouring the last level red and everything above it
// black then gives every path the same number of black entries: a valid red-black tree.
uint32_t linkSiblingTree(std::vector<DirectoryRecord>& directory, const std::vector<size_t>& ordered, size_t begin,
                         size_t end, int depth, int height) {
    if (begin == end) return kNoStream;
    // With four children A to D in order, the middle is C. B and D come below it, and A alone
    // stands on the third level. `height` must be the number of levels of the whole tree, not of
    // this part, since the colour is chosen by comparing it with the depth.
    const size_t middle = begin + (end - begin) / 2;
    DirectoryRecord& record = directory[ordered[middle]];
    // The test on the height keeps an only child black: it is the top of its tree as well as its
    // last level, and the top has to be black.
    record.colour = height > 1 && depth == height - 1 ? kRed : kBlack;
    record.left = linkSiblingTree(directory, ordered, begin, middle, depth + 1, height);
    record.right = linkSiblingTree(directory, ordered, middle + 1, end, depth + 1, height);
    return static_cast<uint32_t>(ordered[middle]);
}

bool hasFault(const std::vector<CompoundFileFault>& faults, Kind kind) {
    return std::any_of(faults.begin(), faults.end(), [kind](const CompoundFileFault& f) { return f.kind == kind; });
}

// Every sector's place and every chain: FAT, DIFAT, directory, mini FAT, mini stream, streams.
void layOutSectors(Image& image, const std::vector<Entry>& entries, const CompoundFileOptions& options,
                   const std::vector<CompoundFileFault>& faults) {
    // The counts come first and the places second, because the FAT can only be sized once
    // everything it must cover is known. The regions then follow each other in the order of the
    // calls below: FAT, DIFAT, directory, mini FAT, mini stream and at last the large streams.
    const uint32_t perSector = image.entriesPerSector();

    // The id and count lists run in parallel: miniCounts[i] belongs to the entry miniIds[i], and
    // the chains dealt out below come back in the same order. The root, storages and empty streams
    // enter neither list, so their chains stay empty.
    std::vector<size_t> miniIds, largeIds;
    std::vector<uint64_t> miniCounts, largeCounts;
    for (size_t id = 0; id < entries.size(); ++id) {
        if (isMiniStream(entries[id])) {
            miniIds.push_back(id);
            miniCounts.push_back(ceilDiv(entries[id].bytes.size(), kMiniSectorSize));
        } else if (isLargeStream(entries[id])) {
            largeIds.push_back(id);
            largeCounts.push_back(ceilDiv(entries[id].bytes.size(), image.sectorSize));
        }
    }
    uint64_t miniSectors = 0, largeSectors = 0;
    for (uint64_t count : miniCounts) miniSectors += count;
    for (uint64_t count : largeCounts) largeSectors += count;

    // The root is always among the entries, so there is at least one directory sector and front()
    // below has something to return.
    const uint64_t directoryCount = ceilDiv(entries.size(), image.sectorSize / kDirectoryEntrySize);
    const uint64_t miniFatCount = ceilDiv(miniSectors, perSector);
    // Rounded up to whole sectors: 9 mini sectors are 576 bytes and take two sectors of 512. The
    // last of these sectors therefore holds at least one mini sector in use, which
    // applyMiniStreamCutShort relies on.
    const uint64_t miniStreamCount = ceilDiv(miniSectors * kMiniSectorSize, image.sectorSize);
    // A DIFAT sector can only be named by a fault if there is one: pad the FAT past the header's 109.
    const uint32_t minimumFat = hasFault(faults, Kind::ChainEntersDifatSector)
                                    ? std::max(options.minimumFatSectors, kHeaderDifatEntries + 1)
                                    : options.minimumFatSectors;
    const uint64_t others = directoryCount + miniFatCount + miniStreamCount + largeSectors;
    const auto [fatCount, difatCount] = fatAndDifatSectorCounts(others, perSector, minimumFat);
    // Tested before any number is handed out, so the 32-bit sector numbers and the narrowing casts
    // below cannot overflow.
    if (others + fatCount + difatCount > kLastRegularSector) throw badInput("file too large for the format");

    uint32_t next = 0;
    image.fatSectors = consecutive(next, fatCount);
    image.difatSectors = consecutive(next, difatCount);
    image.directorySectors = consecutive(next, directoryCount);
    image.miniFatSectors = consecutive(next, miniFatCount);
    image.miniStreamSectors = consecutive(next, miniStreamCount);
    // dealUnits receives `next` by value, so it still names the first stream sector afterwards,
    // and the next line adds the streams' total to get the end of the file. With next = 4 and 9
    // stream sectors, the file has 13.
    const auto largeChains = dealUnits(largeCounts, next, options.interleaveChains);
    image.sectorCount = static_cast<uint32_t>(next + largeSectors);
    // Mini sectors are numbered from 0 within the mini stream, independently of the sectors of the
    // file.
    const auto miniChains = dealUnits(miniCounts, 0, options.interleaveChains);
    image.miniSectorsUsed = static_cast<uint32_t>(miniSectors);

    // The table always fills whole sectors, so it can have more entries than the file has sectors;
    // the surplus stays marked free. FAT and DIFAT sectors belong to no chain and get their own
    // markers instead of links.
    image.fat.assign(fatCount * perSector, kFreeSector);
    for (uint32_t sector : image.fatSectors) image.fat[sector] = kFatSectorMarker;
    for (uint32_t sector : image.difatSectors) image.fat[sector] = kDifatSectorMarker;
    for (const auto* chain : {&image.directorySectors, &image.miniFatSectors, &image.miniStreamSectors}) linkChain(image.fat, *chain);
    image.miniFat.assign(miniFatCount * perSector, kFreeSector);

    image.chains.resize(entries.size());
    image.inMiniStream.resize(entries.size());
    for (size_t i = 0; i < largeIds.size(); ++i) {
        image.chains[largeIds[i]] = largeChains[i];
        linkChain(image.fat, largeChains[i]);
    }
    for (size_t i = 0; i < miniIds.size(); ++i) {
        image.chains[miniIds[i]] = miniChains[i];
        image.inMiniStream[miniIds[i]] = true;
        // A small stream is linked in the mini FAT, by mini sector number. The FAT knows only the
        // chain of the mini stream that contains it.
        linkChain(image.miniFat, miniChains[i]);
    }

    image.header.firstDirectorySector = image.directorySectors.front();
    if (!image.miniFatSectors.empty()) image.header.firstMiniFatSector = image.miniFatSectors.front();
    if (!image.difatSectors.empty()) image.header.firstDifatSector = image.difatSectors.front();
}

// The directory records, each storage's children linked as a sibling tree.
void describeEntries(Image& image, const std::vector<Entry>& entries, const std::vector<CompoundFileFault>& faults) {
    // Needs the finished layout: start sectors are read from the chains, and the root's start and
    // size from the mini stream. The index in the directory is the entry's id, so entries are
    // stored in the order they were added.
    image.directory.resize(entries.size());
    image.parentOf.assign(entries.size(), 0);
    for (size_t id = 0; id < entries.size(); ++id) {
        const Entry& entry = entries[id];
        DirectoryRecord& record = image.directory[id];
        record.units = id == 0 ? std::u16string(kRootName) : entry.units;
        record.nameLength = static_cast<uint16_t>((record.units.size() + 1) * 2);
        record.type = entry.type;
        if (id == 0) {
            record.colour = kBlack;
            // The root's start and size describe the mini stream. The size counts only mini
            // sectors in use: 9 of them give 576, although the two 512-byte sectors of the chain
            // hold 1024 bytes.
            record.start = image.miniStreamSectors.empty() ? kEndOfChain : image.miniStreamSectors.front();
            record.size = uint64_t{image.miniSectorsUsed} * kMiniSectorSize;
        } else if (entry.type == kStream) {
            // Chosen: an empty stream names no sector (ENDOFCHAIN); a storage keeps start and
            // size zero, and times and CLSIDs stay zero throughout.
            record.start = image.chains[id].empty() ? kEndOfChain : image.chains[id].front();
            record.size = entry.bytes.size();
        }
        // The child link stays at its initial "no stream" value for an entry without children.
        if (entry.children.empty()) continue;
        std::vector<size_t> ordered = entry.children;
        // A reader may search the sibling tree by comparing names, so the order must be the
        // format's own. It is sorted on a copy, which leaves the entry's list in the order of
        // insertion.
        std::sort(ordered.begin(), ordered.end(),
                  [&](size_t a, size_t b) { return compareDirectoryNames(entries[a].units, entries[b].units) < 0; });
        // This fault has to act here, before the tree is linked. Reversing the sorted list keeps
        // the shape and the colours correct and makes only the name order wrong.
        const bool reversed = std::any_of(faults.begin(), faults.end(), [&](const CompoundFileFault& f) {
            return f.kind == Kind::UnsortedSiblings && entryIdOf(entries, f.path) == id;
        });
        if (reversed) std::reverse(ordered.begin(), ordered.end());
        for (size_t child : ordered) image.parentOf[child] = id;
        // The bit width of the number of children is the number of levels of the tree: 3 children
        // need 2 levels, 4 need 3.
        record.child = linkSiblingTree(image.directory, ordered, 0, ordered.size(), 0, std::bit_width(ordered.size()));
    }
}

Image planImage(const std::vector<Entry>& entries, const CompoundFileOptions& options,
                const std::vector<CompoundFileFault>& faults) {
    Image image;
    image.majorVersion = options.majorVersion;
    // Version 4 uses sectors of 4096 bytes (1 << 12), version 3 of 512 (1 << 9). The constructor
    // admits no other version. Both functions called below depend on the sector size, and
    // describeEntries also on what layOutSectors leaves behind.
    image.header.sectorShift = options.majorVersion == 4 ? 12 : 9;
    image.sectorSize = 1u << image.header.sectorShift;
    layOutSectors(image, entries, options, faults);
    describeEntries(image, entries, faults);
    return image;
}

// ---- faults on the model

// The table and the first-sector field of a chain, and its sectors as they were laid out.
struct ChainSite {
    // The pointers lead into the Image, so a site must be used before anything resizes the vectors
    // it points into. Writing through `table` or `start` changes what the file will claim.
    std::vector<uint32_t>* table;
    const std::vector<uint32_t>* sectors;
    uint32_t* start;
    bool inMiniFat;
};

ChainSite chainSite(Image& image, const std::vector<Entry>& entries, std::string_view path) {
    // The three chains that belong to no stream have names of their own and are tried before the
    // text is taken as an entry path. For the mini stream the start field is the one in the root's
    // directory record. The path of a storage or an empty stream yields a site without sectors,
    // which sectorsOf rejects.
    if (path == kDirectoryChain) return {&image.fat, &image.directorySectors, &image.header.firstDirectorySector, false};
    if (path == kMiniFatChain) return {&image.fat, &image.miniFatSectors, &image.header.firstMiniFatSector, false};
    if (path == kMiniStreamChain) return {&image.fat, &image.miniStreamSectors, &image.directory[0].start, false};
    const size_t id = entryIdOf(entries, path);
    const bool mini = image.inMiniStream[id];
    return {mini ? &image.miniFat : &image.fat, &image.chains[id], &image.directory[id].start, mini};
}

const std::vector<uint32_t>& sectorsOf(const ChainSite& site, const CompoundFileFault& fault) {
    // The callers take the first or last sector of the list, which does not exist in an empty
    // chain.
    if (site.sectors->empty()) throw badInput(fault.describe() + ": the chain has no sectors");
    return *site.sectors;
}

// The link that leads to the chain's last sector: met by every reader that reads the chain to its end.
uint32_t& linkToLastSector(ChainSite& site, const CompoundFileFault& fault) {
    const auto& sectors = sectorsOf(site, fault);
    // For the chain {10, 12, 13} this is table[12], the entry holding 13. A chain of one sector
    // has no earlier link, so the start field in the header or the directory record is returned.
    // It is a reference, and callers redirect the chain by assigning to it.
    return sectors.size() >= 2 ? site.table->at(sectors[sectors.size() - 2]) : *site.start;
}

ChainSite regularChainSite(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = chainSite(image, entries, fault.path);
    // Numbers in the mini FAT count mini sectors, so the number of a FAT sector stored there would
    // simply mean some mini sector and not the defect asked for.
    if (site.inMiniFat) throw badInput(fault.describe() + ": a mini stream chain cannot name a FAT or DIFAT sector");
    return site;
}

void applyChainLoops(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = chainSite(image, entries, fault.path);
    // In the chain {10, 12, 13} table[12] becomes 10, so a reader goes round between 10 and 12 and
    // does not reach 13.
    const auto& sectors = sectorsOf(site, fault);
    // A chain of one sector can only loop onto itself, past its size.
    site.table->at(sectors[sectors.size() >= 2 ? sectors.size() - 2 : 0]) = sectors.front();
}

void applyChainLeavesFile(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = chainSite(image, entries, fault.path);
    // Sectors are numbered from 0, so the count is the first number outside. In the mini FAT the
    // limit is the number of mini sectors in use. A fault value of 0 asks for this default, any
    // other value is stored as it is.
    const uint32_t firstPastEnd = site.inMiniFat ? image.miniSectorsUsed : image.sectorCount;
    linkToLastSector(site, fault) = fault.value != 0 ? static_cast<uint32_t>(fault.value) : firstPastEnd;
}

void applyChainEntersFatSector(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = regularChainSite(image, entries, fault);
    linkToLastSector(site, fault) = image.fatSectors.front();
}

void applyChainEntersDifatSector(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = regularChainSite(image, entries, fault);
    // There is a DIFAT sector to name because layOutSectors saw this fault in the list and padded
    // the FAT past what the header holds.
    linkToLastSector(site, fault) = image.difatSectors.front();
}

void applyChainLinkIsMarker(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = chainSite(image, entries, fault.path);
    linkToLastSector(site, fault) = static_cast<uint32_t>(fault.value);
}

void applySizeBeyondChain(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    const size_t id = entryIdOf(entries, fault.path);
    DirectoryRecord& record = image.directory[id];
    const bool mini = image.inMiniStream[id];
    // Unless the fault gives a number, the size grows by one whole unit of the chain. A stream of
    // 100 bytes has 2 mini sectors; at 164 bytes it would need 3, one more than its chain has.
    const uint64_t extra = fault.value != 0 ? fault.value : mini ? kMiniSectorSize : image.sectorSize;
    record.size += extra;
    // Crossing the cutoff would move the stream to the FAT as well: two defects, not one.
    if (mini && record.size >= kMiniStreamCutoff) throw badInput(fault.describe() + ": size would leave the mini stream");
}

// The mini stream loses its last sector; the root's size follows the shorter chain, so the only
// defect is that the mini FAT uses mini sectors the mini stream no longer has.
void applyMiniStreamCutShort(Image& image, const std::vector<Entry>&, const CompoundFileFault& fault) {
    const auto& sectors = image.miniStreamSectors;
    if (sectors.empty()) throw badInput(fault.describe() + ": the file has no mini stream");
    // Take 9 mini sectors in two 512-byte sectors: the second sector is marked free, the first
    // becomes the end of the chain, and the root's size drops from 576 to 512. Mini sector 8 then
    // lies outside, while the mini FAT still uses it. With a single sector the mini stream becomes
    // empty, so the root's start changes instead of a link.
    image.fat.at(sectors.back()) = kFreeSector;
    if (sectors.size() >= 2) image.fat.at(sectors[sectors.size() - 2]) = kEndOfChain;
    else image.directory[0].start = kEndOfChain;
    image.directory[0].size = uint64_t{sectors.size() - 1} * image.sectorSize;
}

void applyNameLength(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    // Changes the stored length alone; the name's code units are written as before.
    image.directory[entryIdOf(entries, fault.path)].nameLength = static_cast<uint16_t>(fault.value);
}

void applyObjectType(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    // Changes the type byte alone. The links, the size and the stream's bytes were settled from
    // the entry's real type before faults are applied.
    image.directory[entryIdOf(entries, fault.path)].type = static_cast<uint8_t>(fault.value);
}

// A free sibling link of the entry (the left one when both are taken) leads back to the top of
// the tree it stands in.
void applySiblingLoop(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    const size_t id = entryIdOf(entries, fault.path);
    if (id == 0) throw badInput(fault.describe() + ": the root has no siblings");
    DirectoryRecord& record = image.directory[id];
    // The parent's child link is the top of the sibling tree. If the entry is itself the top, its
    // new link leads to itself.
    const uint32_t top = image.directory[image.parentOf[id]].child;
    (record.left == kNoStream || record.right != kNoStream ? record.left : record.right) = top;
}

// The storage's child link leads to the tree the storage itself stands in (the root: to itself).
void applyChildLoop(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    const size_t id = entryIdOf(entries, fault.path);
    if (entries[id].type == kStream) throw badInput(fault.describe() + ": a stream has no children");
    image.directory[id].child = id == 0 ? 0 : image.directory[image.parentOf[id]].child;
}

void applySizeHighJunk(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    // In version 3 only the low 32 bits of the size count, so junk above them leaves the file
    // valid. A stream of 100 bytes with junk 1 is stored with size 0x100000064. In version 4 the
    // same bits would be part of the real size.
    if (image.majorVersion != 3) throw badInput(fault.describe() + ": version-4 sizes are 64 bits wide");
    image.directory[entryIdOf(entries, fault.path)].size |= fault.value << 32;
}

void applyChainRunsOn(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    ChainSite site = chainSite(image, entries, fault.path);
    const auto& sectors = sectorsOf(site, fault);
    // Replaces the end marker, so all the chain's own sectors are still met in order and the
    // defect lies after them: {10, 12, 13} continues from 13 to 10 by default. ChainLoops differs
    // in that it cuts off the last sector.
    site.table->at(sectors.back()) = fault.value != 0 ? static_cast<uint32_t>(fault.value) : sectors.front();
}

void applyFatSectorListedTwice(Image& image, const std::vector<Entry>&, const CompoundFileFault& fault) {
    // A value other than 0 names a header slot to overwrite with the first FAT sector. Slot 0
    // already holds that sector, so 0 is free to mean the other form, where the sector is listed
    // once more at the end.
    if (fault.value != 0) {
        if (fault.value >= std::min<size_t>(image.fatSectors.size(), kHeaderDifatEntries))
            throw badInput(fault.describe() + ": the header has no FAT sector in that slot");
        // Kept beside fatSectors rather than written into it, because writeTable uses that list to
        // place the FAT. Only the header's slot is wrong; the table still goes to its proper
        // sectors.
        image.headerDifatOverride = {static_cast<uint32_t>(fault.value), image.fatSectors.front()};
        return;
    }
    if (image.fatSectors.size() >= kHeaderDifatEntries) throw badInput(fault.describe() + ": the header has no free slot");
    // The header's FAT sector count is the size of this list, so it rises by one along with the
    // repeated slot. writeTable goes by the table's length and does not write the extra sector a
    // second time.
    image.fatSectors.push_back(image.fatSectors.front());
}

void applyEntryName(Image& image, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    const std::u16string units = utf16FromUtf8(fault.text);
    if (units.empty() || units.size() > kMaxNameUnits) throw badInput(fault.describe() + ": not a name an entry can hold");
    DirectoryRecord& record = image.directory[entryIdOf(entries, fault.path)];
    // Only the record is renamed. The entries keep their names, so later faults still find this
    // one by its original path, and the sibling tree keeps the order of the old name.
    record.units = units;
    record.nameLength = static_cast<uint16_t>((units.size() + 1) * 2);
}

void applyBadSignature(Image& image, const std::vector<Entry>&, const CompoundFileFault&) {
    image.header.signature.back() ^= 0x01;
}

void applySectorShift(Image& image, const std::vector<Entry>&, const CompoundFileFault& fault) {
    image.header.sectorShift = static_cast<uint16_t>(fault.value);
}

// Applied when the tree is built (planImage); here it only has to name a storage.
void checkUnsortedSiblings(Image&, const std::vector<Entry>& entries, const CompoundFileFault& fault) {
    if (entries[entryIdOf(entries, fault.path)].type == kStream) throw badInput(fault.describe() + ": a stream has no children");
}

// The header's fields after the signature and the CLSID, by name.
struct HeaderFieldPlace {
    std::string_view name;
    size_t offset;
    size_t width;
};
// Both writeHeader and overwriteHeaderField find their fields here, so a HeaderField fault hits
// exactly the bytes that were written. Every name that writeHeader lists must stay in this table,
// because it uses the place it gets without testing for null.
constexpr HeaderFieldPlace kHeaderFieldPlaces[] = {
    {"minorVersion", 0x18, 2},         {"majorVersion", 0x1A, 2},       {"byteOrder", 0x1C, 2},
    {"sectorShift", 0x1E, 2},          {"miniSectorShift", 0x20, 2},    {"directorySectorCount", 0x28, 4},
    {"fatSectorCount", 0x2C, 4},       {"firstDirectorySector", 0x30, 4}, {"miniStreamCutoff", 0x38, 4},
    {"firstMiniFatSector", 0x3C, 4},   {"miniFatSectorCount", 0x40, 4}, {"firstDifatSector", 0x44, 4},
    {"difatSectorCount", 0x48, 4},
};

// The slots follow the last named field, at 0x48 and 4 bytes wide. 109 slots of 4 bytes take 436
// (0x1B4), which ends the header at 0x200, or 512 bytes.
constexpr size_t kHeaderDifatOffset = 0x4C;

const HeaderFieldPlace* headerFieldPlace(std::string_view name) {
    for (const HeaderFieldPlace& place : kHeaderFieldPlaces)
        if (place.name == name) return &place;
    return nullptr;
}

void overwriteHeaderField(std::vector<uint8_t>& bytes, const CompoundFileFault& fault) {
    const HeaderFieldPlace* place = headerFieldPlace(fault.path);
    if (!place) throw badInput(fault.describe() + ": no such header field");
    // Only as many bytes as the field holds are written: 0x10003 for majorVersion stores 3.
    // Nothing else in the file is adjusted to match.
    putLittleEndian(bytes, place->offset, fault.value, place->width);
}

void truncateBytes(std::vector<uint8_t>& bytes, const CompoundFileFault& fault) {
    // The new length must be shorter than the file, so a fault that would change nothing is
    // refused. Length 0 is allowed and gives an empty file.
    if (fault.value >= bytes.size()) throw badInput(fault.describe() + ": the file is only " + std::to_string(bytes.size()) + " bytes");
    bytes.resize(fault.value);
}

using ImageFaultFn = void (*)(Image&, const std::vector<Entry>&, const CompoundFileFault&);
using BytesFaultFn = void (*)(std::vector<uint8_t>&, const CompoundFileFault&);

// Ties a fault kind to its name in messages and to the code that carries it out. Each rule sets
// one of the two functions and leaves the other null, and build skips the null one. `showsValue`
// tells describe whether the number means anything for this kind.
struct FaultRule {
    Kind kind;
    const char* name;
    bool keepsFileValid;
    bool showsValue;
    ImageFaultFn onImage;   // before the model becomes bytes
    BytesFaultFn onBytes;   // after
};

constexpr FaultRule kFaultRules[] = {
    {Kind::TruncateFile, "TruncateFile", false, true, nullptr, truncateBytes},
    {Kind::BadSignature, "BadSignature", false, false, applyBadSignature, nullptr},
    {Kind::SectorShift, "SectorShift", false, true, applySectorShift, nullptr},
    {Kind::HeaderField, "HeaderField", false, true, nullptr, overwriteHeaderField},
    {Kind::ChainLoops, "ChainLoops", false, false, applyChainLoops, nullptr},
    {Kind::ChainLeavesFile, "ChainLeavesFile", false, true, applyChainLeavesFile, nullptr},
    {Kind::ChainEntersFatSector, "ChainEntersFatSector", false, false, applyChainEntersFatSector, nullptr},
    {Kind::ChainEntersDifatSector, "ChainEntersDifatSector", false, false, applyChainEntersDifatSector, nullptr},
    {Kind::ChainLinkIsMarker, "ChainLinkIsMarker", false, true, applyChainLinkIsMarker, nullptr},
    {Kind::SizeBeyondChain, "SizeBeyondChain", false, true, applySizeBeyondChain, nullptr},
    {Kind::MiniStreamCutShort, "MiniStreamCutShort", false, false, applyMiniStreamCutShort, nullptr},
    {Kind::NameLength, "NameLength", false, true, applyNameLength, nullptr},
    {Kind::ObjectType, "ObjectType", false, true, applyObjectType, nullptr},
    {Kind::SiblingLoop, "SiblingLoop", false, false, applySiblingLoop, nullptr},
    {Kind::ChildLoop, "ChildLoop", false, false, applyChildLoop, nullptr},
    {Kind::SizeHighJunk, "SizeHighJunk", true, true, applySizeHighJunk, nullptr},
    {Kind::UnsortedSiblings, "UnsortedSiblings", true, false, checkUnsortedSiblings, nullptr},
    {Kind::ChainRunsOn, "ChainRunsOn", false, true, applyChainRunsOn, nullptr},
    {Kind::FatSectorListedTwice, "FatSectorListedTwice", false, true, applyFatSectorListedTwice, nullptr},
    {Kind::EntryName, "EntryName", false, false, applyEntryName, nullptr},
};

const FaultRule& ruleFor(Kind kind) {
    for (const FaultRule& rule : kFaultRules)
        if (rule.kind == kind) return rule;
    // A new Kind needs a row in kFaultRules. inject looks the rule up at once, so a missing row
    // shows when the fault is added.
    throw std::logic_error("fault kind without a rule");
}

// ---- the model as bytes

void writeHeader(std::vector<uint8_t>& bytes, const Image& image) {
    const HeaderFields& header = image.header;
    copyInto(bytes, 0x00, header.signature.data(), header.signature.size());
    const std::pair<std::string_view, uint32_t> fields[] = {
        {"minorVersion", kMinorVersion},
        {"majorVersion", static_cast<uint32_t>(image.majorVersion)},
        {"byteOrder", kByteOrderMark},
        {"sectorShift", header.sectorShift},
        {"miniSectorShift", kMiniSectorShift},
        // Version 3 leaves the directory sector count zero.
        {"directorySectorCount", image.majorVersion == 4 ? static_cast<uint32_t>(image.directorySectors.size()) : 0},
        {"fatSectorCount", static_cast<uint32_t>(image.fatSectors.size())},
        {"firstDirectorySector", header.firstDirectorySector},
        {"miniStreamCutoff", kMiniStreamCutoff},
        {"firstMiniFatSector", header.firstMiniFatSector},
        {"miniFatSectorCount", static_cast<uint32_t>(image.miniFatSectors.size())},
        {"firstDifatSector", header.firstDifatSector},
        {"difatSectorCount", static_cast<uint32_t>(image.difatSectors.size())},
    };
    // Fields not listed here, like the CLSID, keep the zeros that serialize filled the buffer
    // with.
    for (const auto& [name, value] : fields) {
        const HeaderFieldPlace* place = headerFieldPlace(name);
        putLittleEndian(bytes, place->offset, value, place->width);
    }
    // The header takes the first 109 FAT sectors and writeDifat continues from there. Slots
    // without a sector are marked free.
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        put32(bytes, kHeaderDifatOffset + 4 * i, i < image.fatSectors.size() ? image.fatSectors[i] : kFreeSector);
    // Comes after the loop, which would otherwise write the proper number over it.
    if (image.headerDifatOverride)
        put32(bytes, kHeaderDifatOffset + 4 * image.headerDifatOverride->first, image.headerDifatOverride->second);
}

// The header occupies a whole sector in front of sector 0, also in version 4, where that is 4096
// bytes. With 512-byte sectors, sector 0 starts at 512 and sector 3 at 2048.
size_t sectorOffset(const Image& image, uint32_t sector) { return (size_t{sector} + 1) * image.sectorSize; }

// A table of 32-bit entries spread over its sectors in order.
void writeTable(std::vector<uint8_t>& bytes, const Image& image, const std::vector<uint32_t>& table,
                const std::vector<uint32_t>& sectors) {
    const uint32_t perSector = image.entriesPerSector();
    // With 128 entries per sector, entry 130 goes to the second sector of the list at byte 8.
    // Going through the list matters since the sectors need not be neighbours as far as this
    // function is concerned.
    for (size_t i = 0; i < table.size(); ++i) put32(bytes, sectorOffset(image, sectors.at(i / perSector)) + 4 * (i % perSector), table[i]);
}

// The FAT sectors past the header's 109, (entries per sector − 1) to a DIFAT sector, each
// DIFAT sector ending in the number of the next.
void writeDifat(std::vector<uint8_t>& bytes, const Image& image) {
    const uint32_t slots = image.entriesPerSector() - 1;
    for (size_t d = 0; d < image.difatSectors.size(); ++d) {
        const size_t base = sectorOffset(image, image.difatSectors[d]);
        for (uint32_t s = 0; s < slots; ++s) {
            // With 512-byte sectors a DIFAT sector has 127 slots, so the first one starts at FAT
            // sector index 109 and the second at 236. Slots past the end of the list are marked
            // free.
            const size_t fatIndex = kHeaderDifatEntries + d * slots + s;
            put32(bytes, base + 4 * s, fatIndex < image.fatSectors.size() ? image.fatSectors[fatIndex] : kFreeSector);
        }
        put32(bytes, base + 4 * slots, d + 1 < image.difatSectors.size() ? image.difatSectors[d + 1] : kEndOfChain);
    }
}

void writeDirectoryRecord(std::vector<uint8_t>& bytes, size_t base, const DirectoryRecord& record) {
    // No terminator is written, as the buffer is already zero there. The name must fit in the 0x40
    // bytes before the length field; addChild and applyEntryName both limit it to kMaxNameUnits.
    for (size_t i = 0; i < record.units.size(); ++i) put16(bytes, base + 2 * i, record.units[i]);
    put16(bytes, base + 0x40, record.nameLength);
    bytes.at(base + 0x42) = record.type;
    bytes.at(base + 0x43) = record.colour;
    put32(bytes, base + 0x44, record.left);
    put32(bytes, base + 0x48, record.right);
    put32(bytes, base + 0x4C, record.child);
    put32(bytes, base + 0x74, record.start);
    put64(bytes, base + 0x78, record.size);
}

void writeDirectory(std::vector<uint8_t>& bytes, const Image& image) {
    const uint32_t perSector = image.sectorSize / kDirectoryEntrySize;
    // The directory fills whole sectors. With 4 records to a sector, 5 entries give 8 slots, and
    // the last 3 are written as unused records.
    const size_t slots = image.directorySectors.size() * perSector;
    const DirectoryRecord unused;  // all zero but for links that name no entry
    for (size_t i = 0; i < slots; ++i) {
        const size_t base = sectorOffset(image, image.directorySectors[i / perSector]) + kDirectoryEntrySize * (i % perSector);
        writeDirectoryRecord(bytes, base, i < image.directory.size() ? image.directory[i] : unused);
    }
}

// Scatters a byte run over the units of its chain (sectors of the file or mini sectors of the
// mini stream).
void scatter(std::vector<uint8_t>& target, const std::vector<uint8_t>& source, const std::vector<uint32_t>& units,
             uint32_t unitSize, size_t (*unitOffset)(const Image&, uint32_t), const Image& image) {
    for (size_t i = 0; i < units.size(); ++i) {
        // The chain has just as many units as the bytes need, so `begin` stays inside the source
        // and the last piece may be short. 100 bytes over mini sectors {4, 7} put 64 bytes in 4
        // and 36 in 7, and the rest of 7 stays zero.
        const size_t begin = i * unitSize;
        copyInto(target, unitOffset(image, units[i]), source.data() + begin, std::min<size_t>(unitSize, source.size() - begin));
    }
}

// The image is not needed here; the parameter is there so that the function fits the pointer
// scatter takes, like sectorOffset.
size_t miniSectorOffset(const Image&, uint32_t miniSector) { return size_t{miniSector} * kMiniSectorSize; }

void writeStreams(std::vector<uint8_t>& bytes, const Image& image, const std::vector<Entry>& entries) {
    // Small streams are first gathered in this buffer at their mini sector positions. It is then
    // spread over the mini stream's sectors like any large stream, which must wait until the loop
    // has placed all of them.
    std::vector<uint8_t> miniStream(image.miniStreamSectors.size() * image.sectorSize);
    for (size_t id = 0; id < entries.size(); ++id) {
        if (image.inMiniStream[id]) scatter(miniStream, entries[id].bytes, image.chains[id], kMiniSectorSize, miniSectorOffset, image);
        else scatter(bytes, entries[id].bytes, image.chains[id], image.sectorSize, sectorOffset, image);
    }
    scatter(bytes, miniStream, image.miniStreamSectors, image.sectorSize, sectorOffset, image);
}

std::vector<uint8_t> serialize(const Image& image, const std::vector<Entry>& entries) {
    // One sector more than the count, for the header. The zero fill matters, since the writers
    // skip reserved fields, name padding and the unused tails of sectors. They write to separate
    // regions, and all of them use the positions from the layout, not the links a fault may have
    // changed.
    std::vector<uint8_t> bytes((size_t{image.sectorCount} + 1) * image.sectorSize, 0);
    writeHeader(bytes, image);
    writeTable(bytes, image, image.fat, image.fatSectors);
    writeDifat(bytes, image);
    writeDirectory(bytes, image);
    writeTable(bytes, image, image.miniFat, image.miniFatSectors);
    writeStreams(bytes, image, entries);
    return bytes;
}

void writeFile(const std::string& filePath, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + filePath);
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fclose stands first in the test so that the file is closed even after a short write. It also
    // flushes the buffer, so a full disk may only show in its result.
    if (std::fclose(file) != 0 || written != bytes.size()) throw std::runtime_error("cannot write " + filePath);
}

}  // namespace

int compareDirectoryNames(std::u16string_view left, std::u16string_view right) {
    // The length decides before any letter does: "Z" sorts before "AA". Names of equal length are
    // compared unit by unit in upper case, so "abc" and "ABC" give 0. addStream and
    // findOrMakeStorage keep such pairs from becoming siblings.
    if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
    for (size_t i = 0; i < left.size(); ++i) {
        const char16_t a = upperCased(left[i]), b = upperCased(right[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

// ---- faults

CompoundFileFault CompoundFileFault::truncateAt(uint64_t length) { return {Kind::TruncateFile, "", length}; }
// The factories only store their arguments, copying any text. Whether a path exists or a value
// makes sense for the file is found out in build, so a fault can be created and injected before
// the entries it names.
CompoundFileFault CompoundFileFault::badSignature() { return {Kind::BadSignature, "", 0}; }
CompoundFileFault CompoundFileFault::sectorShift(uint16_t shift) { return {Kind::SectorShift, "", shift}; }
CompoundFileFault CompoundFileFault::headerField(std::string_view field, uint32_t value) {
    // The field's name travels in the `path` member, where overwriteHeaderField looks for it.
    return {Kind::HeaderField, std::string(field), value};
}
CompoundFileFault CompoundFileFault::chainLoops(std::string_view chain) { return {Kind::ChainLoops, std::string(chain), 0}; }
CompoundFileFault CompoundFileFault::chainLeavesFile(std::string_view chain, uint32_t sector) {
    return {Kind::ChainLeavesFile, std::string(chain), sector};
}
CompoundFileFault CompoundFileFault::chainEntersFatSector(std::string_view chain) {
    return {Kind::ChainEntersFatSector, std::string(chain), 0};
}
CompoundFileFault CompoundFileFault::chainEntersDifatSector(std::string_view chain) {
    return {Kind::ChainEntersDifatSector, std::string(chain), 0};
}
CompoundFileFault CompoundFileFault::chainLinkIsMarker(std::string_view chain, uint32_t marker) {
    return {Kind::ChainLinkIsMarker, std::string(chain), marker};
}
CompoundFileFault CompoundFileFault::sizeBeyondChain(std::string_view path, uint64_t extraBytes) {
    return {Kind::SizeBeyondChain, std::string(path), extraBytes};
}
CompoundFileFault CompoundFileFault::miniStreamCutShort() { return {Kind::MiniStreamCutShort, "", 0}; }
CompoundFileFault CompoundFileFault::nameLength(std::string_view path, uint16_t length) {
    return {Kind::NameLength, std::string(path), length};
}
CompoundFileFault CompoundFileFault::objectType(std::string_view path, uint8_t type) {
    return {Kind::ObjectType, std::string(path), type};
}
CompoundFileFault CompoundFileFault::siblingLoop(std::string_view path) { return {Kind::SiblingLoop, std::string(path), 0}; }
CompoundFileFault CompoundFileFault::childLoop(std::string_view storagePath) {
    return {Kind::ChildLoop, std::string(storagePath), 0};
}
CompoundFileFault CompoundFileFault::sizeHighJunk(std::string_view path, uint32_t junk) {
    return {Kind::SizeHighJunk, std::string(path), junk};
}
CompoundFileFault CompoundFileFault::unsortedSiblings(std::string_view storagePath) {
    return {Kind::UnsortedSiblings, std::string(storagePath), 0};
}
CompoundFileFault CompoundFileFault::chainRunsOn(std::string_view chain, uint32_t next) {
    return {Kind::ChainRunsOn, std::string(chain), next};
}
CompoundFileFault CompoundFileFault::fatSectorListedTwice(uint32_t slot) { return {Kind::FatSectorListedTwice, "", slot}; }
CompoundFileFault CompoundFileFault::entryName(std::string_view path, std::string_view name) {
    return {Kind::EntryName, std::string(path), 0, std::string(name)};
}

bool CompoundFileFault::keepsFileValid() const { return ruleFor(kind).keepsFileValid; }

std::string CompoundFileFault::describe() const {
    const FaultRule& rule = ruleFor(kind);
    // truncateAt(512) gives "TruncateFile(0x200)", a chain fault on "a/b" with value 5 gives
    // "ChainLeavesFile(a/b, 0x5)", and badSignature gives "BadSignature()". The comma is left out
    // when there is no path before the number.
    std::string text = rule.name;
    text += "(" + path;
    if (rule.showsValue) {
        char number[32];
        std::snprintf(number, sizeof number, "%s0x%llX", path.empty() ? "" : ", ", static_cast<unsigned long long>(value));
        text += number;
    }
    // The local `text` hides the member of the same name, which holds the new name of an EntryName
    // fault; hence `this->`.
    if (!this->text.empty()) text += ", \"" + this->text + "\"";
    return text + ")";
}

// ---- the writer

CompoundFileWriter::CompoundFileWriter(CompoundFileOptions options) : options_(options) {
    if (options_.majorVersion != 3 && options_.majorVersion != 4) throw badInput("major version must be 3 or 4");
    // The root must be entry 0: paths are resolved from there, and the layout and the directory
    // treat index 0 as the root.
    entries_.push_back({"Root Entry", std::u16string(kRootName), kRoot, {}, {}, {}});
}

size_t CompoundFileWriter::addChild(size_t parent, std::string_view name, uint8_t type) {
    std::u16string units = utf16FromUtf8(name);
    // The limit counts UTF-16 units after conversion, not bytes of the argument, so a character
    // outside the 16-bit range uses two.
    if (units.size() > kMaxNameUnits) throw badInput("name longer than 31 code units: " + std::string(name));
    for (char16_t banned : {u'/', u'\\', u':', u'!'})
        if (units.find(banned) != std::u16string::npos) throw badInput("name holds a character names may not hold: " + std::string(name));
    // The id is the index the entry will get from the push_back below. The parent is reached by
    // index each time because that push_back may move all entries and would leave a reference
    // dangling.
    const size_t id = entries_.size();
    // emplace would keep an existing child with the same key, so callers must have checked that
    // the name is not taken. Both do, through childNamed.
    entries_[parent].childByKey.emplace(nameKey(units), id);
    entries_[parent].children.push_back(id);
    entries_.push_back({std::string(name), std::move(units), type, {}, {}, {}});
    return id;
}

size_t CompoundFileWriter::findOrMakeStorage(std::string_view path) {
    size_t id = 0;
    for (std::string_view part : splitPath(path)) {
        const auto child = childNamed(entries_, id, utf16FromUtf8(part));
        if (child && entries_[*child].type != kStorage) throw badInput("\"" + std::string(part) + "\" is a stream, not a storage");
        // An existing storage is entered and keeps the spelling it was made with; a missing one is
        // created on the way. Storages made for earlier parts stay if a later part throws.
        id = child ? *child : addChild(id, part, kStorage);
    }
    return id;
}

CompoundFileWriter& CompoundFileWriter::addStream(std::string_view path, std::vector<uint8_t> bytes) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty()) throw badInput("stream path without a name: \"" + std::string(path) + "\"");
    // For "a/b/c" the parent path is "a/b" and the name is "c". Without a slash the parent path is
    // empty, which means the root. Missing parents are created.
    const size_t parent = findOrMakeStorage(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash));
    // Catches a storage of that name as well as a stream, and also names that differ only in case.
    if (childNamed(entries_, parent, utf16FromUtf8(name))) throw badInput("entry exists already: \"" + std::string(path) + "\"");
    entries_[addChild(parent, name, kStream)].bytes = std::move(bytes);
    return *this;
}

CompoundFileWriter& CompoundFileWriter::addStream(std::string_view path, std::string_view bytes) {
    return addStream(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

CompoundFileWriter& CompoundFileWriter::addStorage(std::string_view path) {
    if (path.empty()) throw badInput("the root exists already");
    // Naming a storage that exists is not an error and adds nothing, so parents may be declared
    // again.
    findOrMakeStorage(path);
    return *this;
}

CompoundFileWriter& CompoundFileWriter::inject(CompoundFileFault fault) {
    // Called only for its throw, so that a kind without a rule fails here and not later in build.
    ruleFor(fault.kind);
    faults_.push_back(std::move(fault));
    return *this;
}

std::vector<uint8_t> CompoundFileWriter::build() const {
    // Each call starts from a new model and changes no member, so the writer can be extended and
    // built again. The faults are passed along because two kinds already matter while planning:
    // UnsortedSiblings changes the tree, and ChainEntersDifatSector makes sure there is a DIFAT
    // sector.
    Image image = planImage(entries_, options_, faults_);
    // Faults act in the order they were injected, each on the model as the earlier ones left it.
    // Those on the model must all be done before serialize turns it into bytes.
    for (const CompoundFileFault& fault : faults_)
        if (const FaultRule& rule = ruleFor(fault.kind); rule.onImage) rule.onImage(image, entries_, fault);
    std::vector<uint8_t> bytes = serialize(image, entries_);
    // These act on the finished bytes, again in order of injection. A header field can only be
    // overwritten while it is still there, so after a truncation that removes it, putLittleEndian
    // throws.
    for (const CompoundFileFault& fault : faults_)
        if (const FaultRule& rule = ruleFor(fault.kind); rule.onBytes) rule.onBytes(bytes, fault);
    return bytes;
}

void CompoundFileWriter::writeTo(const std::string& filePath) const { writeFile(filePath, build()); }

TemporaryFile CompoundFileWriter::writeToTemporaryFile(std::string_view suffix) const {
    return TemporaryFile(build(), suffix);
}

}  // namespace tarn::testing
