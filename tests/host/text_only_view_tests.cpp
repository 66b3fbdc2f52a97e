// SPDX-License-Identifier: MIT
// The document seen without its formatting tables (host/text_only_view.h): the reader gives
// exactly what it gives for the same document built without them, the other kind of formatting
// kept; a chunk document, which has no tables, and every object, read through the view's second
// handles, are as they are; and every block and handle is given back.
#include <gtest/gtest.h>

#include "host/document_session.h"
#include "host/text_only_view.h"
#include "testkit/document_builder.h"
#include "testkit/temporary_file.h"
#include "testkit/test_documents.h"

namespace tarn::testing {
namespace {

// The main text's bytes, fill after fill, and the header's and footer's.
std::vector<uint8_t> streamsOf(const host::Conversion& conversion) {
    std::vector<uint8_t> bytes;
    for (const host::FillRecord& fill : conversion.fills) bytes.insert(bytes.end(), fill.bytes.begin(), fill.bytes.end());
    for (const auto* part : {&conversion.header, &conversion.footer}) {
        bytes.push_back(0xFF);  // where one stream ends
        if (*part)
            for (const host::FillRecord& fill : (*part)->fills) bytes.insert(bytes.end(), fill.bytes.begin(), fill.bytes.end());
    }
    return bytes;
}

DocumentBuilder formatted(Variant variant, bool characterRuns, bool paragraphRuns) {
    DocumentBuilder document(variant);
    document.text("First line\r\nsecond\tline\r\nthird\r\n").font(0, "Arial").font(1, "Times New Roman");
    document.headerRangeStart(256 + 12).charRunsPerPage(2).paraRunsPerPage(2);
    if (characterRuns) document.charRun(0, CharProps{.font = 1, .bold = true}).charRun(12).charRun(25, CharProps{.halfPoints = 30});
    if (paragraphRuns)
        document.paraRun(0, para::alignment(1)).paraRun(12, para::tabs({}, {{720, 0x11}})).paraRun(25, para::word(22, 120));
    return document;
}

TEST(TextOnlyViewTest, GivesWhatTheDocumentWithoutTheTablesGives) {
    const struct {
        const char* name;
        uint32_t tables;
    } kinds[] = {{"character", host::kCharacterTable}, {"paragraph", host::kParagraphTable}, {"both", host::kBothTables}};
    for (const Variant variant : {Variant::FE04, Variant::FE06}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(variant == Variant::FE04 ? "FE04 " : "FE06 ") + kind.name);
            const TemporaryFile whole = formatted(variant, true, true).writeCompoundFile();
            const TemporaryFile without = formatted(variant, !(kind.tables & host::kCharacterTable),
                                                    !(kind.tables & host::kParagraphTable))
                                              .writeCompoundFile();
            host::DocumentSession viewed, built, plain;
            host::Failure failure;
            ASSERT_TRUE(viewed.convertTextOnly(host::OpenedDocument(whole.path()), kind.tables, &failure)) << host::failureText(failure);
            ASSERT_TRUE(built.convert(without.path(), &failure)) << host::failureText(failure);
            ASSERT_TRUE(plain.convert(whole.path(), &failure)) << host::failureText(failure);
            EXPECT_EQ(streamsOf(viewed.conversion()), streamsOf(built.conversion()));
            EXPECT_NE(streamsOf(viewed.conversion()), streamsOf(plain.conversion())) << "formatting was dropped";
            EXPECT_EQ(viewed.host().allocator().liveBlocks(), 0u);
            EXPECT_EQ(viewed.host().liveLibraryHandles(), 0u);
        }
    }
}

// Documents of every kind the reliability runs use, objects in the stream and in storages
// among them: through the view with no table emptied, each gives what it gives without the view.
TEST(TextOnlyViewTest, WithNothingEmptiedEveryDocumentAndObjectIsAsItIs) {
    host::ConversionOptions options;
    options.readObjects = true;
    options.keepObjectBytes = true;
    std::vector<TestDocument> documents = builtDocuments();
    for (TestDocument& fixture : fixtureDocuments())
        if (fixture.isWorksDocument) documents.push_back(std::move(fixture));
    for (const TestDocument& document : documents) {
        SCOPED_TRACE(document.name);
        const TemporaryFile file(document.compoundFile, ".wps");
        host::DocumentSession viewed, plain;
        host::Failure failure;
        ASSERT_TRUE(plain.convert(file.path(), &failure, options)) << host::failureText(failure);
        ASSERT_TRUE(viewed.convertTextOnly(host::OpenedDocument(file.path()), 0, &failure, options)) << host::failureText(failure);
        EXPECT_EQ(streamsOf(viewed.conversion()), streamsOf(plain.conversion()));
        ASSERT_EQ(viewed.conversion().objects.size(), plain.conversion().objects.size());
        for (size_t i = 0; i < plain.conversion().objects.size(); ++i) {
            EXPECT_TRUE(viewed.conversion().objects[i].opened);
            EXPECT_EQ(viewed.conversion().objects[i].bytes, plain.conversion().objects[i].bytes);
        }
        EXPECT_EQ(viewed.host().allocator().liveBlocks(), 0u);
        EXPECT_EQ(viewed.host().liveLibraryHandles(), 0u);
    }
}

TEST(TextOnlyViewTest, AChunkDocumentIsShownAsItIs) {
    const TemporaryFile file = DocumentBuilder(Variant::Chunk).text16(u"Two-byte text\r").writeCompoundFile();
    host::DocumentSession viewed, plain;
    host::Failure failure;
    ASSERT_TRUE(plain.convert(file.path(), &failure)) << host::failureText(failure);
    ASSERT_TRUE(viewed.convertTextOnly(host::OpenedDocument(file.path()), host::kBothTables, &failure)) << host::failureText(failure);
    EXPECT_EQ(streamsOf(viewed.conversion()), streamsOf(plain.conversion()));
}

}  // namespace
}  // namespace tarn::testing
