// SPDX-License-Identifier: MIT
// A document the host holds in memory (OpenedDocument on bytes, as the web page holds the file it
// was handed): the probe and the conversion read the bytes through the storage library's memory
// open and come to exactly what they come to on a file with those bytes, its failures and their
// reasons included, with nothing left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/document_probe.h"
#include "host/document_session.h"
#include "host/opened_document.h"
#include "testkit/temporary_file.h"
#include "testkit/test_documents.h"

namespace tarn::testing {
namespace {

struct Outcome {
    bool converted = false;
    std::string problem;
    std::vector<std::vector<uint8_t>> fills;
    bool looksReadable = false;
    std::string probeProblem;
    std::vector<std::string> warnings;
};

Outcome outcomeOf(const host::OpenedDocument& document) {
    Outcome outcome;
    host::DocumentSession session;
    host::Failure failure;
    outcome.converted = session.convert(document, &failure);
    if (!outcome.converted) outcome.problem = host::failureText(failure);
    for (const host::FillRecord& fill : session.conversion().fills) outcome.fills.push_back(fill.bytes);
    EXPECT_EQ(session.host().allocator().liveBlocks(), 0u);
    EXPECT_EQ(session.host().liveLibraryHandles(), 0u);
    const host::DocumentProbe probe = host::probeDocument(document);
    outcome.looksReadable = probe.looksReadable;
    outcome.probeProblem = host::failureText(probe.failure);
    outcome.warnings = probe.warnings;
    return outcome;
}

void expectSameAsItsFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    SCOPED_TRACE(name);
    const TemporaryFile file(bytes, ".wps");
    const Outcome onFile = outcomeOf(host::OpenedDocument(file.path()));
    const Outcome inMemory = outcomeOf(host::OpenedDocument(name, bytes.data(), bytes.size()));
    EXPECT_EQ(inMemory.converted, onFile.converted);
    EXPECT_EQ(inMemory.problem, onFile.problem);
    EXPECT_EQ(inMemory.fills, onFile.fills);
    EXPECT_EQ(inMemory.looksReadable, onFile.looksReadable);
    EXPECT_EQ(inMemory.probeProblem, onFile.probeProblem);
    EXPECT_EQ(inMemory.warnings, onFile.warnings);
}

TEST(MemoryDocument, ConvertsAndProbesAsItsFileDoes) {
    const std::vector<TestDocument> built = builtDocuments();
    ASSERT_FALSE(built.empty());
    for (const TestDocument& document : built) expectSameAsItsFile(document.name, document.compoundFile);
    // Real files of Works and of other programs, which the reader refuses with their reasons.
    for (const TestDocument& document : fixtureDocuments()) expectSameAsItsFile(document.name, document.compoundFile);
}

TEST(MemoryDocument, BrokenBytesFailAsTheirFileDoes) {
    const std::vector<uint8_t> sound = builtDocuments().front().compoundFile;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no bytes", {}},
        {"no compound file", std::vector<uint8_t>(600, 0x41)},
        {"cut short after its header", std::vector<uint8_t>(sound.begin(), sound.begin() + 700)},
    };
    for (const auto& c : cases) {
        const Outcome inMemory = outcomeOf(host::OpenedDocument(c.what, c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(inMemory.converted) << c.what;
        EXPECT_FALSE(inMemory.problem.empty()) << c.what;
        expectSameAsItsFile(c.what, c.bytes);
    }
}

}  // namespace
}  // namespace tarn::testing
