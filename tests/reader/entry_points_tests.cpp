// SPDX-License-Identifier: MIT
// The reader's face to its host: the interface table, the context's life, initialisation with
// its failures, and what each entry point does on a null context.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// Calls the reader's entry points as a host would and judges them by their results, by the words
// they write and by the traces they leave in a scripted host and an in-memory document. The
// fixture puts a default MN0 stream in the document, so a test of another path removes or replaces
// it before initDoc. The usual path is allocate, initDoc, perhaps open, fill or close, then free.
// The document's call log and the host's counters then show what was taken, in which order it was
// given back, and whether anything was released twice.
class EntryPointsTest : public ReaderTest {
protected:
    EntryPointsTest() { document.withStream("MN0", DocumentBuilder().stream()); }
};

TEST_F(EntryPointsTest, InterfaceTableKeepsTheHostsSlotsFourAndFive) {
    constexpr TarnWord kMarker = 0x5A5A5A5A;
    ReaderInterface table;
    TarnWord* slots = reinterpret_cast<TarnWord*>(&table);
    // The table is written as eight plain words, so it must span at least that many. Prefilling
    // them lets the test tell a slot that was skipped, which still reads kMarker, from one that
    // was written, even with null.
    for (int i = 0; i < 8; ++i) slots[i] = kMarker;
    tarnGetReaderInterface(&table);
    EXPECT_EQ(table.allocateContext, &tarnAllocateContext);
    EXPECT_EQ(table.freeContext, &tarnFreeContext);
    EXPECT_EQ(table.initDoc, &tarnInitDoc);
    EXPECT_EQ(table.fillBuffer, &tarnFillBuffer);
    EXPECT_EQ(table.hostSlot4, kMarker);
    EXPECT_EQ(table.hostSlot5, kMarker);
    EXPECT_EQ(table.openStream, &tarnOpenStream);
    EXPECT_EQ(table.closeStream, &tarnCloseStream);
}

TEST_F(EntryPointsTest, AllocationThatFailsGivesNullAndStatusZero) {
    // Allocation number 1 is the context block itself. A refused block leaves the status at 0,
    // while refused host services set it to kTarnFailed, so a caller has to look at the returned
    // handle and not at the status alone.
    host.allocator().failAllocationNumber(1);
    uint32_t status = 0xDEADBEEF;
    EXPECT_EQ(tarnAllocateContext(host.cookie(), host.callback(), &status, host.services(), 0), nullptr);
    EXPECT_EQ(status, 0u);
}

