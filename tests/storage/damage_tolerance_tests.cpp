// SPDX-License-Identifier: MIT
// Damage the library reads past: a stream is readable when its own entry, the links that lead
// to it and its own chain as far as its size are sound. Damage anywhere else (another entry's
// name length, type or links, a chain that breaks only after the sectors its stream needs, a
// header that counts or lists more FAT sectors than the file needs, header fields the sector
// size already implies) leaves it readable with its own bytes; `tarn cfb ls` lists what can be
// read and reports each damaged entry on a line of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tool/cfb_command.h"
#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

using Fault = CompoundFileFault;

struct Stream {
    std::string path;
    std::vector<uint8_t> bytes;
};

// A large stream (its own sectors), small ones (the mini stream), one below a storage.
const std::vector<Stream>& baseStreams() {
    static const std::vector<Stream> streams = {{"MN0", patternedBytes(5000, 1)},
                                                {"Small", patternedBytes(300, 2)},
                                                {"Other", patternedBytes(200, 3)},
                                                {"Box/Inner", patternedBytes(700, 4)}};
    return streams;
}

CompoundFileWriter baseFile(int version) {
    CompoundFileWriter writer({.majorVersion = version});
    for (const Stream& stream : baseStreams()) writer.addStream(stream.path, stream.bytes);
    return writer;
}

struct ToleranceCase {
    std::string name;
    std::vector<Fault> faults;
    std::set<std::string> damaged;  // the entries `tarn cfb ls` reports; everything else reads
    int version = 3;
};

const ToleranceCase kToleranceCases[] = {
    {"OtherNameLengthOdd", {Fault::nameLength("Other", 11)}, {"Other"}},
    {"OtherNameLengthZero", {Fault::nameLength("Other", 0)}, {"Other"}},
    {"OtherNameLengthTooLong", {Fault::nameLength("Other", 66)}, {"Other"}},
    {"OtherTypeUnknown", {Fault::objectType("Other", 3)}, {"Other"}},
    {"OtherTypeUnused", {Fault::objectType("Other", 0)}, {"Other"}},
    {"StorageTypeUnknown", {Fault::objectType("Box", 0xFF)}, {"Box"}},
    {"SiblingLoopElsewhere", {Fault::siblingLoop("Small")}, {"Small"}},
    {"ChildLoopElsewhere", {Fault::childLoop("Box")}, {"Box"}},
    {"LargeChainLoopsAfterItsSectors", {Fault::chainRunsOn("MN0")}, {}},
    {"V4LargeChainLoopsAfterItsSectors", {Fault::chainRunsOn("MN0")}, {}, 4},
    {"LargeChainLeavesTheFileAfterItsSectors", {Fault::chainRunsOn("MN0", 0x00FFFFFF)}, {}},
    {"MiniChainLoopsAfterItsSectors", {Fault::chainRunsOn("Small")}, {}},
    {"MiniStreamLoopsAfterItsSectors", {Fault::chainRunsOn(kMiniStreamChain)}, {}},
    {"MiniFatLoopsAfterItsSectors", {Fault::chainRunsOn(kMiniFatChain)}, {}},
    {"FatCountedTwice", {Fault::headerField("fatSectorCount", 2)}, {}},
    {"FatCountHuge", {Fault::headerField("fatSectorCount", 0xFFFFFFFF)}, {}},
    {"FatSectorListedTwice", {Fault::fatSectorListedTwice()}, {}},
    {"MajorVersion5", {Fault::headerField("majorVersion", 5)}, {}},
    {"MajorVersion4OfAVersion3File", {Fault::headerField("majorVersion", 4)}, {}},
    {"MajorVersion3OfAVersion4File", {Fault::headerField("majorVersion", 3)}, {}, 4},
    {"ByteOrderSwapped", {Fault::headerField("byteOrder", 0xFEFF)}, {}},
    {"MiniSectorShift7", {Fault::headerField("miniSectorShift", 7)}, {}},
    {"MiniSectorShift0", {Fault::headerField("miniSectorShift", 0)}, {}},
    {"EverythingAtOnce",
     {Fault::nameLength("Other", 0), Fault::chainRunsOn("MN0"), Fault::fatSectorListedTwice(),
      Fault::headerField("majorVersion", 0), Fault::headerField("miniSectorShift", 9)},
     {"Other"}},
};

std::string describe(const ToleranceCase& c) {
    std::string text;
    for (const Fault& fault : c.faults) text += fault.describe() + " ";
    return text + "on version " + std::to_string(c.version);
}

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << describe(c); }

class DamageTolerance : public ::testing::TestWithParam<ToleranceCase> {
protected:
    TemporaryFile write() const {
        CompoundFileWriter writer = baseFile(GetParam().version);
        for (const Fault& fault : GetParam().faults) writer.inject(fault);
        return writer.writeToTemporaryFile();
    }
    bool damaged(const std::string& path) const {
        for (const std::string& entry : GetParam().damaged)
            if (path == entry || path.rfind(entry + "/", 0) == 0) return true;
        return false;
    }
};

