// SPDX-License-Identifier: MIT
// Embedded objects: the object table, the object tokens at the marks in the text, and the five
// callbacks through which the host reads an object's bytes as a stream of its own.
#include <gtest/gtest.h>

#include "reader/document/object_stream_callbacks.h"
#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/expected_tokens.h"
#include "testkit/object_table_builder.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// The position lies well above the header fields at 128 and 132, which hold the table's position
// and size, and above the object data that a test places at 5000.
constexpr uint32_t kTablePos = 16384;

// The tests build a document with an object table, open a session on it and then act as the host:
// fills deliver the object tokens, while the callbacks read an object's data by its index. Some
// look into the ReaderContext as well, to check state that no return value shows. In-stream
// objects share the document with the text pump; storage objects have sub-streams of their own and
// one common handle.
class ObjectTest : public ReaderTest {
protected:
    // A session on the document with the objects; storage sub-streams are added to it.
    void prepare(DocumentBuilder builder, const ObjectTableBuilder& objects) {
        // The table must go into the builder before the document is made from it, while the
        // storage sub-streams are added to the finished document.
        objects.placeInto(builder, kTablePos);
        document = builder.memoryDocument();
        objects.addStorageStreams(document);
    }
    static ReaderContext& contextOf(ReaderSession& s) { return *static_cast<ReaderContext*>(s.context()); }

    // The host's descriptor of object name in the session's context.
    struct Descriptor {
        // objectName points into the descriptor's own string, so a Descriptor must outlive its use
        // and must not be copied: the copy would still point at the original's characters.
        Descriptor(ReaderSession& s, std::string objectName) : name(std::move(objectName)) {
            d.objectName = name.c_str();
            d.context = s.context();
        }
        std::string name;
        ObjectStreamDescriptor d{};
    };

    // Reads the whole object through the callbacks, in chunks.
    static std::string readAll(Descriptor& object, int32_t chunk = 7) {
        std::string data;
        std::vector<char> buffer(chunk);
        for (;;) {
            const uint32_t got = objectStreamRead(&object.d, buffer.data(), chunk);
            // The end of the data and a failed read both end the loop, so a failure shows only as
            // data that is too short. The chunk of 7 makes longer objects take many calls: 864
            // bytes need 123 full reads, one of 3 bytes and a last one that returns 0.
            if (got == 0 || got == kStorageIoFailure) break;
            data.append(buffer.data(), got);
        }
        return data;
    }
};

