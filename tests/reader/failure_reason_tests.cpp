// SPDX-License-Identifier: MIT
// Why a call failed: each way the reader can fail, set up with a host and a document of its own,
// gives its result code and the reason tarnLastFailure names; a call that succeeds leaves no
// reason; the texts of every result and reason; a null context; contexts that keep their own.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/memory_storage.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// One case's world: a host with the in-memory storage library, a document, an allocated context.
struct Scene {
    host::HostEnvironment host;
    MemoryDocument document;
    host::ReaderEntryPoints reader = linkedReaderEntryPoints();
    // A raw handle that Scene neither allocates nor frees. The test fills it in after arrange has
    // run and frees it before it looks for leaks; the host and the document must outlive it.
    void* context = nullptr;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kTarnDefaultBufferCapacity);

    uint32_t init() { return reader.initDoc(context, 0, 0, &document); }
    // The default capacity of 0 names no size, so the buffer is made kTarnDefaultBufferCapacity
    // bytes long. The count and percent are dropped because these cases judge a fill by its result
    // and reason alone.
    uint32_t fill(uint32_t capacity = 0) {
        uint32_t count = 0;
        int32_t percent = 0;
        return reader.fillBuffer(context, buffer.data(), &count, &percent, capacity);
    }
};

// A storage table whose tell slot is left empty.
uint32_t TARN_STDCALL fillTableWithoutTell(StorageIo* table) {
    // Fills the whole table before clearing one slot, so tell is the only thing missing. It still
    // returns 1, which leaves the reader to find the gap by looking at the table itself.
    fillMemoryStorageTable(table);
    table->tell = nullptr;
    return 1;
}

std::vector<uint8_t> plainDocument() { return DocumentBuilder().text("Body text\r\n").stream(); }

struct FailureCase {
    const char* name;
    // Because it runs before allocation, it can also change the host services and the allocator.
    // Allocation numbers then start with the context: refusing number 1 would stop the test at its
    // null check, while number 2 hits the first block initDoc asks for.
    std::function<void(Scene&)> arrange;  // the host and the document, before the context
    std::function<uint32_t(Scene&)> act;  // the calls; the result of the last one
    uint32_t result;
    uint32_t reason;
};

const auto kInit = [](Scene& s) { return s.init(); };
// Used alone as an arrange step and also called inside others, where a sound document makes sure
// the fault arranged next to it is the one that initDoc meets.
const auto kPlain = [](Scene& s) { s.document.withStream("MN0", plainDocument()); };
// Wraps a function that returns a DocumentBuilder into an arrange step. The function is captured
// by value, since the temporary lambda passed in is gone by the time the step runs; the stream is
// built only then, not while the table of cases is set up.
template <typename Builder>
std::function<void(Scene&)> withDocument(Builder builder) {
    return [builder](Scene& s) { s.document.withStream("MN0", builder().stream()); };
}

