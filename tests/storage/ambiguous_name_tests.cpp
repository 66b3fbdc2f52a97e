// SPDX-License-Identifier: MIT
// Two entries of one storage whose names differ only in case. Names compare without regard to
// case, so the name is ambiguous: readers disagree about which entry it means. The library
// reads neither, by name or by entry, and says why; `tarn cfb` agrees with it, so no two ways
// of naming a stream give two different streams. The rest of the file reads as usual.
#include <gtest/gtest.h>

#include <sstream>

#include "tool/cfb_command.h"
#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

struct AmbiguousCase {
    const char* name;
    const char* renamed;   // the entry given the other's name
    const char* as;        // its new name
    const char* original;  // the entry whose name it now shares
    const char* spared;    // a stream beside them that still reads
    // Nonzero: the renamed entry's name length field, one that is no name's. Its name still
    // shows in the listing, so it must not lead to the other entry either.
    uint16_t brokenLength = 0;
};

const AmbiguousCase kCases[] = {
    {"InTheRoot", "Other", "mn0", "MN0", "Small"},
    {"InAStorage", "Box/Other", "INNER", "Box/Inner", "MN0"},
    {"ShownByAnEntryWithABrokenNameLength", "Other", "MN0", "MN0", "Small", 9},
};

std::vector<uint8_t> bytesOf(const std::string& path) {
    return patternedBytes(100 + path.size() * 97, static_cast<uint32_t>(path.size()));
}

TemporaryFile ambiguousFile(const AmbiguousCase& c) {
    CompoundFileWriter writer;
    for (const char* path : {"MN0", "Small", "Other", "Box/Inner", "Box/Other"}) writer.addStream(path, bytesOf(path));
    writer.inject(CompoundFileFault::entryName(c.renamed, c.as));
    if (c.brokenLength != 0) writer.inject(CompoundFileFault::nameLength(c.renamed, c.brokenLength));
    return writer.writeToTemporaryFile();
}

std::string renamedPath(const AmbiguousCase& c) {
    const std::string renamed = c.renamed;
    const size_t slash = renamed.rfind('/');
    return (slash == std::string::npos ? "" : renamed.substr(0, slash + 1)) + c.as;
}

TEST(AmbiguousNames, NeitherEntryReadsByNameOrByEntry) {
    for (const AmbiguousCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile file = ambiguousFile(c);
        const StorageIo& io = storageIo();
        host::CountingAllocator allocator;
        StorageHandle document = io.openDocument(file.c_str(), allocator.block());
        ASSERT_NE(document, nullptr);
        StorageHandle second = io.openSecondHandle(document);
        ASSERT_NE(second, nullptr);
        for (const std::string& name : {std::string(c.original), renamedPath(c)}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(io.selectStream(document, name.c_str()), 0u);
            EXPECT_EQ(brindlioLastStatus(document), static_cast<uint32_t>(kBrindlioAmbiguousName));
            EXPECT_LE(io.openNamedStream(second, name.c_str(), kStorageNamedStreamMode), 0);
        }
        // Both are listed, so that a listing can show them, and neither can be selected.
        struct Listed {
            std::u16string last;
            uint32_t entry;
        };
        std::vector<Listed> listed;
        auto collect = [](void* context, const BrindlioStreamInfo* info) -> uint32_t {
            const uint32_t last = info->componentCount - 1;
            static_cast<std::vector<Listed>*>(context)->push_back(
                {std::u16string(info->components[last], info->components[last] + info->componentLengths[last]),
                 info->entryId});
            return 1;
        };
        ASSERT_NE(brindlioEnumerateStreams(document, collect, &listed), 0u);
        uint32_t refused = 0;
        for (const Listed& entry : listed) {
            if (brindlioSelectStreamByEntry(document, entry.entry)) continue;
            EXPECT_EQ(brindlioLastStatus(document), static_cast<uint32_t>(kBrindlioAmbiguousName));
            ++refused;
        }
        EXPECT_EQ(refused, 2u);
        const std::vector<uint8_t> spared = bytesOf(c.spared);
        ASSERT_NE(io.selectStream(document, c.spared), 0u);
        std::vector<uint8_t> bytes(spared.size());
        EXPECT_EQ(io.read(document, bytes.data(), static_cast<uint32_t>(bytes.size())), spared.size());
        EXPECT_TRUE(bytes == spared);
        EXPECT_NE(io.closeSecondHandle(second), 0u);
        io.closeDocument(document);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
}

TEST(AmbiguousNames, TarnCfbCatsNeitherAndListsBothAsDamaged) {
    for (const AmbiguousCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile file = ambiguousFile(c);
        const std::string reason = ": damaged compound file: two entries of one storage have the same name\n";
        for (const std::string& path : {std::string(c.original), renamedPath(c)}) {
            std::ostringstream out, err;
            EXPECT_EQ(tool::runCfbCommand({"cat", file.path(), path}, out, err), 1);
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(err.str(), "tarn: " + file.path() + ": " + path + reason);
        }
        std::ostringstream out, err;
        EXPECT_EQ(tool::runCfbCommand({"ls", file.path()}, out, err), 1);
        EXPECT_NE(out.str().find(c.spared), std::string::npos);
        EXPECT_EQ(out.str().find(c.as), std::string::npos);
        for (const std::string& path : {std::string(c.original), renamedPath(c)})
            EXPECT_NE(err.str().find(": " + path + " (entry "), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace tarn::testing
