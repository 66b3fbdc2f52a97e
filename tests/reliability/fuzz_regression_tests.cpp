// What the fuzzers found, each kept as the smallest document that shows it (the fuzz inputs
// themselves are replayed from fuzz/corpus/*/regression-*).
#include <gtest/gtest.h>

#include "reader/entry_points.h"
#include "tests/support/document_builder.h"
#include "tests/support/object_table_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// An in-stream object whose record gives a negative size has no data: after a seek into it, a
// read gives nothing. With a size at the bottom of the 32-bit range the remainder after the
// seek once overflowed (undefined behaviour) and wrapped to a large positive count, so reads
// gave the document's bytes after the object's start.
TEST(FuzzRegression, ObjectWithANegativeSizeGivesNoBytesAfterASeek) {
    struct Case {
        const char* name;
        uint32_t size;
    };
    const Case cases[] = {
        {"size at the bottom of the 32-bit range", 0x80000000u},
        {"size -1", 0xFFFFFFFFu},
    };
    constexpr uint32_t kDataOffset = 600;
    const host::ReaderEntryPoints reader = linkedReaderEntryPoints();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::HostEnvironment host;
        installMemoryStorage(host);
        ObjectTableBuilder objects;
        objects.record(1, 0, 0, c.size, kDataOffset);
        DocumentBuilder builder;
        builder.text("\x07").setBytes(kDataOffset, std::string(2000, 'd'));
        objects.placeInto(builder, 16384);
        MemoryDocument document = builder.memoryDocument();
        {
            ReaderSession session(host, reader, document);
            ASSERT_EQ(session.initResult(), kTarnOk);
            ASSERT_TRUE(host.objectIoRegistered());
            const ObjectIoRegistration& io = host.objectIo();
            ObjectStreamDescriptor object{};
            object.objectName = "0";
            object.context = session.context();
            ASSERT_EQ(io.open(&object), 1u);
            EXPECT_EQ(io.seek(&object, 512, kSeekFromStart), 1u);
            char buffer[16];
            EXPECT_EQ(io.read(&object, buffer, sizeof(buffer)), 0u) << "bytes of an object with no data";
            EXPECT_EQ(io.close(&object), 1u);
        }
        EXPECT_EQ(host.allocator().liveBlocks(), 0u);
        EXPECT_EQ(document.liveHandles, 0u);
    }
}

}  // namespace
}  // namespace tarn::testing