// Only the first row ends in a failing result other than kTarnFailed. For the other failures the
// result says nothing about the cause, so the reason column is what tells them apart.
const FailureCase kCases[] = {
    // Loading the storage library.
    {"the host's loadLibrary refuses brindlio.dll", [](Scene& s) { kPlain(s); s.host.provideLibrary("brindlio.dll", nullptr); },
     kInit, kTarnStorageLibraryNotLoaded, kTarnFailureStorageLibraryNotLoaded},
    {"no loadLibrary", [](Scene& s) { kPlain(s); s.host.removeLibraryLoading(); }, kInit, kTarnFailed,
     kTarnFailureNoLibraryLoading},
    {"no getEntry", [](Scene& s) { kPlain(s); s.host.services()->getEntry = nullptr; }, kInit, kTarnFailed,
     kTarnFailureNoStorageEntry},
    {"getEntry gives null for entry 26",
     [](Scene& s) { kPlain(s); s.host.provideLibrary("brindlio.dll", [](uint32_t) -> void* { return nullptr; }); },
     kInit, kTarnFailed, kTarnFailureNoStorageEntry},
    {"entry 26 leaves the tell slot empty",
     [](Scene& s) {
         kPlain(s);
         // Entry 26 is answered here, so the reader gets past the missing-entry check and calls
         // the function. The failure then has to come from the table it fills, with a reason
         // different from that of the row above.
         s.host.provideLibrary("brindlio.dll", [](uint32_t number) -> void* {
             return number == kStorageEntryNumber ? reinterpret_cast<void*>(&fillTableWithoutTell) : nullptr;
         });
     },
     kInit, kTarnFailed, kTarnFailureStorageTableIncomplete},
    // Opening the document.
    {"the storage library opens no document", [](Scene& s) { kPlain(s); s.document.failOpen = true; }, kInit,
     kTarnFailed, kTarnFailureDocumentNotOpened},
    {"neither MN0 nor CONTENTS", [](Scene& s) { s.document.withStream("Other", plainDocument()); }, kInit,
     kTarnFailed, kTarnFailureNoDocumentStream},
    {"a header of no known variant", [](Scene& s) { s.document.withStream("MN0", std::vector<uint8_t>(600, 'x')); },
     kInit, kTarnFailed, kTarnFailureNotWorksDocument},
    {"a stream shorter than the header", [](Scene& s) { s.document.withStream("MN0", std::vector<uint8_t>(100, 0)); },
     kInit, kTarnFailed, kTarnFailureStreamTooShort},
    // The storage library failing under the reader.
    {"the first seek fails", [](Scene& s) { kPlain(s); s.document.failSeekNumber = 1; }, kInit, kTarnFailed,
     kTarnFailureStorageSeek},
    {"seeks land elsewhere", [](Scene& s) { kPlain(s); s.document.seekOffBy = 3; }, kInit, kTarnFailed,
     kTarnFailureStorageSeek},
    {"the first read fails", [](Scene& s) { kPlain(s); s.document.failReadNumber = 1; }, kInit, kTarnFailed,
     kTarnFailureStorageRead},
    {"a fill's read fails", kPlain,
     [](Scene& s) {
         if (s.init() != kTarnOk) return 0u;
         // Makes the very next read fail, however many initDoc needed: after 4 reads, number 5 is
         // the one refused. A fixed number would break as soon as initialisation read more or
         // less.
         s.document.failReadNumber = s.document.reads + 1;
         return s.fill();
     },
     kTarnFailed, kTarnFailureStorageRead},
    {"the host refuses the reader's first block", [](Scene& s) { kPlain(s); s.host.allocator().failAllocationNumber(2); },
     kInit, kTarnFailed, kTarnFailureOutOfMemory},
    // Documents whose tables or pages do not hold together.
    {"an FE06 page-setup block at position 0",
     withDocument([] { return DocumentBuilder(Variant::FE06).text("x\r\n").setU16(156, 1).setU16(158, 76).setU32(160, 0); }),
     kInit, kTarnFailed, kTarnFailureDamagedTables},
    {"an object table of more objects than a document holds",
     withDocument([] {
         // 4 + 40 * 911 is 36444, which still fits a 16-bit field, and the 37000 characters of
         // text make the stream longer than that. Running past the end of the stream is thus ruled
         // out as the cause, which leaves the number of objects.
         return DocumentBuilder().text(std::string(37000, 'x')).setU32(128, 0).setU16(132, 4 + 40 * 911);
     }),
     kInit, kTarnFailed, kTarnFailureDamagedTables},
    {"a character page that counts no runs",
     withDocument([] { return DocumentBuilder().text("abc\r\n").rawCharPage(std::vector<uint8_t>(128, 0)); }), kInit,
     kTarnFailed, kTarnFailureDamagedPropertyPage},
    {"a paragraph record shorter than its prefix",
     withDocument([] { return DocumentBuilder().text("abc\r\n").paraRunRecord(0, "\x01"); }), kInit, kTarnFailed,
     kTarnFailureDamagedPropertyPage},
    // Calls a context is not ready for, and arguments the reader refuses.
    {"a second initDoc", kPlain, [](Scene& s) { return s.init() == kTarnOk ? s.init() : 0u; }, kTarnFailed,
     kTarnFailureAlreadyInitialised},
    {"a fill after a failed initDoc", [](Scene& s) { kPlain(s); s.document.failOpen = true; },
     [](Scene& s) { return s.init() == kTarnFailed ? s.fill() : 0u; }, kTarnFailed, kTarnFailureNotInitialised},
    {"a fill without initDoc", kPlain, [](Scene& s) { return s.fill(); }, kTarnFailed, kTarnFailureNotInitialised},
    {"an open without initDoc", kPlain, [](Scene& s) { return s.reader.openStream(s.context, kTarnHeader, kTarnStoredString); },
     kTarnFailed, kTarnFailureNotInitialised},
    {"a close without initDoc", kPlain, [](Scene& s) { return s.reader.closeStream(s.context, kTarnFooter); },
     kTarnFailed, kTarnFailureNotInitialised},
    {"a fill without a percent word", kPlain,
     [](Scene& s) {
         // Calls fillBuffer directly because Scene::fill always supplies a percent word. The
         // buffer and count are valid, so the null percent pointer is the only fault, and it is
         // reported under the same reason as a missing buffer.
         uint32_t count = 0;
         return s.init() == kTarnOk ? s.reader.fillBuffer(s.context, s.buffer.data(), &count, nullptr, 0) : 0u;
     },
     kTarnFailed, kTarnFailureNoBuffer},
    {"a capacity one below the minimum", kPlain,
     [](Scene& s) { return s.init() == kTarnOk ? s.fill(kTarnMinimumBufferCapacity - 1) : 0u; }, kTarnFailed,
     kTarnFailureBufferTooSmall},
    // The header range begins at the second line (the text starts at stream offset 256).
    {"a formatted header opened before the main text reaches it",
     withDocument([] { return DocumentBuilder().text("Body\r\nHead\r\n").headerRangeStart(256 + 6); }),
     [](Scene& s) { return s.init() == kTarnOk ? s.reader.openStream(s.context, kTarnHeader, kTarnFormattedRange) : 0u; },
     kTarnFailed, kTarnFailureRangeNotReached},
    // A call that succeeds after one that failed leaves no reason.
    {"a good fill after a refused one", kPlain,
     [](Scene& s) { return s.init() == kTarnOk && s.fill(1) == kTarnFailed ? s.fill() : uint32_t{kTarnFailed}; }, kTarnOk,
     kTarnFailureNone},
    {"an open of another which after a failed fill", kPlain,
     [](Scene& s) { return s.fill() == kTarnFailed ? s.reader.openStream(s.context, 7, kTarnStoredString) : uint32_t{kTarnFailed}; },
     kTarnOk, kTarnFailureNone},
};