// A host whose allocator lacks a function could not take the context back: it is refused with
// the status word set to failure, and nothing is allocated. A sound allocator is the control.
TEST_F(EntryPointsTest, AllocatorWithoutBothFunctionsIsRefused) {
    struct Case {
        const char* name;
        bool keepAlloc;
        bool keepFree;
    };
    const Case cases[] = {
        {"no alloc", false, true},
        {"no free", true, false},
        {"neither", false, false},
        {"sound", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that clearing a function for one case leaves the host's own table whole for
        // the next. A context keeps the address of the services it was given, so the sound case
        // must free its handle before this copy goes out of scope.
        HostServices services = *host.services();
        if (!c.keepAlloc) services.allocator.alloc = nullptr;
        if (!c.keepFree) services.allocator.free = nullptr;
        // The allocator is shared by the four cases and its count keeps growing, so each case
        // measures only the difference from here: 1 for the sound allocator, 0 for the refused
        // ones.
        const uint64_t allocationsBefore = host.allocator().allocationCount();
        uint32_t status = 0xDEADBEEF;
        void* handle = tarnAllocateContext(host.cookie(), host.callback(), &status, &services, 0);
        const bool sound = c.keepAlloc && c.keepFree;
        if (sound) {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(host.allocator().allocationCount() - allocationsBefore, 1u);
            EXPECT_EQ(tarnFreeContext(handle), 0u);
        } else {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(status, static_cast<uint32_t>(kTarnFailed));
            EXPECT_EQ(host.allocator().allocationCount(), allocationsBefore) << "nothing is allocated";
        }
        EXPECT_EQ(host.allocator().liveBlocks(), 0u);
    }
}

TEST_F(EntryPointsTest, NullHostServicesAreRefused) {
    uint32_t status = 0xDEADBEEF;
    EXPECT_EQ(tarnAllocateContext(host.cookie(), host.callback(), &status, nullptr, 0), nullptr);
    EXPECT_EQ(status, static_cast<uint32_t>(kTarnFailed));
    EXPECT_EQ(tarnAllocateContext(host.cookie(), host.callback(), nullptr, nullptr, 0), nullptr)
        << "a null status pointer is not written through";
}

TEST_F(EntryPointsTest, NewContextIsZeroExceptTheThreeHostWords) {
    uint32_t status = 0xDEADBEEF;
    void* handle = tarnAllocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, 0u);
    ReaderContext expected;
    // memset rather than an initialiser, because memcmp below also compares padding bytes, and
    // these must be zero on both sides. A field that allocation sets to anything but zero has to
    // be added to the expected words here.
    std::memset(&expected, 0, sizeof expected);
    expected.host = host.services();
    expected.hostCookie = host.cookie();
    expected.hostCallback = host.callback();
    EXPECT_EQ(std::memcmp(handle, &expected, sizeof expected), 0);
    EXPECT_EQ(tarnFreeContext(handle), 0u);
}

TEST_F(EntryPointsTest, InitSelectsMN0AndFreeReleasesItBeforeClosing) {
    void* context = allocateContext();
    ASSERT_EQ(initDoc(context, document), kTarnOk);
    EXPECT_EQ(static_cast<ReaderContext*>(context)->selectedStream, kSelectedMN0);
    EXPECT_EQ(tarnFreeContext(context), 0u);
    // initDoc makes the first two calls and freeing the last two. The stream has to be released
    // while the document is still open, which is why the order of the log matters and not just its
    // contents.
    EXPECT_EQ(document.calls, (std::vector<std::string>{"open", "select MN0", "release MN0", "close"}));
    EXPECT_EQ(host.libraryLoads(), 1u);
    EXPECT_EQ(host.libraryReleases(), 1u);
}

TEST_F(EntryPointsTest, ContentsIsSelectedWhenMN0IsAbsentAndReleasedByName) {
    // Removes the fixture's MN0. The log still shows an attempt to select it, since MN0 is tried
    // first and CONTENTS only after that fails; the release must then name the stream that was
    // really selected.
    document.streams.clear();
    document.withStream("CONTENTS", DocumentBuilder().stream());
    void* context = allocateContext();
    ASSERT_EQ(initDoc(context, document), kTarnOk);
    EXPECT_EQ(tarnFreeContext(context), 0u);
    EXPECT_EQ(document.calls,
              (std::vector<std::string>{"open", "select MN0", "select CONTENTS", "release CONTENTS", "close"}));
}

TEST_F(EntryPointsTest, InitRegistersTheObjectStreamCallbacksOnce) {
    void* context = allocateContext();
    ASSERT_EQ(initDoc(context, document), kTarnOk);
    // Stops the test here if nothing was registered, since the block read below would then hold no
    // registration to check.
    ASSERT_TRUE(host.objectIoRegistered());
    const ObjectIoRegistration& block = host.objectIo();
    EXPECT_EQ(block.tag0, 3u);
    EXPECT_EQ(block.tag1, 5u);
    EXPECT_EQ(block.tag2, 0xFFFFFFFFu);
    for (TarnWord zero : block.zero0) EXPECT_EQ(zero, 0u);
    EXPECT_EQ(block.zero1, 0u);
    for (TarnWord zero : block.zero2) EXPECT_EQ(zero, 0u);
    EXPECT_NE(block.open, nullptr);
    EXPECT_NE(block.read, nullptr);
    EXPECT_NE(block.seek, nullptr);
    EXPECT_NE(block.tell, nullptr);
    EXPECT_NE(block.close, nullptr);
    EXPECT_EQ(host.callbackCalls(), 1u);
    tarnFreeContext(context);
}

