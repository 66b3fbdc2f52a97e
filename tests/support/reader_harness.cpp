#include "tests/support/reader_harness.h"

#include "reader/entry_points.h"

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
    return e;
}

ReaderTest::ReaderTest() : reader(linkedReaderEntryPoints()) { installMemoryStorage(host); }

void ReaderTest::TearDown() {
    EXPECT_EQ(host.allocator().liveBlocks(), 0u) << "host blocks left behind";
    EXPECT_EQ(host.allocator().invalidFrees(), 0u) << "frees of blocks never given out";
    EXPECT_EQ(host.liveLibraryHandles(), 0u) << "library handles left behind";
    EXPECT_EQ(host.invalidLibraryReleases(), 0u) << "releases of handles never given out";
    EXPECT_EQ(document.liveHandles, 0u) << "storage handles left open";
}

void* ReaderTest::allocateContext() {
    uint32_t status = 0xFFFFFFFFu;
    void* context = reader.allocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    EXPECT_EQ(status, 0u);
    return context;
}

uint32_t ReaderTest::initDoc(void* context, MemoryDocument& doc) { return reader.initDoc(context, 0, 0, &doc); }

host::Conversion ReaderTest::convert(uint32_t capacity) {
    host::ConversionOptions options;
    options.bufferCapacity = capacity;
    options.maxFills = 1u << 20;
    return host::convertDocument(reader, host, static_cast<const void*>(&document), options);
}

host::Conversion ReaderTest::convertStream(std::vector<uint8_t> stream, uint32_t capacity) {
    document.streams.clear();
    document.withStream("MN0", std::move(stream));
    return convert(capacity);
}

std::vector<uint8_t> concatenatedFills(const host::Conversion& conversion) {
    std::vector<uint8_t> bytes;
    for (const host::FillRecord& fill : conversion.fills) bytes.insert(bytes.end(), fill.bytes.begin(), fill.bytes.end());
    return bytes;
}

}  // namespace tarn::testing