TEST(FailureReason, EachWayOfFailingNamesItsReason) {
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh host and document for each case, because the failures are picked by running
        // numbers of allocations, seeks and reads that must start from the beginning.
        Scene scene;
        // Comes before arrange, which may replace the library installed here or take library
        // loading away.
        installMemoryStorage(scene.host);
        c.arrange(scene);
        uint32_t status = 0;
        scene.context = scene.reader.allocateContext(scene.host.cookie(), scene.host.callback(), &status,
                                                     scene.host.services(), 0);
        ASSERT_NE(scene.context, nullptr);
        EXPECT_EQ(c.act(scene), c.result);
        // Must be asked before the free, since the reason belongs to the context.
        const uint32_t reason = tarnLastFailure(scene.context);
        EXPECT_EQ(reason, c.reason) << "tarnLastFailure says: " << tarnFailureText(reason);
        EXPECT_EQ(scene.reader.freeContext(scene.context), 0u);
        // These last checks hold for every row, so a call that fails halfway must still leave the
        // context able to give back its memory, its library and its document handles.
        EXPECT_EQ(scene.host.allocator().liveBlocks(), 0u);
        EXPECT_EQ(scene.host.liveLibraryHandles(), 0u);
        EXPECT_EQ(scene.document.liveHandles, 0u);
    }
}

