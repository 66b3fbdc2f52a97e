// SPDX-License-Identifier: MIT
#include "tests/support/reader_harness.h"

#include <algorithm>

#include "tarnwks/entry_points.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {

// Resolved at link time from whichever reader the test executable links (the static core in
// the reader's own tests). Declared weak nowhere: a test executable that uses the harness must
// link a reader.
host::ReaderEntryPoints linkedReaderEntryPoints() {
    host::ReaderEntryPoints e;
    e.getReaderInterface = &tarnGetReaderInterface;
    e.allocateContext = &tarnAllocateContext;
    e.freeContext = &tarnFreeContext;
    e.initDoc = &tarnInitDoc;
    e.fillBuffer = &tarnFillBuffer;
    e.openStream = &tarnOpenStream;
    e.closeStream = &tarnCloseStream;
    e.lastFailure = &tarnLastFailure;
    return e;
}

// The storage double goes into the host before any context exists, so every document a test opens
// through this host comes from memory.
ReaderTest::ReaderTest() : reader(linkedReaderEntryPoints()) { installMemoryStorage(host); }

// Runs after the test body, when sessions local to it have already freed their contexts. The
// checks are independent, so one run reports every kind of leftover.
void ReaderTest::TearDown() {
    EXPECT_EQ(host.allocator().liveBlocks(), 0u) << "host blocks left behind";
    EXPECT_EQ(host.allocator().invalidFrees(), 0u) << "frees of blocks never given out";
    EXPECT_EQ(host.liveLibraryHandles(), 0u) << "library handles left behind";
    EXPECT_EQ(host.invalidLibraryReleases(), 0u) << "releases of handles never given out";
    EXPECT_EQ(document.liveHandles, 0u) << "storage handles left open";
}

void* ReaderTest::allocateContext() {
    // Starts at a value other than 0, so the check below passes only if the call really wrote 0.
    // The context is not freed here; that is left to the test.
    uint32_t status = 0xFFFFFFFFu;
    void* context = reader.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    EXPECT_EQ(status, 0u);
    return context;
}

uint32_t ReaderTest::initDoc(void* context, MemoryDocument& doc) { return reader.initDoc(context, 0, 0, &doc); }

host::Conversion ReaderTest::convert(uint32_t capacity) {
    host::ConversionOptions options;
    options.bufferCapacity = capacity;
    // An upper limit of 1,048,576 fills, so a reader that never reports the end cannot keep a test
    // running.
    options.maxFills = 1u << 20;
    return host::convertDocument(reader, host, static_cast<const void*>(&document), options);
}

host::Conversion ReaderTest::convertStream(std::vector<uint8_t> stream, uint32_t capacity) {
    // Drops the streams of an earlier call, so one test can convert several streams in turn
    // through the same fixture document.
    document.streams.clear();
    document.withStream("MN0", std::move(stream));
    return convert(capacity);
}

void ReaderTest::expectSameTokensAtEveryCapacity(const std::vector<uint8_t>& stream,
                                                 const std::vector<uint8_t>& expectedMerged, uint32_t step) {
    // The step must not be 0, or the loop would not advance. With a step above 1 the default
    // capacity itself is tried only if the step divides the distance from the minimum. The
    // assertions return from this function at the first capacity that fails.
    for (uint32_t capacity = kTarnMinimumBufferCapacity; capacity <= kTarnDefaultBufferCapacity; capacity += step) {
        host::ConversionOptions options;
        options.bufferCapacity = capacity;
        options.guardBytes = 64;
        document = MemoryDocument{};
        document.withStream("MN0", stream);
        const host::Conversion conversion = host::convertDocument(reader, host, static_cast<const void*>(&document), options);
        ASSERT_TRUE(conversion.finished()) << "capacity " << capacity;
        ASSERT_FALSE(conversion.guardOverwritten) << "capacity " << capacity;
        // Written as i + 1 < size because size - 1 would wrap round to a huge number for an empty
        // list.
        for (size_t i = 0; i + 1 < conversion.fills.size(); ++i)
            ASSERT_LT(conversion.fills[i].percent, 100) << "100 before the last fill, capacity " << capacity;
        // A text cut by the end of a fill arrives as two text tokens; merging neighbours removes
        // that difference between capacities.
        ASSERT_EQ(mergeAdjacentText(concatenatedFills(conversion)), expectedMerged) << "capacity " << capacity;
    }
}

