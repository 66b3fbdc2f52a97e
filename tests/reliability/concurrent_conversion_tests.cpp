// SPDX-License-Identifier: MIT
// Many documents converted at the same time, each in its own context on its own thread through
// the real reader and storage libraries (a DocumentSession per thread), must give exactly what
// each gives when converted alone. Run under ThreadSanitizer in CI (tools/run-sanitized-tests),
// this is also the proof that the libraries share no unguarded state between contexts.
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "host/document_session.h"
#include "testkit/test_documents.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

// What a conversion gave the host, in full.
struct Result {
    bool converted = false;
    std::string problem;
    std::vector<std::vector<uint8_t>> fills;
    std::vector<std::vector<uint8_t>> header;
    std::vector<std::vector<uint8_t>> footer;
    std::vector<std::tuple<uint64_t, bool, bool>> objects;  // size, opened, a read failed
    std::vector<std::string> fonts;
    bool operator==(const Result&) const = default;
};

std::vector<std::vector<uint8_t>> bytesOf(const std::vector<host::FillRecord>& fills) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const host::FillRecord& fill : fills) bytes.push_back(fill.bytes);
    return bytes;
}

Result convert(const std::string& path) {
    host::DocumentSession session;
    host::ConversionOptions options;
    options.readObjects = true;
    Result result;
    host::Failure failure;
    result.converted = session.convert(path, &failure, options);
    if (!result.converted) result.problem = host::failureText(failure);
    const host::Conversion& c = session.conversion();
    result.fills = bytesOf(c.fills);
    if (c.header) result.header = bytesOf(c.header->fills);
    if (c.footer) result.footer = bytesOf(c.footer->fills);
    for (const host::ObjectRead& object : c.objects) result.objects.emplace_back(object.size, object.opened, object.readFailed);
    for (const host::RegisteredFont& font : session.host().fonts()) result.fonts.push_back(font.descriptor.faceName);
    return result;
}

TEST(ConcurrentConversion, ManyThreadsGiveTheSingleThreadedOutputs) {
    std::vector<TestDocument> documents = builtDocuments();
    for (TestDocument& fixture : fixtureDocuments()) documents.push_back(std::move(fixture));
    std::vector<TemporaryFile> files;
    std::vector<Result> alone;
    for (const TestDocument& document : documents) {
        files.emplace_back(document.compoundFile, ".wps");
        alone.push_back(convert(files.back().path()));
        EXPECT_EQ(alone.back().converted, document.isWorksDocument) << document.name << ": " << alone.back().problem;
    }

    // Every thread works through all documents, each starting at another one, so that at any
    // moment different documents are converted side by side, and the same ones too.
    constexpr size_t kThreads = 16;
    constexpr size_t kRounds = 3;
    std::vector<std::vector<size_t>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < documents.size(); ++i) {
                    const size_t d = (t + i) % documents.size();
                    if (!(convert(files[d].path()) == alone[d])) mismatches[t].push_back(d);
                }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < kThreads; ++t)
        for (size_t d : mismatches[t]) ADD_FAILURE() << "thread " << t << ": " << documents[d].name << " converted otherwise";
}

}  // namespace
}  // namespace tarn::testing
