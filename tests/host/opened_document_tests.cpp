// SPDX-License-Identifier: MIT
// A document the host opens once: the probe and the conversion read that open file, whatever
// its name holds by then, and each reason a file cannot be opened for is told before any
// library reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/document_probe.h"
#include "host/document_session.h"
#include "host/opened_document.h"
#include "testkit/document_builder.h"
#include "testkit/temporary_file.h"
#include "testkit/test_documents.h"

namespace tarn::testing {
namespace {

std::vector<std::vector<uint8_t>> fillBytes(const host::Conversion& conversion) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const host::FillRecord& fill : conversion.fills) bytes.push_back(fill.bytes);
    return bytes;
}

TEST(OpenedDocument, TheOpenFileIsReadWhateverItsNameHoldsLater) {
    const std::vector<TestDocument> documents = builtDocuments();
    ASSERT_GE(documents.size(), 2u);
    const TestDocument& first = documents[0];
    const TestDocument* other = nullptr;
    for (const TestDocument& document : documents)
        if (document.isWorksDocument && document.compoundFile != first.compoundFile) other = &document;
    ASSERT_NE(other, nullptr);

    // What the first document converts to when read by its name.
    const TemporaryFile reference(first.compoundFile, ".wps");
    host::DocumentSession byName;
    host::Failure failure;
    ASSERT_TRUE(byName.convert(reference.path(), &failure)) << host::failureText(failure);

    const TemporaryFile file(first.compoundFile, ".wps");
    const host::OpenedDocument opened(file.path());
    ASSERT_TRUE(opened.isOpen()) << host::failureText(opened.failure());
    EXPECT_EQ(opened.size(), first.compoundFile.size());
    // Another document takes the name (a writer that replaces files by renaming does so).
    const TemporaryFile replacement(other->compoundFile, ".wps");
    std::filesystem::rename(replacement.path(), file.path());

    EXPECT_TRUE(host::probeDocument(opened).looksReadable);
    host::DocumentSession session;
    ASSERT_TRUE(session.convert(opened, &failure)) << host::failureText(failure);
    EXPECT_EQ(fillBytes(session.conversion()), fillBytes(byName.conversion()));
    EXPECT_EQ(session.host().allocator().liveBlocks(), 0u);
    EXPECT_EQ(session.host().liveLibraryHandles(), 0u);
    // The same object again: the conversion left the file open for the next look.
    host::DocumentSession again;
    ASSERT_TRUE(again.convert(opened, &failure)) << host::failureText(failure);
    EXPECT_EQ(fillBytes(again.conversion()), fillBytes(byName.conversion()));
}

// A small file is read whole when it is opened, and every storage open of it (the probe's, the
// reader's) reads those bytes: its bytes changed in place afterwards change nothing. A larger
// file is not held; the storage library reads it as it is when it reads.
TEST(OpenedDocument, ASmallFileIsReadOnceWhenItIsOpened) {
    struct Case {
        const char* what;
        size_t textBytes;
        bool held;
    };
    const Case cases[] = {
        {"a few paragraphs", 600, true},
        {"just below what is held", host::OpenedDocument::kHeldBytes - 4096, true},
        {"more than is held", host::OpenedDocument::kHeldBytes + 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        while (text.size() < c.textBytes) text += "The held bytes are read once.\r\n";
        text.resize(c.textBytes);
        const std::vector<uint8_t> compound = DocumentBuilder().text(text).compoundFile();
        ASSERT_EQ(compound.size() <= host::OpenedDocument::kHeldBytes, c.held) << compound.size();

        const TemporaryFile reference(compound, ".wps");
        host::DocumentSession byName;
        host::Failure failure;
        ASSERT_TRUE(byName.convert(reference.path(), &failure)) << host::failureText(failure);

        const TemporaryFile file(compound, ".wps");
        const host::OpenedDocument opened(file.path());
        ASSERT_TRUE(opened.isOpen()) << host::failureText(opened.failure());
        // The same file, its bytes overwritten in place: no compound file any more.
        file.write(std::vector<uint8_t>(compound.size(), 0x41));

        EXPECT_EQ(host::probeDocument(opened).looksReadable, c.held);
        host::DocumentSession session;
        EXPECT_EQ(session.convert(opened, &failure), c.held) << host::failureText(failure);
        if (c.held) EXPECT_EQ(fillBytes(session.conversion()), fillBytes(byName.conversion()));
        EXPECT_EQ(session.host().allocator().liveBlocks(), 0u);
    }
}

// A file that cannot be opened converts to nothing and says why, as its path's fileFailure does.
TEST(OpenedDocument, AFileThatCannotBeOpenedSaysWhy) {
    const TemporaryFile empty(".wps");
    const std::vector<uint8_t> notCompound(600, 0x41);
    const TemporaryFile text(notCompound, ".wps");
    for (const std::string& path : {empty.path(), empty.path() + ".missing", std::string(TARN_SOURCE_DIR), text.path()}) {
        SCOPED_TRACE(path);
        const host::OpenedDocument opened(path);
        EXPECT_EQ(host::failureText(opened.failure()), host::failureText(host::fileFailure(path)));
        EXPECT_EQ(opened.isOpen(), !opened.failure());
        host::DocumentSession session;
        host::Failure failure;
        EXPECT_FALSE(session.convert(opened, &failure));
        const std::string problem = host::failureText(failure);
        EXPECT_EQ(problem, !opened.failure() ? host::failureText(host::probeDocument(path).failure) : host::failureText(opened.failure()));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(session.host().allocator().liveBlocks(), 0u);
    }
}

}  // namespace
}  // namespace tarn::testing
