// SPDX-License-Identifier: MIT
// The handles of the storage table: what the document handle and second handles share and what
// each keeps for itself, how streams are named, selected, released and opened by name, and what
// each operation does when it is refused.
#include <gtest/gtest.h>

#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

// The word that seek, tell and read return when they refuse. The other slots report differently:
// select, release and closeSecondHandle give 0, and openNamedStream gives zero or less.
const uint32_t kFailure = kStorageIoFailure;

// A document with a large stream, small ones (in the mini stream), an empty one, streams below
// storages and names outside ASCII.
struct SampleStreams {
    // The sizes here come back as plain numbers in the tests (5000, 300, 200, 4500), so changing
    // one means changing those too. 5000 and 4500 lie above the compound file format's usual
    // 4,096-byte cutoff and 300 and 200 below it, which gives reads from both regular sectors and
    // the mini stream.
    std::vector<uint8_t> main = patternedBytes(5000, 1);
    std::vector<uint8_t> small = patternedBytes(300, 2);
    std::vector<uint8_t> object = patternedBytes(200, 3);
    std::vector<uint8_t> nested = patternedBytes(4500, 4);
};

// Gives each test a fresh file, its own counting allocator and an open document handle with no
// stream selected. TearDown turns every test into a leak check as well, so a test must close each
// second handle it opens.
class StorageHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight streams, a count the listing test relies on. The escaped names are UTF-8 bytes; a
        // hex escape takes in every hex digit after it, so a letter from a to f right behind one
        // would need the literal split.
        file_ = std::make_unique<TemporaryFile>(CompoundFileWriter()
                                                    .addStream("MN0", streams_.main)
                                                    .addStream("Small", streams_.small)
                                                    .addStream("Empty", std::vector<uint8_t>{})
                                                    .addStream("DoduzozObject12", streams_.object)
                                                    .addStream("ObjectPool/_12/CONTENTS", streams_.nested)
                                                    .addStream("\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "greek")
                                                    .addStream("\xD0\x96\xD1\x83\xD0\xBA", "cyrillic")
                                                    .addStream("\xC4\x8C\xC3\xA9sk\xC3\xBD", "latin")
                                                    .writeToTemporaryFile());
        document_ = io().openDocument(file_->c_str(), allocator_.block());
        ASSERT_NE(document_, nullptr);
    }
    void TearDown() override {
        // A test that closes the document itself must set document_ to null, or it would be closed
        // a second time here. The counts are taken only after this close, because an open handle
        // still holds blocks.
        if (document_) io().closeDocument(document_);
        EXPECT_EQ(allocator_.liveBlocks(), 0u) << "a block outlived the handles";
        EXPECT_EQ(allocator_.invalidFrees(), 0u);
    }
    const StorageIo& io() const { return storageIo(); }

    // Reads from the handle's current position and moves it on. The result is cut to the bytes
    // received, so a refused read and a read at the end both come back empty; tests that must tell
    // them apart call read directly.
    std::vector<uint8_t> readBytes(StorageHandle handle, uint32_t count) {
        std::vector<uint8_t> bytes(count);
        const uint32_t got = io().read(handle, bytes.data(), count);
        bytes.resize(got == kFailure ? 0 : got);
        return bytes;
    }
    // Makes no range check: at + count must not pass the end of bytes, so callers near the end of
    // a stream shorten count first.
    static std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
        return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + count);
    }

    SampleStreams streams_;
    std::unique_ptr<TemporaryFile> file_;
    host::CountingAllocator allocator_;
    StorageHandle document_ = nullptr;
};