TEST_F(ObjectTest, TableSizes) {
    struct Case {
        const char* name;
        uint16_t size;
        uint32_t result;
        int32_t objectCount;
    };
    // The counts agree with (size - 4) / 40, rounded down: 43 gives 0, 84 gives 2, 36404 gives 910
    // and 36444 gives 911, one above the limit. A size below 4 must count as empty and not wrap to
    // a huge number.
    const Case cases[] = {
        {"three bytes are an empty table", 3, kTarnOk, 0},
        {"43 bytes hold no record", 43, kTarnOk, 0},
        {"84 bytes hold two records", 84, kTarnOk, 2},
        {"910 records are accepted", 36404, kTarnOk, 910},
        {"911 records are refused", 36444, kTarnFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = DocumentBuilder().text("a\x07").setU32(128, kTablePos).setU16(132, c.size)
                       .setBytes(kTablePos, std::string(c.size, '\0')).memoryDocument();
        ReaderSession s = session();
        EXPECT_EQ(s.initResult(), c.result);
        // The count is compared only after a successful initialization.
        if (c.result == kTarnOk) {
            EXPECT_EQ(contextOf(s).objectCount, c.objectCount);
        }
    }
}

TEST_F(ObjectTest, TwoRecordsBeginAtTableOffsets12And48) {
    // Both offsets fit three 4-byte entries followed by two records of 36 bytes: 3 * 4 = 12, 12 +
    // 36 = 48, and the second record ends at 84. Fields are found relative to their record, so the
    // values lie at 12 + 10 = 22 and 48 + 10 = 58.
    std::string table(84, '\0');
    table[12] = 2;   // type of record 0
    table[22] = 7;   // its value at 10
    table[48] = 1;   // type of record 1
    table[58] = 9;   // its value at 10
    document = DocumentBuilder().text("\x07\x07").setU32(128, kTablePos).setU16(132, 84).setBytes(kTablePos, table).memoryDocument();
    ReaderSession s = session();
    ASSERT_EQ(s.initResult(), kTarnOk);
    EXPECT_EQ(contextOf(s).objects[0].valueAt10, 7u);
    EXPECT_EQ(contextOf(s).objects[1].valueAt10, 9u);
}

TEST_F(ObjectTest, RecordTypesAndTheirEntries) {
    ObjectTableBuilder objects;
    // The second record has a type that gets no entry, so the storage object moves up to index 1
    // and the type 3 record to index 2. The count stays 4, the number of records in the table.
    objects.inStream(2, 1, 2, "abc").skipped(7).inStorage(3, 4, 12, "ole").record(3, 0, 0, 500, 1000);
    prepare(DocumentBuilder(), objects);
    ReaderSession s = session();
    ASSERT_EQ(s.initResult(), kTarnOk);
    const ReaderContext& c = contextOf(s);
    ASSERT_EQ(c.objectCount, 4);
    EXPECT_EQ(c.objects[0].kind, kObjectInStream);
    EXPECT_EQ(c.objects[1].kind, kObjectInStorage);
    EXPECT_STREQ(c.objects[1].storageName, "DoduzozObject12");
    // The record says 500 bytes at 1000; without the 8 bytes of header that leaves 492 at 1008.
    EXPECT_EQ(c.objects[2].dataOffset, 1008u) << "type 3 data follows an 8-byte header";
    EXPECT_EQ(c.objects[2].dataSize, 492);
    EXPECT_EQ(c.objects[3].kind, 0u) << "the skipped record leaves the last entry zero";
    EXPECT_EQ(c.objects[3].dataSize, 0);
}

TEST_F(ObjectTest, StorageNumberOutsideTheStreamFailsInit) {
    ObjectTableBuilder objects;
    // The last argument is a position in the main stream, and 900000 lies far beyond its end, so
    // the storage number cannot be read and the whole document is refused.
    objects.record(4, 0, 0, 0, 900000);
    prepare(DocumentBuilder(), objects);
    EXPECT_EQ(session().initResult(), kTarnFailed);
}

TEST_F(ObjectTest, MarksNameTheObjectsInOrderAndStopWhenThereAreNoMore) {
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, "x").inStream(2, 30, 40, "y");
    // The text has three marks for two objects. The third mark writes no token, and nextObject
    // stays at 2 instead of running past the table.
    prepare(DocumentBuilder().text("a\x07" "b\x07" "c\x07"), objects);
    ReaderSession s = session();
    EXPECT_EQ(mergeAdjacentText(s.fillToEnd()),
              ExpectedTokens().pageLayout().text("a").object(0, 10, 20).text("b").object(1, 30, 40).text("c").bytes());
    EXPECT_EQ(contextOf(s).nextObject, 2);
}

TEST_F(ObjectTest, ObjectTokenLengthGrowsWithTheDigitsOfTheIndex) {
    ObjectTableBuilder objects;
    for (int i = 0; i < 13; ++i) objects.inStream(1, 0, 0, "o");
    prepare(DocumentBuilder().text(std::string(13, '\x07')), objects);
    ReaderSession s = session();
    const auto bytes = s.fillToEnd();
    std::vector<uint32_t> lengths;
    // The walk starts behind the page layout, which takes 38 bytes. A token begins with its type
    // byte and a little-endian 32-bit length that counts the whole token, so adding the length
    // leads to the next one. The highest byte is widened before the shift because shifting an int
    // by 24 could reach its sign bit.
    for (size_t at = 38; at + 5 <= bytes.size();) {
        const uint32_t length = bytes[at + 1] | bytes[at + 2] << 8 | bytes[at + 3] << 16 | static_cast<uint32_t>(bytes[at + 4]) << 24;
        if (bytes[at] == 20) lengths.push_back(length);
        at += length;
    }
    ASSERT_EQ(lengths.size(), 13u);
    // Indexes 0 to 9 have one digit and give 84 bytes; 10 to 12 have two and give 85.
    EXPECT_EQ(lengths[0], 84u);
    EXPECT_EQ(lengths[10], 85u);
    EXPECT_EQ(lengths[12], 85u);
}

