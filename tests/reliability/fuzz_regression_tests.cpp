// SPDX-License-Identifier: MIT
// What the fuzzers found, each kept as the smallest document that shows it (the fuzz inputs
// themselves are replayed from fuzz/corpus/*/regression-*).
#include <gtest/gtest.h>

#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/object_table_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// An in-stream object whose record gives a negative size has no data: every read gives
// nothing, right after the open and after a seek into it. Two sizes near the bottom of the
// 32-bit range once overflowed (undefined behaviour) and in practice wrapped to large positive
// counts, so that reads gave the document's bytes from the object's start on: the 8 bytes a
// type 3 record's size loses to its data header, and the remainder after a seek.
TEST(FuzzRegression, ObjectWithANegativeSizeGivesNoBytes) {
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t size;
    };
    const Case cases[] = {
        {"type 1, size at the bottom of the 32-bit range", 1, 0x80000000u},
        {"type 1, size -1", 1, 0xFFFFFFFFu},
        {"type 3, size less than 8 above the bottom", 3, 0x80000003u},
        {"type 3, size 7", 3, 7},
    };
    constexpr uint32_t kDataOffset = 600;
    const host::ReaderEntryPoints reader = linkedReaderEntryPoints();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::HostEnvironment host;
        installMemoryStorage(host);
        ObjectTableBuilder objects;
        objects.record(c.type, 0, 0, c.size, kDataOffset);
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
            char buffer[16];
            ASSERT_EQ(io.open(&object), 1u);
            EXPECT_EQ(io.read(&object, buffer, sizeof(buffer)), 0u) << "bytes of an object with no data";
            EXPECT_EQ(io.seek(&object, 512, kSeekFromStart), 1u);
            EXPECT_EQ(io.read(&object, buffer, sizeof(buffer)), 0u) << "bytes of an object with no data after a seek";
            EXPECT_EQ(io.close(&object), 1u);
        }
        EXPECT_EQ(host.allocator().liveBlocks(), 0u);
        EXPECT_EQ(document.liveHandles, 0u);
    }
}

}  // namespace
}  // namespace tarn::testing