// Every stream that the damage spares reads back whole, selected on the document handle and
// opened by name on a second handle; those it reaches are refused, with a reason.
TEST_P(DamageTolerance, SparedStreamsReadTheirOwnBytes) {
    const TemporaryFile file = write();
    const StorageIo& io = storageIo();
    host::CountingAllocator allocator;
    uint32_t status = kBrindlioOk;
    StorageHandle document = brindlioOpenDocumentWithStatus(file.c_str(), allocator.block(), &status);
    ASSERT_NE(document, nullptr) << brindlioStatusText(status);
    StorageHandle second = io.openSecondHandle(document);
    ASSERT_NE(second, nullptr);
    for (const Stream& stream : baseStreams()) {
        SCOPED_TRACE(stream.path);
        const auto size = static_cast<uint32_t>(stream.bytes.size());
        if (damaged(stream.path)) {
            EXPECT_EQ(io.selectStream(document, stream.path.c_str()), 0u);
            EXPECT_NE(brindlioLastStatus(document), static_cast<uint32_t>(kBrindlioOk));
            continue;
        }
        ASSERT_NE(io.selectStream(document, stream.path.c_str()), 0u) << brindlioStatusText(brindlioLastStatus(document));
        std::vector<uint8_t> bytes(size + 10);
        EXPECT_EQ(io.read(document, bytes.data(), size + 10), size);
        bytes.resize(size);
        EXPECT_TRUE(bytes == stream.bytes) << "the document handle read other bytes";
        ASSERT_EQ(io.openNamedStream(second, stream.path.c_str(), kStorageNamedStreamMode), static_cast<int32_t>(size));
        EXPECT_TRUE(readStreamLikeTheReader(second, size, &bytes));
        EXPECT_TRUE(bytes == stream.bytes) << "the second handle read other bytes";
    }
    EXPECT_NE(io.closeSecondHandle(second), 0u);
    io.closeDocument(document);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The listing holds the spared streams as for an undamaged file; each damaged entry is one line
// on standard error naming it, and the exit code says that something could not be read.
TEST_P(DamageTolerance, TarnCfbLsListsTheSparedAndReportsTheDamaged) {
    const TemporaryFile file = write();
    std::vector<std::string> lines;
    for (const Stream& stream : baseStreams())
        if (!damaged(stream.path)) lines.push_back(std::to_string(stream.bytes.size()) + "\t" + stream.path + "\n");
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.find('\t') + 1) < b.substr(b.find('\t') + 1);
    });
    std::string expected;
    for (const std::string& line : lines) expected += line;

    std::ostringstream out, err;
    const int code = tool::runCfbCommand({"ls", file.path()}, out, err);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(code, GetParam().damaged.empty() ? 0 : 1) << err.str();
    std::istringstream reported(err.str());
    std::set<std::string> named;
    for (std::string line; std::getline(reported, line);) {
        const std::string prefix = "tarn: " + file.path() + ": ";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        const std::string rest = line.substr(prefix.size());
        EXPECT_NE(rest.find(" (entry "), std::string::npos) << line;
        EXPECT_NE(rest.find("damaged compound file"), std::string::npos) << line;
        named.insert(rest.substr(0, rest.find(" (entry ")));
    }
    EXPECT_EQ(named, GetParam().damaged);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamageTolerance, ::testing::ValuesIn(kToleranceCases),
                         [](const auto& info) { return info.param.name; });

// What the reading cannot go past stays refused: a FAT sector listed twice among those the file
// needs leaves sectors without their entries, and a stream's chain that breaks within its size
// leaves it without bytes.
TEST(DamageLimits, DamageWhereTheReadingNeedsItStillRefuses) {
    const std::vector<uint8_t> large = patternedBytes(70000, 5);  // more sectors than one FAT sector covers
    host::CountingAllocator allocator;
    uint32_t status = kBrindlioOk;
    const TemporaryFile fatTwice =
        CompoundFileWriter().addStream("MN0", large).inject(Fault::fatSectorListedTwice(1)).writeToTemporaryFile();
    EXPECT_EQ(brindlioOpenDocumentWithStatus(fatTwice.c_str(), allocator.block(), &status), nullptr);
    EXPECT_EQ(status, static_cast<uint32_t>(kBrindlioDamagedFat)) << brindlioStatusText(status);

    const TemporaryFile shortChain =
        baseFile(3).inject(Fault::chainLinkIsMarker("MN0", cfb::kFreeSector)).writeToTemporaryFile();
    StorageHandle document = brindlioOpenDocumentWithStatus(shortChain.c_str(), allocator.block(), &status);
    ASSERT_NE(document, nullptr) << brindlioStatusText(status);
    EXPECT_EQ(storageIo().selectStream(document, "MN0"), 0u);
    EXPECT_NE(storageIo().selectStream(document, "Small"), 0u);
    storageIo().closeDocument(document);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
}  // namespace tarn::testing