TEST_F(ObjectTest, InStreamObjectReadsSeeksAndTells) {
    ObjectTableBuilder objects;
    objects.record(1, 0, 0, 300, 5000);
    DocumentBuilder builder;
    std::string data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>('A' + i % 26);
    // Other bytes follow the object directly, so a read that ran past its 300 bytes would return
    // them.
    builder.setBytes(5000, data).setBytes(5300, "after");
    prepare(builder, objects);
    ReaderSession s = session();
    Descriptor object(s, "0");
    ASSERT_EQ(objectStreamOpen(&object.d), 1u);
    std::vector<char> buffer(1000);
    EXPECT_EQ(objectStreamRead(&object.d, buffer.data(), 1000), 300u);
    EXPECT_EQ(std::string(buffer.data(), 300), data);
    // At the end of the data a read returns 0, not the failure value, and the position stays at
    // 300.
    EXPECT_EQ(objectStreamRead(&object.d, buffer.data(), 1000), 0u);
    EXPECT_EQ(objectStreamTell(&object.d), 300u);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(objectStreamSeek(&object.d, 50, 0), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bOpen[1]\n");
    EXPECT_EQ(objectStreamTell(&object.d), 50u);
    // The remaining length follows the seek: 300 - 50 = 250.
    EXPECT_EQ(contextOf(s).objects[0].remaining, 250);

    // Origins 1 and 2 count from the object's own data, whatever moved the document handle.
    s.fill();
    // Origin 1 counts from the current position, 50 + 10 = 60, and origin 2 from the end of the
    // object, 300 - 5 = 295.
    EXPECT_EQ(objectStreamSeek(&object.d, 10, 1), 1u);
    EXPECT_EQ(objectStreamTell(&object.d), 60u);
    EXPECT_EQ(objectStreamSeek(&object.d, -5, 2), 1u);
    EXPECT_EQ(objectStreamTell(&object.d), 295u);
    EXPECT_EQ(objectStreamRead(&object.d, buffer.data(), 1000), 5u);
    EXPECT_EQ(std::string(buffer.data(), 5), data.substr(295));
    EXPECT_EQ(objectStreamSeek(&object.d, -1, 0), 0u) << "no seek before the object's first byte";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(objectStreamSeek(&object.d, 0, 3), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bOpen[1]\n") << "the trace comes before the origin test";
    EXPECT_EQ(objectStreamClose(&object.d), 1u);
}

TEST_F(ObjectTest, AFillBetweenTwoObjectReadsChangesNothing) {
    ObjectTableBuilder objects;
    // The two halves differ, so the second read shows whether it went on at byte 100 or started
    // again at the beginning. The long text makes the fill in between read a block from the same
    // document.
    objects.inStream(2, 0, 0, std::string(100, 'o') + std::string(100, 'p'));
    prepare(DocumentBuilder().text(std::string(5000, 't')), objects);
    ReaderSession s = session();
    Descriptor object(s, "0");
    ASSERT_EQ(objectStreamOpen(&object.d), 1u);
    std::vector<char> buffer(100);
    ASSERT_EQ(objectStreamRead(&object.d, buffer.data(), 100), 100u);
    s.fill();
    EXPECT_EQ(objectStreamTell(&object.d), 100u);
    ASSERT_EQ(objectStreamRead(&object.d, buffer.data(), 100), 100u);
    EXPECT_EQ(std::string(buffer.data(), 100), std::string(100, 'p'));
    EXPECT_EQ(objectStreamClose(&object.d), 1u);
}

TEST_F(ObjectTest, ClosedAndUnknownEntriesAreRefused) {
    ObjectTableBuilder objects;
    objects.inStream(1, 0, 0, "ab").inStream(1, 0, 0, "cd");
    prepare(DocumentBuilder(), objects);
    ReaderSession s = session();
    char buffer[4];
    // Entry 1 exists but has not been opened, which is a different refusal from the names below,
    // which match no entry.
    Descriptor closed(s, "1");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(objectStreamSeek(&closed.d, 0, 0), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bOpen[0]\n");
    EXPECT_EQ(objectStreamRead(&closed.d, buffer, 4), 0u);
    EXPECT_EQ(objectStreamTell(&closed.d), 0xFFFFFFFFu);
    EXPECT_EQ(objectStreamClose(&closed.d), 0u);
    // The names are the first index past the two entries, one below zero, and a number too large
    // for 64 bits, which must not wrap round to a valid index.
    for (const char* name : {"2", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(name);
        Descriptor unknown(s, name);
        EXPECT_EQ(objectStreamOpen(&unknown.d), 0u);
        EXPECT_EQ(objectStreamTell(&unknown.d), 0xFFFFFFFFu);
        EXPECT_EQ(objectStreamRead(&unknown.d, buffer, 4), 0u);
    }
    Descriptor spaced(s, "  +1x");
    EXPECT_EQ(objectStreamOpen(&spaced.d), 1u) << "blanks, a sign and trailing letters are allowed";
    EXPECT_EQ(objectStreamClose(&spaced.d), 1u);
    ObjectStreamDescriptor noContext{};
    noContext.objectName = "0";
    // Without a context there is nothing to close, so the close succeeds while the other two
    // callbacks fail.
    EXPECT_EQ(objectStreamClose(&noContext), 1u);
    EXPECT_EQ(objectStreamOpen(&noContext), 0u);
    EXPECT_EQ(objectStreamTell(&noContext), 0xFFFFFFFFu);
}

TEST_F(ObjectTest, StorageObjectSkipsItsPrefixAndRestoresIoWord) {
    ObjectTableBuilder objects;
    std::string data(864, 'd');
    // The first byte differs from the rest, so data that starts one byte too early or too late
    // does not compare equal.
    data[0] = 'F';
    objects.inStorage(0, 0, 5, data, 100);
    prepare(DocumentBuilder(), objects);
    ReaderSession s = session();
    ReaderContext& c = contextOf(s);
    // Three different values tell apart whose ioWord is in effect. The open saves the current
    // 0x2222 as the object's, the reads bring it back after the change to 0x3333, and the close
    // returns to the main stream's 0x1111.
    c.ioWordMain = 0x1111;
    c.ioWord = 0x2222;  // what the host framework's side holds when the object opens
    Descriptor object(s, "0");
    ASSERT_EQ(objectStreamOpen(&object.d), 1u);
    // The data starts at 36 + 100 = 136, behind a fixed part and the 100 further bytes requested
    // from the builder.
    EXPECT_EQ(c.objects[0].start, 136u);
    EXPECT_EQ(c.objects[0].length, 864);
    EXPECT_EQ(c.ioWordObject, 0x2222u);
    c.ioWord = 0x3333;
    EXPECT_EQ(readAll(object), data);
    EXPECT_EQ(c.ioWord, 0x2222u) << "reads work with the object's ioWord";
    EXPECT_EQ(objectStreamTell(&object.d), 864u);
    EXPECT_EQ(objectStreamClose(&object.d), 1u);
    EXPECT_EQ(c.ioWord, 0x1111u) << "a close gives the main stream's ioWord back";
    EXPECT_EQ(c.objectHandle, nullptr);
}

TEST_F(ObjectTest, StorageObjectsThatCannotOpen) {
    struct Case {
        const char* name;
        std::vector<uint8_t> subStream;  // "DoduzozObject1"; absent when empty and missing is set
        bool missing;
    };
    std::vector<uint8_t> farPrefix(40, 'p');
    farPrefix[8] = 200;  // data would start at 236, past the 40 bytes there are
    const Case cases[] = {
        {"sub-stream missing", {}, true},
        {"empty sub-stream", {}, false},
        {"prefix cut short", std::vector<uint8_t>(11, 'p'), false},
        {"data starting past the sub-stream's end", farPrefix, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectTableBuilder objects;
        objects.inStorage(0, 0, 1, "");
        prepare(DocumentBuilder(), objects);
        // The builder has already added a sub-stream for the object, so the missing one must be
        // erased and the others overwritten.
        if (c.missing) document.streams.erase("DoduzozObject1");
        else document.streams["DoduzozObject1"] = c.subStream;
        ReaderSession s = session();
        Descriptor object(s, "0");
        EXPECT_EQ(objectStreamOpen(&object.d), 0u);
        char buffer[8];
        EXPECT_EQ(objectStreamRead(&object.d, buffer, 8), 0u);
        EXPECT_EQ(contextOf(s).objectHandle, nullptr) << "the second handle is closed again";
    }
}

TEST_F(ObjectTest, OnlyOneStorageObjectOpensAtATime) {
    ObjectTableBuilder objects;
    objects.inStorage(0, 0, 1, "first").inStorage(0, 0, 2, "second");
    prepare(DocumentBuilder(), objects);
    ReaderSession s = session();
    Descriptor first(s, "0");
    Descriptor second(s, "1");
    ASSERT_EQ(objectStreamOpen(&first.d), 1u);
    // There is one objectHandle for all storage objects. The refusal must leave the first object
    // usable, and the second can open only after the first is closed.
    EXPECT_EQ(objectStreamOpen(&second.d), 0u) << "a second storage object would take the handle of the first";
    ASSERT_EQ(objectStreamOpen(&first.d), 1u) << "the open one starts over";
    EXPECT_EQ(readAll(first), "first");
    EXPECT_EQ(objectStreamClose(&first.d), 1u);
    ASSERT_EQ(objectStreamOpen(&second.d), 1u);
    EXPECT_EQ(readAll(second), "second");
    EXPECT_EQ(objectStreamClose(&second.d), 1u);
}

TEST_F(ObjectTest, FreeingAContextClosesAStorageObjectTheHostLeftOpen) {
    ObjectTableBuilder objects;
    objects.inStorage(0, 0, 1, "left open");
    prepare(DocumentBuilder(), objects);
    ReaderSession s = session();
    Descriptor object(s, "0");
    // The object is left open on purpose. The session is a local of the test and ends before the
    // fixture's teardown runs, so the handle has to be closed along with the context.
    ASSERT_EQ(objectStreamOpen(&object.d), 1u);
    // The fixture's teardown checks that no storage handle outlives the session.
}

}  // namespace
}  // namespace tarn::testing