ReaderSession::ReaderSession(host::HostEnvironment& host, const host::ReaderEntryPoints& reader,
                             MemoryDocument& document)
    : ReaderSession(host, reader, static_cast<const void*>(&document)) {}

// Only a reference to the entry points is kept, so they must outlive the session, whose destructor
// still calls through them. A temporary passed here would dangle.
ReaderSession::ReaderSession(host::HostEnvironment& host, const host::ReaderEntryPoints& reader,
                             const void* documentSource)
    : reader_(reader) {
    uint32_t status = 0;
    context_ = reader.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    // The result is stored and not checked, so a test can also open a document that the reader is
    // meant to refuse.
    if (context_) initResult_ = reader.initDoc(context_, 0, 0, documentSource);
}

ReaderSession::~ReaderSession() {
    // The context is freed even when opening the document failed, since it was allocated before
    // that.
    if (context_) reader_.freeContext(context_);
}

host::FillRecord ReaderSession::fill(uint32_t capacity) {
    // For capacity 0 the buffer gets the default size, while the reader is still handed the 0 and
    // has to apply its default itself.
    const uint32_t room = capacity ? capacity : uint32_t{kTarnDefaultBufferCapacity};
    buffer_.assign(room, 0);
    host::FillRecord record;
    record.result = reader_.fillBuffer(context_, buffer_.data(), &record.byteCount, &record.percent, capacity);
    // The reported count is limited to the buffer's size, so a reader that states too many bytes
    // cannot make the copy run past the end. After a failed fill the bytes stay empty.
    if (record.result == kTarnOk) record.bytes.assign(buffer_.begin(), buffer_.begin() + std::min(record.byteCount, room));
    return record;
}

std::vector<uint8_t> ReaderSession::fillToEnd(uint32_t capacity, std::vector<host::FillRecord>* fills) {
    std::vector<uint8_t> bytes;
    // The bound ends the loop if the reader never reports 100 and never fails.
    for (int n = 0; n < 1000000; ++n) {
        host::FillRecord record = fill(capacity);
        bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
        const bool done = record.result != kTarnOk || record.percent >= 100;
        // The last record is passed on too, even a failed one. Records are appended, so what the
        // caller's list already held stays in front.
        if (fills) fills->push_back(std::move(record));
        if (done) break;
    }
    return bytes;
}

uint32_t ReaderSession::open(uint32_t which, uint32_t mode) { return reader_.openStream(context_, which, mode); }
uint32_t ReaderSession::close(uint32_t which) { return reader_.closeStream(context_, which); }

namespace {
std::vector<uint8_t> joinedFills(const std::vector<host::FillRecord>& fills) {
    std::vector<uint8_t> bytes;
    for (const host::FillRecord& fill : fills) bytes.insert(bytes.end(), fill.bytes.begin(), fill.bytes.end());
    return bytes;
}
}  // namespace

std::vector<uint8_t> concatenatedFills(const host::Conversion& conversion) { return joinedFills(conversion.fills); }

MergedStreams mergedStreams(const host::Conversion& c) {
    // Joining comes before merging, because the texts to be merged lie on either side of a fill
    // boundary.
    MergedStreams streams{mergeAdjacentText(joinedFills(c.fills)), {}, {}};
    if (c.header) streams.header = mergeAdjacentText(joinedFills(c.header->fills));
    if (c.footer) streams.footer = mergeAdjacentText(joinedFills(c.footer->fills));
    return streams;
}

}  // namespace tarn::testing