TEST(StorageTable, EntryFillsEverySlotAndTheUnusedOnesRefuse) {
    // Zeroed first, so that a slot the fill skips is still null and shows up in the loop below.
    StorageIo table{};
    ASSERT_NE(brindlioFillStorageIo(&table), 0u);
    // Looks at the table as an array of pointers. This holds only while every member is a function
    // pointer of the size of void*; a member of another kind would make both the slot count and
    // the null check wrong.
    const auto* slots = reinterpret_cast<void* const*>(&table);
    for (size_t slot = 0; slot < sizeof table / sizeof(void*); ++slot) EXPECT_NE(slots[slot], nullptr) << "slot " << slot;
    int dummy = 0;
    for (StorageUnusedFn unused : {table.unused3, table.unused4, table.unused11, table.unused12, table.unused13}) {
        EXPECT_EQ(unused(nullptr), 0u);
        EXPECT_EQ(unused(&dummy), 0u) << "a foreign pointer is refused, not followed";
    }
    EXPECT_EQ(brindlioFillStorageIo(nullptr), 0u);
}

// Seeks from position 1000 of the 5000-byte stream: the origin, the offset as the caller passes
// it (a 32-bit word, signed for origins 1 and 2), and where it lands.
struct SeekCase {
    const char* name;
    uint32_t origin;
    // Negative steps are written as their 32-bit wraparound: -1000 is passed as 0xFFFFFC18, and
    // from position 1000 it lands on 0.
    uint32_t offset;
    uint32_t lands;  // kFailure: refused, the position stays at 1000
};
// The valid positions are 0 to 5000 inclusive: the end itself can be reached, one past it cannot.
// The rows come in pairs on either side of a limit, such as 4000 and 4001 from the current
// position. The largest positive step would give 2,147,484,647, which no longer fits a signed
// 32-bit sum and must be refused rather than wrap to something in range.
const SeekCase kSeekCases[] = {
    {"StartZero", kSeekFromStart, 0, 0},
    {"StartToTheEnd", kSeekFromStart, 5000, 5000},
    {"StartPastTheEnd", kSeekFromStart, 5001, kFailure},
    {"StartTakesTheOffsetUnsigned", kSeekFromStart, 0xFFFFFFFFu, kFailure},
    {"CurrentForward", kSeekFromCurrent, 10, 1010},
    {"CurrentBackToTheStart", kSeekFromCurrent, static_cast<uint32_t>(-1000), 0},
    {"CurrentBeforeTheStart", kSeekFromCurrent, static_cast<uint32_t>(-1001), kFailure},
    {"CurrentToTheEnd", kSeekFromCurrent, 4000, 5000},
    {"CurrentPastTheEnd", kSeekFromCurrent, 4001, kFailure},
    {"CurrentLargestPositive", kSeekFromCurrent, 0x7FFFFFFFu, kFailure},
    {"EndItself", kSeekFromEnd, 0, 5000},
    {"EndBackToTheStart", kSeekFromEnd, static_cast<uint32_t>(-5000), 0},
    {"EndBeforeTheStart", kSeekFromEnd, static_cast<uint32_t>(-5001), kFailure},
    {"EndForward", kSeekFromEnd, 1, kFailure},
    {"OriginThree", 3, 0, kFailure},
    {"OriginFailureWord", 0xFFFFFFFFu, 0, kFailure},
};

