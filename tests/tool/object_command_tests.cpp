// SPDX-License-Identifier: MIT
// tarn object and the host's reading of embedded objects, through the real reader and storage
// libraries, on compound files the builder writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tool/commands.h"
#include "host/document_session.h"
#include "host/token_stream.h"
#include "testkit/compound_file_writer.h"
#include "testkit/document_builder.h"
#include "testkit/object_table_builder.h"

namespace tarn::testing {
namespace {

// Checks embedded objects in two ways: through the object command, which writes one object's bytes
// to its output, and through a DocumentSession that reads them while it converts the text. Both
// work on the same built document, and the table builder is returned with the file so that its
// expectedData() can serve as the reference. The last test converts that document twice with
// different options and compares the decoded tokens, to show that reading objects between fills
// does not disturb the text.
struct ObjectDocument {
    ObjectTableBuilder objects;
    TemporaryFile file;
};

// A document with text long enough for several fills, object marks spread through it, and one
// object of every kind.
ObjectDocument writeObjectDocument() {
    ObjectTableBuilder objects;
    std::string picture;
    for (int i = 0; i < 9000; ++i) picture += static_cast<char>(i * 7);
    // The numbering follows these calls except that the skipped record takes no number: "tiny" is
    // 0, the picture 1, and the two storage objects 2 and 3. That is why five calls give four
    // entries in expectedData().
    objects.inStream(1, 11, 12, "tiny")
        .inStream(3, 0, 0, picture)
        .skipped(9)
        .inStorage(5, 6, 12, std::string(5000, 'S') + "end", 100)
        .inStorage(0, 0, 13, "small storage object");
    std::string text;
    // Four blocks of 2000 equal letters, a to d, each closed by a mark: 8004 characters, with one
    // mark for each real object.
    for (int block = 0; block < 4; ++block) text += std::string(2000, 'a' + block) + "\x07";
    DocumentBuilder builder(Variant::FE04);
    builder.text(text);
    objects.placeInto(builder, 65536);
    CompoundFileWriter writer;
    writer.addStream("MN0", builder.stream());
    objects.addStorageStreams(writer);
    return ObjectDocument{objects, writer.writeToTemporaryFile(".wps")};
}

// Replaces what out and err point to on every call, so a pair can be reused. Neither pointer may
// be null.
int runTarn(int (*command)(const tool::CommandArgs&, std::ostream&, std::ostream&), const tool::CommandArgs& args,
            std::string* out, std::string* err) {
    std::ostringstream o, e;
    const int code = command(args, o, e);
    *out = o.str();
    *err = e.str();
    return code;
}

TEST(ObjectCommandTest, EveryObjectReadsBackAsTheBuilderWroteIt) {
    const ObjectDocument document = writeObjectDocument();
    const std::vector<std::string> expected = document.objects.expectedData();
    ASSERT_EQ(expected.size(), 4u);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        std::string out, err;
        EXPECT_EQ(runTarn(&tool::runObjectCommand, {document.file.path(), std::to_string(i)}, &out, &err), 0) << err;
        EXPECT_EQ(out, expected[i]);
    }
}

TEST(ObjectCommandTest, ObjectsThatDoNotExist) {
    const ObjectDocument document = writeObjectDocument();
    // Index 4 is the zero entry the skipped record left at the end: an empty object. 5 is past them.
    {
        std::string out, err;
        EXPECT_EQ(runTarn(&tool::runObjectCommand, {document.file.path(), "4"}, &out, &err), 0) << err;
        EXPECT_TRUE(out.empty());
    }
    for (const char* index : {"5", "99"}) {
        std::string out, err;
        EXPECT_EQ(runTarn(&tool::runObjectCommand, {document.file.path(), index}, &out, &err), 1);
        EXPECT_TRUE(out.empty());
        // One newline means the failure is reported in a single line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(document.file.path()), std::string::npos);
    }
    std::string out, err;
    // An index that is not a number and a missing one are both usage errors, with code 2, unlike
    // the well-formed but absent indexes above, which give 1.
    EXPECT_EQ(runTarn(&tool::runObjectCommand, {document.file.path(), "x"}, &out, &err), 2);
    EXPECT_EQ(runTarn(&tool::runObjectCommand, {document.file.path()}, &out, &err), 2);
}

TEST(ObjectCommandTest, ReadsInterleavedWithFillsLeaveTheTextAsWithoutThem) {
    const ObjectDocument document = writeObjectDocument();
    host::DocumentSession plain;
    host::Failure failure;
    host::ConversionOptions withoutObjects;
    ASSERT_TRUE(plain.convert(document.file.path(), &failure, withoutObjects)) << host::failureText(failure);
    host::DocumentSession reading;
    host::ConversionOptions withObjects;
    withObjects.readObjects = true;
    withObjects.bufferCapacity = 4096;
    ASSERT_TRUE(reading.convert(document.file.path(), &failure, withObjects)) << host::failureText(failure);
    ASSERT_EQ(reading.conversion().objects.size(), 4u);
    // Object 1 is the picture, 9000 bytes long and thus larger than the 4096 set as buffer
    // capacity.
    EXPECT_EQ(reading.conversion().objects[1].size, 9000u);
    EXPECT_EQ(reading.conversion().fills.size(), 4u) << "one block and one object per fill";
    // Fill boundaries differ with the capacity; the tokens, adjacent texts merged, do not.
    const auto tokensOf = [](const host::Conversion& conversion) {
        std::vector<uint8_t> bytes;
        // The fills are joined before decoding, so the decoder sees one run of bytes whatever the
        // capacity was.
        for (const auto& f : conversion.fills) bytes.insert(bytes.end(), f.bytes.begin(), f.bytes.end());
        std::string error;
        // A text cut by the end of a fill decodes as two tokens where a larger buffer gives one.
        // Without merging, the comparison would fail on that alone.
        auto tokens = host::mergeAdjacentTextTokens(host::decodeTokens(bytes, &error));
        EXPECT_EQ(error, "");
        return tokens;
    };
    const auto expected = tokensOf(plain.conversion());
    EXPECT_EQ(tokensOf(reading.conversion()), expected);
    // Equal token lists could both lack the objects, so the four marks are counted as well.
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const host::Token& t) { return t.tag == host::TokenTag::kObject; }), 4);
}

}  // namespace
}  // namespace tarn::testing
