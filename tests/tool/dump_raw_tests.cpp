// SPDX-License-Identifier: MIT
// tarn dump --raw writes each main fill as the reader makes it and keeps none: its output must
// still be exactly the fills a conversion that keeps them gets, --part must still give the
// header and footer sub-streams, and a document that fails part-way leaves on standard output
// the fills before the failure, with the failure on standard error and exit code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "host/document_session.h"
#include "testkit/document_builder.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

struct DumpResult {
    int code;
    std::string out, err;
};

DumpResult dump(const tool::CommandArgs& args) {
    std::ostringstream out, err;
    const int code = tool::runDumpCommand(args, out, err);
    return {code, out.str(), err.str()};
}

std::string joined(const std::vector<host::FillRecord>& fills, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count && i < fills.size(); ++i) bytes.append(fills[i].bytes.begin(), fills[i].bytes.end());
    return bytes;
}

// Text over several blocks and, at the smallest capacity, several fills per block: controls
// that write large tokens, and character runs that change pages.
DocumentBuilder manyFillsDocument() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "cell\tdate \x03 page \x02\r\n";
    DocumentBuilder builder;
    builder.text(text).font(0, "Arial");
    for (uint32_t at = 0; at < text.size(); at += 40) builder.charRun(at, CharProps{.bold = at % 80 == 0});
    return builder;
}

TEST(DumpRawTest, MainBytesAreTheFillsOfAConversionThatKeepsThem) {
    const TemporaryFile file = manyFillsDocument().writeCompoundFile();
    for (const char* capacity : {"0", "4096"}) {
        SCOPED_TRACE(std::string("capacity ") + capacity);
        host::ConversionOptions options;
        options.bufferCapacity = std::stoul(capacity);
        host::DocumentSession session;
        host::Failure failure;
        ASSERT_TRUE(session.convert(file.path(), &failure, options)) << host::failureText(failure);
        const std::vector<host::FillRecord>& fills = session.conversion().fills;
        ASSERT_GT(fills.size(), 3u) << "the document must take several fills";

        const DumpResult raw = dump({"--raw", "--capacity", capacity, file.path()});
        EXPECT_EQ(raw.code, tool::kExitOk) << raw.err;
        EXPECT_EQ(raw.err, "");
        EXPECT_EQ(raw.out, joined(fills, fills.size()));
    }
}

TEST(DumpRawTest, PartsAreTheSubStreamFills) {
    const fs::path document = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / "fe06-header-footer.wps";
    if (!fs::exists(document)) GTEST_SKIP() << "fixture not present: " << document << " (the shared fixtures folder is absent)";
    host::DocumentSession session;
    host::Failure failure;
    ASSERT_TRUE(session.convert(document.string(), &failure)) << host::failureText(failure);
    const host::Conversion& conversion = session.conversion();
    ASSERT_TRUE(conversion.header && conversion.footer) << "the fixture announces both";
    for (const auto& [part, read] : {std::pair{"header", &*conversion.header}, std::pair{"footer", &*conversion.footer}}) {
        SCOPED_TRACE(part);
        const DumpResult raw = dump({"--raw", "--part", part, document.string()});
        EXPECT_EQ(raw.code, tool::kExitOk) << raw.err;
        EXPECT_FALSE(raw.out.empty());
        EXPECT_EQ(raw.out, joined(read->fills, read->fills.size()));
    }
}

TEST(DumpRawTest, AFailurePartWayLeavesTheFillsBeforeIt) {
    // The second character page has a count of 0, which fails its load: the run at 5000 is the
    // last of the first page, so the fill that reaches it (the third) fails.
    std::string text(9000, 'x');
    const TemporaryFile file = DocumentBuilder()
                                   .text(text)
                                   .charRun(0)
                                   .charRun(5000, CharProps{.bold = true})
                                   .rawCharPage(std::vector<uint8_t>(128, 0))
                                   .writeCompoundFile();
    host::DocumentSession session;
    host::Failure failure;
    ASSERT_FALSE(session.convert(file.path(), &failure));
    ASSERT_EQ(host::failureText(failure), "damaged document: conversion failed at block 3");
    const std::vector<host::FillRecord>& fills = session.conversion().fills;

    const DumpResult raw = dump({"--raw", file.path()});
    EXPECT_EQ(raw.code, tool::kExitBadInput);
    EXPECT_EQ(raw.err, "tarn: " + file.path() + ": " + host::failureText(failure) + "\n");
    EXPECT_EQ(raw.out, joined(fills, 2));
}

}  // namespace
}  // namespace tarn::testing