// How each early failure of initialisation ends, and what freeing the context then does.
struct InitFailureCase {
    // Also serves as the test's name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*arrange)(host::HostEnvironment&, MemoryDocument&);
    uint32_t expectedResult;
    std::vector<std::string> expectedStorageCalls;  // over init and free
    // Counted after the free: 1 where the library was loaded before the failure, 0 where no load
    // succeeded.
    uint64_t expectedLibraryReleases;
};

class InitFailureTest : public ReaderTest, public ::testing::WithParamInterface<InitFailureCase> {};

TEST_P(InitFailureTest, EndsWithItsResultAndFreeReleasesWhatWasTaken) {
    const InitFailureCase& c = GetParam();
    document.withStream("MN0", DocumentBuilder().stream());
    // Runs after the MN0 stream is added, so a case can take it away again, and before the context
    // is allocated.
    c.arrange(host, document);
    void* context = allocateContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(initDoc(context, document), c.expectedResult);
    // Taken between initDoc and the free, so that null frees made during initialisation do not
    // count towards the five.
    const uint64_t nullFreesBefore = host.allocator().nullFrees();
    EXPECT_EQ(tarnFreeContext(context), 0u);
    EXPECT_EQ(document.calls, c.expectedStorageCalls);
    EXPECT_EQ(host.libraryReleases(), c.expectedLibraryReleases);
    // None of the five tables was taken, so each is given back as null.
    EXPECT_EQ(host.allocator().nullFrees() - nullFreesBefore, 5u);
}

// The expected log grows with how far initDoc gets. It is empty while the library or its entry is
// missing, holds only the open when the document refuses, and gains a close once an open has
// succeeded, even if no stream could be selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitFailureTest,
    ::testing::Values(
        InitFailureCase{"LibraryCannotBeLoaded",
                        [](host::HostEnvironment& h, MemoryDocument&) { h.provideLibrary("brindlio.dll", nullptr); },
                        kTarnStorageLibraryNotLoaded, {}, 0},
        InitFailureCase{"LibraryWithoutEntry26",
                        [](host::HostEnvironment& h, MemoryDocument&) {
                            // The library loads but gives null for every entry number. The result
                            // is therefore kTarnFailed and not kTarnStorageLibraryNotLoaded, and
                            // the loaded library has to be released.
                            h.provideLibrary("brindlio.dll", [](uint32_t) -> void* { return nullptr; });
                        },
                        kTarnFailed, {}, 1},
        InitFailureCase{"HostWithoutLibraryLoading",
                        [](host::HostEnvironment& h, MemoryDocument&) { h.removeLibraryLoading(); },
                        kTarnFailed, {}, 0},
        InitFailureCase{"DocumentDoesNotOpen",
                        [](host::HostEnvironment&, MemoryDocument& d) { d.failOpen = true; },
                        kTarnFailed, {"open"}, 1},
        InitFailureCase{"NeitherStreamExists",
                        [](host::HostEnvironment&, MemoryDocument& d) { d.streams.clear(); },
                        kTarnFailed, {"open", "select MN0", "select CONTENTS", "close"}, 1}),
    [](const ::testing::TestParamInfo<InitFailureCase>& info) { return info.param.name; });