TEST(FailureReason, EveryReasonHasASentenceOfItsOwn) {
    // The count is one past the last reason, which makes it the smallest value out of range. Its
    // sentence is the one that all unknown values share, and no real reason may use it.
    const std::string outOfRange = tarnFailureText(kTarnFailureReasonCount);
    EXPECT_FALSE(outOfRange.empty());
    EXPECT_EQ(tarnFailureText(0xFFFFFFFFu), outOfRange);
    std::set<std::string> texts;
    for (uint32_t reason = 0; reason < kTarnFailureReasonCount; ++reason) {
        const std::string text = tarnFailureText(reason);
        EXPECT_FALSE(text.empty()) << reason;
        EXPECT_NE(text, outOfRange) << reason;
        // insert reports false when the set already holds the text, which catches two reasons with
        // the same sentence. A new reason therefore needs a sentence of its own; the loop starts
        // at 0, so kTarnFailureNone needs one too.
        EXPECT_TRUE(texts.insert(text).second) << "two reasons share: " << text;
    }
}

TEST(FailureReason, EveryResultHasASentenceAndOtherValuesShareOne) {
    const std::string ok = tarnResultText(kTarnOk), notLoaded = tarnResultText(kTarnStorageLibraryNotLoaded),
                      failed = tarnResultText(kTarnFailed), other = tarnResultText(2);
    // A set drops duplicates, so its size is 4 only if no two of the sentences are equal.
    EXPECT_EQ(std::set<std::string>({ok, notLoaded, failed, other}).size(), 4u) << "four different sentences";
    for (const std::string& text : {ok, notLoaded, failed, other}) EXPECT_FALSE(text.empty());
    for (uint32_t value : {3u, 5u, 7u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(tarnResultText(value), other) << value;
}

class FailureReasonContext : public ReaderTest {
protected:
    FailureReasonContext() { document.withStream("MN0", plainDocument()); }
};

TEST_F(FailureReasonContext, NullContextHasItsOwnReasonAndANewOneNone) {
    // A null context has nowhere to keep a reason, so the answer is a fixed one and does not
    // depend on earlier calls.
    EXPECT_EQ(tarnLastFailure(nullptr), static_cast<uint32_t>(kTarnFailureNoContext));
    void* context = allocateContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(tarnLastFailure(context), static_cast<uint32_t>(kTarnFailureNone));
    reader.freeContext(context);
}

TEST_F(FailureReasonContext, EachContextKeepsItsOwnReason) {
    ReaderSession refused = session();
    ReaderSession fine = session();
    ASSERT_EQ(refused.initResult(), kTarnOk);
    ASSERT_EQ(fine.initResult(), kTarnOk);
    EXPECT_EQ(refused.fill(kTarnMinimumBufferCapacity - 1).result, static_cast<uint32_t>(kTarnFailed));
    // The good fill comes after the refused one on purpose. Success clears a reason, so if the two
    // contexts shared one, the refused context would now report kTarnFailureNone.
    EXPECT_EQ(fine.fill().result, static_cast<uint32_t>(kTarnOk));
    EXPECT_EQ(tarnLastFailure(refused.context()), static_cast<uint32_t>(kTarnFailureBufferTooSmall));
    EXPECT_EQ(tarnLastFailure(fine.context()), static_cast<uint32_t>(kTarnFailureNone));
}

}  // namespace
}  // namespace tarn::testing
