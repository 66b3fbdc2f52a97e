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
    std::string problem;
    ASSERT_TRUE(byName.convert(reference.path(), &problem)) << problem;

    const TemporaryFile file(first.compoundFile, ".wps");
    const host::OpenedDocument opened(file.path());
    ASSERT_TRUE(opened.isOpen()) << opened.problem();
    EXPECT_EQ(opened.size(), first.compoundFile.size());
    // Another document takes the name (a writer that replaces files by renaming does so).
    const TemporaryFile replacement(other->compoundFile, ".wps");
    std::filesystem::rename(replacement.path(), file.path());

    EXPECT_TRUE(host::probeDocument(opened).looksReadable);
    host::DocumentSession session;
    ASSERT_TRUE(session.convert(opened, &problem)) << problem;
    EXPECT_EQ(fillBytes(session.conversion()), fillBytes(byName.conversion()));
    EXPECT_EQ(session.host().allocator().liveBlocks(), 0u);
    EXPECT_EQ(session.host().liveLibraryHandles(), 0u);
    // The same object again: the conversion left the file open for the next look.
    host::DocumentSession again;
    ASSERT_TRUE(again.convert(opened, &problem)) << problem;
    EXPECT_EQ(fillBytes(again.conversion()), fillBytes(byName.conversion()));
}

// A file that cannot be opened converts to nothing and says why, as its path's fileProblem does.
TEST(OpenedDocument, AFileThatCannotBeOpenedSaysWhy) {
    const TemporaryFile empty(".wps");
    const std::vector<uint8_t> notCompound(600, 0x41);
    const TemporaryFile text(notCompound, ".wps");
    for (const std::string& path : {empty.path(), empty.path() + ".missing", std::string(TARN_SOURCE_DIR), text.path()}) {
        SCOPED_TRACE(path);
        const host::OpenedDocument opened(path);
        EXPECT_EQ(opened.problem(), host::fileProblem(path));
        EXPECT_EQ(opened.isOpen(), opened.problem().empty());
        host::DocumentSession session;
        std::string problem;
        EXPECT_FALSE(session.convert(opened, &problem));
        EXPECT_EQ(problem, opened.problem().empty() ? host::probeDocument(path).problem : opened.problem());
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(session.host().allocator().liveBlocks(), 0u);
    }
}

}  // namespace
}  // namespace tarn::testing