TEST_F(EntryPointsTest, LibraryWithoutEntry26IsReleasedExactlyOnceOverInitAndFree) {
    host.provideLibrary("brindlio.dll", [](uint32_t) -> void* { return nullptr; });
    void* context = allocateContext();
    EXPECT_EQ(initDoc(context, document), kTarnFailed);
    EXPECT_EQ(host.libraryReleases(), 1u);
    // initDoc has already released the library by this point. Clearing storageLib is what keeps
    // tarnFreeContext from releasing it again, so the count must still be 1 at the end.
    EXPECT_EQ(static_cast<ReaderContext*>(context)->storageLib, nullptr);
    tarnFreeContext(context);
    EXPECT_EQ(host.libraryLoads(), 1u);
    EXPECT_EQ(host.libraryReleases(), 1u);
}

TEST_F(EntryPointsTest, NullContexts) {
    uint8_t buffer[16];
    uint32_t bytes = 0xAAAA;
    int32_t percent = 0x5555;
    EXPECT_EQ(tarnFillBuffer(nullptr, buffer, &bytes, &percent, 0), kTarnFailed);
    EXPECT_EQ(bytes, 0xAAAAu) << "nothing is written through the result pointers";
    EXPECT_EQ(percent, 0x5555);
    EXPECT_EQ(tarnCloseStream(nullptr, 0), kTarnFailed);
    EXPECT_EQ(tarnCloseStream(nullptr, 7), kTarnFailed);
    EXPECT_EQ(tarnOpenStream(nullptr, kTarnHeader, 1), kTarnFailed);
    EXPECT_EQ(tarnOpenStream(nullptr, kTarnFooter, 2), kTarnFailed);
    // With neither header nor footer asked for, opening succeeds even without a context, whereas
    // closing with which 7 fails above. Opening thus looks at which before the context, and
    // closing at the context first.
    EXPECT_EQ(tarnOpenStream(nullptr, 2, 1), kTarnOk);
    EXPECT_EQ(tarnInitDoc(nullptr, 0, 0, &document), kTarnFailed);
    EXPECT_EQ(tarnFreeContext(nullptr), 0u);
}

TEST_F(EntryPointsTest, OtherWhichValuesDoNothing) {
    void* context = allocateContext();
    ASSERT_EQ(initDoc(context, document), kTarnOk);
    ReaderContext before;
    // A byte copy of the whole context after initDoc, so the comparison at the end catches a
    // change to any field, not just to those that concern streams.
    std::memcpy(&before, context, sizeof before);
    for (uint32_t which : {2u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(tarnOpenStream(context, which, kTarnStoredString), kTarnOk);
        EXPECT_EQ(tarnOpenStream(context, which, kTarnFormattedRange), kTarnOk);
        EXPECT_EQ(tarnCloseStream(context, which), kTarnOk);
    }
    EXPECT_EQ(std::memcmp(&before, context, sizeof before), 0);
    tarnFreeContext(context);
}

TEST_F(EntryPointsTest, EveryFillRestoresIoWordFromItsMainSaveSlot) {
    void* handle = allocateContext();
    ReaderContext& context = *static_cast<ReaderContext*>(handle);
    // Has to be set before initDoc, which copies ioWord into ioWordMain.
    context.ioWord = 0x1234;  // what the host framework's side put there before init
    ASSERT_EQ(initDoc(handle, document), kTarnOk);
    EXPECT_EQ(context.ioWordMain, 0x1234u);
    // Disturbs the live word so that the 0x1234 found after the fill can only have come from the
    // save slot.
    context.ioWord = 0x9999;
    std::vector<uint8_t> buffer(kTarnMinimumBufferCapacity);
    uint32_t bytes = 0;
    int32_t percent = 0;
    EXPECT_EQ(tarnFillBuffer(handle, buffer.data(), &bytes, &percent, kTarnMinimumBufferCapacity), kTarnOk);
    EXPECT_EQ(context.ioWord, 0x1234u);
    tarnOpenStream(handle, kTarnHeader, 1);
    tarnCloseStream(handle, kTarnHeader);
    EXPECT_EQ(context.ioWord, 0x1234u) << "opening and closing leave ioWord alone";
    context.ioWord = 0x7777;
    tarnFreeContext(handle);
}

}  // namespace
}  // namespace tarn::testing