// Takes WithParamInterface instead of TestWithParam because the fixture already derives from
// ::testing::Test, and a second copy of that base would be ambiguous.
class StorageSeekTest : public StorageHandleTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(StorageSeekTest, LandsOrRefusesAndKeepsThePosition) {
    const SeekCase& c = GetParam();
    ASSERT_NE(io().selectStream(document_, "MN0"), 0u);
    // Starting away from both ends lets a refused seek be told from one that resets the position
    // to 0 or moves it to the end.
    ASSERT_EQ(io().seek(document_, 1000, kSeekFromStart), 1000u);
    EXPECT_EQ(io().seek(document_, c.offset, c.origin), c.lands);
    const uint32_t now = c.lands == kFailure ? 1000 : c.lands;
    EXPECT_EQ(io().tell(document_), now);
    // Reading shows that the bytes really come from the position tell reports. Near the end the
    // expected piece shrinks: at 5000 it is min(16, 0) = 0 bytes, which matches the empty result
    // of a read at the end.
    EXPECT_EQ(readBytes(document_, 16), slice(streams_.main, now, std::min<uint32_t>(16, 5000 - now)));
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Origins, StorageSeekTest, ::testing::ValuesIn(kSeekCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageHandleTest, ReadsStopAtTheEndOfTheStream) {
    ASSERT_NE(io().selectStream(document_, "Small"), 0u);
    // Leaves ten of the 300 bytes, so the 2,048-byte request below has to come back short.
    ASSERT_EQ(io().seek(document_, 290, kSeekFromStart), 290u);
    EXPECT_EQ(readBytes(document_, 2048), slice(streams_.small, 290, 10)) << "a short read at the end";
    EXPECT_EQ(io().tell(document_), 300u);
    uint8_t byte = 0;
    EXPECT_EQ(io().read(document_, &byte, 1), 0u) << "nothing left";
    EXPECT_EQ(io().read(document_, nullptr, 0), 0u) << "a read of nothing needs no buffer";
    // Back to the start, because at the end a read has nothing to deliver and the missing buffer
    // would not matter. The refused read must then leave the position at 0.
    ASSERT_EQ(io().seek(document_, 0, kSeekFromStart), 0u);
    EXPECT_EQ(io().read(document_, nullptr, 10), kFailure) << "no buffer for bytes that are there";
    EXPECT_EQ(io().tell(document_), 0u);
}

TEST_F(StorageHandleTest, AHandleWithoutAStreamRefusesSeekTellAndRead) {
    uint8_t buffer[4];
    EXPECT_EQ(io().seek(document_, 0, kSeekFromStart), kFailure);
    EXPECT_EQ(io().tell(document_), kFailure);
    EXPECT_EQ(io().read(document_, buffer, 4), kFailure);
    // The status belongs to the latest refusal, here the read; the reasons for the refused seek
    // and tell are not looked at.
    EXPECT_EQ(brindlioLastStatus(document_), static_cast<uint32_t>(kBrindlioNoStreamSelected));
}

// A failed select does not leave the previous stream selected under the new name.
TEST_F(StorageHandleTest, AFailedSelectLeavesNoStreamSelected) {
    ASSERT_NE(io().selectStream(document_, "MN0"), 0u);
    EXPECT_EQ(io().selectStream(document_, "Missing"), 0u);
    EXPECT_EQ(io().tell(document_), kFailure);
    // Asked for after tell has failed as well, yet the expected reason is still the one from the
    // select: the failed tell must not replace it.
    EXPECT_EQ(brindlioLastStatus(document_), static_cast<uint32_t>(kBrindlioNoSuchStream));
}

// Names compare after upper-casing each code unit, in every alphabet whose letters pair one
// unit apart, and only so: no folding of one letter into two, no trimming.
TEST_F(StorageHandleTest, NamesMatchWhateverTheirCase) {
    // The first string is the name asked for, the second only describes the row.
    const std::pair<const char*, const char*> matches[] = {
        {"mn0", "MN0"},
        {"sMALL", "Small"},
        {"doduzozobject12", "DoduzozObject12"},
        {"objectpool/_12/contents", "ObjectPool/_12/CONTENTS"},
        {"\xCF\x83\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "Greek, with the accented iota left alone"},
        {"\xD0\xB6\xD0\xA3\xD0\x9A", "Cyrillic"},
        {"\xC4\x8D\xC3\x89SK\xC3\x9D", "Latin Extended-A and Latin-1"},
    };
    for (const auto& [name, what] : matches) {
        SCOPED_TRACE(what);
        // The expectation is taken from the description: a row whose text contains "accented" must
        // not match, and every other row must. Rewording a description can therefore turn its
        // expectation round.
        const bool expectMatch = std::string(what).find("accented") == std::string::npos;
        EXPECT_EQ(io().selectStream(document_, name) != 0, expectMatch) << name;
    }
    // Near misses that must select nothing: added spaces, a shorter and a longer name, bytes that
    // are not valid UTF-8, doubled and trailing slashes, a storage in place of a stream, and a
    // name beyond the 31 UTF-16 units a compound file entry can hold.
    for (const char* name : {"MN0 ", " MN0", "MN", "MN00", "", "\xFF", "\xC3", "Sm\xC3\xA1ll", "ObjectPool//_12/CONTENTS",
                             "ObjectPool/_12/CONTENTS/", "ObjectPool/_12", "ThisNameIsLongerThanThirtyOneUnitsAtAll"})
        EXPECT_EQ(io().selectStream(document_, name), 0u) << "\"" << name << "\"";
    EXPECT_EQ(io().selectStream(document_, nullptr), 0u);
}

TEST_F(StorageHandleTest, SecondHandlesKeepPositionsOfTheirOwn) {
    ASSERT_NE(io().selectStream(document_, "MN0"), 0u);
    ASSERT_EQ(io().seek(document_, 100, kSeekFromStart), 100u);
    StorageHandle second = io().openSecondHandle(document_);
    StorageHandle third = io().openSecondHandle(document_);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(io().tell(second), kFailure) << "a new handle has no stream yet";
    // Opening by name both selects the stream and returns its size, with the position at 0, so no
    // select is needed before the reads.
    ASSERT_EQ(io().openNamedStream(second, "MN0", kStorageNamedStreamMode), 5000);
    ASSERT_EQ(io().openNamedStream(third, "Small", kStorageNamedStreamMode), 300);
    ASSERT_EQ(io().seek(second, 4000, kSeekFromStart), 4000u);
    // The reads alternate between handles on purpose: a position or window shared by mistake would
    // give one handle another's bytes. Each handle moves on by its own 50 bytes, the document from
    // 100 to 150.
    EXPECT_EQ(readBytes(third, 50), slice(streams_.small, 0, 50));
    EXPECT_EQ(readBytes(document_, 50), slice(streams_.main, 100, 50));
    EXPECT_EQ(readBytes(second, 50), slice(streams_.main, 4000, 50));
    EXPECT_EQ(io().tell(document_), 150u);
    EXPECT_EQ(io().tell(second), 4050u);
    EXPECT_EQ(io().tell(third), 50u);
    EXPECT_NE(io().closeSecondHandle(third), 0u);
    EXPECT_NE(io().closeSecondHandle(second), 0u);
    EXPECT_EQ(readBytes(document_, 10), slice(streams_.main, 150, 10));
}

// The parsed document lives until its last handle closes, whichever that is.
TEST_F(StorageHandleTest, ASecondHandleOutlivesTheDocumentHandle) {
    StorageHandle second = io().openSecondHandle(document_);
    ASSERT_NE(second, nullptr);
    io().closeDocument(document_);
    // Keeps TearDown from closing the handle again.
    document_ = nullptr;
    EXPECT_GT(allocator_.liveBlocks(), 0u);
    ASSERT_EQ(io().openNamedStream(second, "ObjectPool/_12/CONTENTS", kStorageNamedStreamMode), 4500);
    // Asks for 100 bytes more than the stream has, so equality also proves that the read stops at
    // its end.
    EXPECT_EQ(readBytes(second, 4600), streams_.nested);
    StorageHandle another = io().openSecondHandle(second);
    ASSERT_NE(another, nullptr) << "any live handle can open another";
    EXPECT_NE(io().closeSecondHandle(second), 0u);
    ASSERT_EQ(io().openNamedStream(another, "Small", kStorageNamedStreamMode), 300);
    EXPECT_EQ(readBytes(another, 300), streams_.small);
    // This closes the last handle, so the live block count in TearDown now has to be zero.
    EXPECT_NE(io().closeSecondHandle(another), 0u);
}

// Each close slot closes its own kind of handle only; the other kind stays open and usable.
TEST_F(StorageHandleTest, EachCloseTakesOnlyItsOwnKindOfHandle) {
    StorageHandle second = io().openSecondHandle(document_);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(io().closeSecondHandle(document_), 0u);
    // This close gives no result to check, so the next lines show through use that both handles
    // are still open.
    io().closeDocument(second);
    EXPECT_NE(io().selectStream(document_, "MN0"), 0u);
    EXPECT_EQ(io().openNamedStream(second, "Small", kStorageNamedStreamMode), 300);
    EXPECT_NE(io().closeSecondHandle(second), 0u);
    EXPECT_EQ(io().closeSecondHandle(nullptr), 0u);
    io().closeDocument(nullptr);
}

TEST_F(StorageHandleTest, ReleasingTheSelectedStreamDeselectsIt) {
    ASSERT_NE(io().selectStream(document_, "MN0"), 0u);
    EXPECT_NE(io().releaseStream(document_, "Small"), 0u) << "a stream that exists, but is not held";
    // Position 0 is where the select put it; a dropped selection would give kFailure instead.
    EXPECT_EQ(io().tell(document_), 0u) << "the selection stays";
    EXPECT_EQ(io().releaseStream(document_, "Missing"), 0u);
    EXPECT_EQ(io().releaseStream(document_, nullptr), 0u);
    EXPECT_EQ(io().tell(document_), 0u);
    // The release uses another case than the select did, so the held stream has to be found by the
    // same name matching.
    EXPECT_NE(io().releaseStream(document_, "mn0"), 0u);
    EXPECT_EQ(io().tell(document_), kFailure) << "released: nothing selected";
    EXPECT_NE(io().releaseStream(document_, "MN0"), 0u) << "releasing again is harmless";
}

TEST_F(StorageHandleTest, NamedStreamsOpenOnlyForReadingAndGiveTheirSize) {
    StorageHandle second = io().openSecondHandle(document_);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(io().openNamedStream(second, "DoduzozObject12", kStorageNamedStreamMode), 200);
    EXPECT_EQ(readBytes(second, 12), slice(streams_.object, 0, 12));
    for (uint32_t mode : {0u, 1u, 3u, 0xFFFFFFFFu}) {
        // Refusal is zero or a negative number, and the test does not fix which.
        EXPECT_LE(io().openNamedStream(second, "DoduzozObject12", mode), 0) << "mode " << mode;
        EXPECT_EQ(io().tell(second), kFailure) << "a refused open leaves nothing selected";
    }
    EXPECT_EQ(io().openNamedStream(second, "Empty", kStorageNamedStreamMode), 0);
    // The size 0 returned above could also mean a refusal, so only a seek that succeeds proves the
    // stream is selected.
    EXPECT_EQ(io().seek(second, 0, kSeekFromEnd), 0u) << "an empty stream is selected all the same";
    EXPECT_LE(io().openNamedStream(second, "ObjectPool", kStorageNamedStreamMode), 0) << "a storage has no bytes";
    EXPECT_LE(io().openNamedStream(second, "Missing", kStorageNamedStreamMode), 0);
    EXPECT_LE(io().openNamedStream(nullptr, "MN0", kStorageNamedStreamMode), 0);
    EXPECT_NE(io().closeSecondHandle(second), 0u);
}

TEST_F(StorageHandleTest, OpeningFailsForWhatIsNoCompoundFile) {
    // Longer than a compound file's 512-byte header, so the content has to be refused and not
    // merely the length; the empty file covers the other case.
    const TemporaryFile notCompound(std::vector<uint8_t>(4096, 'x'));
    const TemporaryFile empty;
    const struct {
        const char* path;
        BrindlioStatus status;
    } cases[] = {
        {"/nonexistent/folder/file.wps", kBrindlioCannotOpenFile},
        {TARN_SOURCE_DIR, kBrindlioNotRegularFile},  // a folder
        {notCompound.c_str(), kBrindlioNotCompoundFile},
        {empty.c_str(), kBrindlioNotCompoundFile},
    };
    for (const auto& c : cases) {
        // Starts as success, so an open that fails without setting a status is caught.
        uint32_t status = kBrindlioOk;
        EXPECT_EQ(brindlioOpenDocumentWithStatus(c.path, allocator_.block(), &status), nullptr) << c.path;
        EXPECT_EQ(status, static_cast<uint32_t>(c.status)) << c.path << ": " << brindlioStatusText(status);
        EXPECT_EQ(io().openDocument(c.path, allocator_.block()), nullptr) << c.path;
    }
    HostAllocator noFunctions{0, nullptr, nullptr};
    // The path is that of the good sample file, which leaves the allocator, without functions or
    // null, as the only reason to refuse. The last call turns this round with a good allocator and
    // no path.
    EXPECT_EQ(io().openDocument(file_->c_str(), &noFunctions), nullptr);
    EXPECT_EQ(io().openDocument(file_->c_str(), nullptr), nullptr);
    EXPECT_EQ(io().openDocument(nullptr, allocator_.block()), nullptr);
}

// The listing gives every stream once with its path and size, and stops when asked to.
TEST_F(StorageHandleTest, ListingGivesEveryStreamWithItsPath) {
    struct Listed {
        std::vector<std::u16string> path;
        uint64_t size;
        uint32_t entry;
    };
    std::vector<Listed> listed;
    // Captures nothing, so it converts to the plain function pointer the listing takes; the vector
    // arrives through context. Names are copied by their given lengths, with no reliance on a
    // terminator, and returning 1 asks for the next stream.
    auto collect = [](void* context, const BrindlioStreamInfo* info) -> uint32_t {
        Listed item{{}, info->size, info->entryId};
        for (uint32_t i = 0; i < info->componentCount; ++i)
            item.path.emplace_back(info->components[i], info->components[i] + info->componentLengths[i]);
        static_cast<std::vector<Listed>*>(context)->push_back(item);
        return 1;
    };
    ASSERT_NE(brindlioEnumerateStreams(document_, collect, &listed), 0u);
    // The eight streams written in SetUp; the storages ObjectPool and _12 are not listed
    // themselves and appear only as path components.
    ASSERT_EQ(listed.size(), 8u);
    const auto nested = std::find_if(listed.begin(), listed.end(), [](const Listed& l) { return l.path.size() == 3; });
    ASSERT_NE(nested, listed.end());
    EXPECT_EQ(nested->path, (std::vector<std::u16string>{u"ObjectPool", u"_12", u"CONTENTS"}));
    EXPECT_EQ(nested->size, 4500u);
    // An entry id from the listing can be handed straight to the select, without going through the
    // name.
    ASSERT_NE(brindlioSelectStreamByEntry(document_, nested->entry), 0u);
    EXPECT_EQ(readBytes(document_, 4500), streams_.nested);
    EXPECT_EQ(brindlioSelectStreamByEntry(document_, 0), 0u) << "the root is no stream";
    EXPECT_EQ(brindlioSelectStreamByEntry(document_, 0xFFFFFFFFu), 0u);

    uint32_t calls = 0;
    auto stopAtOnce = [](void* context, const BrindlioStreamInfo*) -> uint32_t {
        ++*static_cast<uint32_t*>(context);
        return 0;
    };
    // Stopping early still counts as success; the zero results below are for a missing callback
    // and a missing handle.
    EXPECT_NE(brindlioEnumerateStreams(document_, stopAtOnce, &calls), 0u);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(brindlioEnumerateStreams(document_, nullptr, nullptr), 0u);
    EXPECT_EQ(brindlioEnumerateStreams(nullptr, collect, &listed), 0u);
}

}  // namespace
}  // namespace tarn::testing
