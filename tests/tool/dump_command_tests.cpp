// SPDX-License-Identifier: MIT
// tarn dump as the tool runs it: its usage, its failures, and the raw and readable forms of the
// same fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "host/document_session.h"
#include "host/token_stream.h"
#include "tool/commands.h"

namespace tarn::testing {
namespace {

using host::Token;

// Starting from "not set" makes the check pass only when decodeTokens itself clears the error, so
// a decoder that never touches it fails too. A bad decode is reported without stopping the caller,
// which still gets whatever tokens came back.
std::vector<Token> decodeOrFail(const std::vector<uint8_t>& bytes) {
    std::string error = "not set";
    std::vector<Token> tokens = host::decodeTokens(bytes, &error);
    EXPECT_EQ(error, "");
    return tokens;
}

// tarn dump as the tool runs it.
struct CommandResult {
    int code;
    std::string out;
    std::string err;
};

// Runs the command in this process with string streams in place of the real ones, so a test sees
// the exit code, the output and the errors apart. The arguments leave out the command's own name.
CommandResult runDump(const tool::CommandArgs& args) {
    std::ostringstream out, err;
    const int code = tool::runDumpCommand(args, out, err);
    return {code, out.str(), err.str()};
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(DumpCommand, MissingFileIsOneLineNamingIt) {
    const std::string path = "/nonexistent/dir/missing.wps";
    const CommandResult result = runDump({path});
    EXPECT_EQ(result.code, tool::kExitBadInput);
    EXPECT_EQ(result.err, "tarn: " + path + ": no such file\n");
    EXPECT_EQ(result.out, "");
    // The raw form must refuse a missing file with the same exit code as the readable one.
    EXPECT_EQ(runDump({"--raw", path}).code, tool::kExitBadInput);
}

// (No FILE at all reads standard input: tests/cli/tarn_conventions.sh.)
TEST(DumpCommand, BadUsagePointsAtTheHelpAndExitsTwo) {
    // The capacities are in turn absent, not a number, negative, followed by a stray letter, and
    // above 4294967295, the most 32 bits hold, though 64 bits would take it. The rest are an
    // unknown option, two files, and an empty file name.
    const std::vector<tool::CommandArgs> cases = {
        {"--capacity"},
        {"--capacity", "many", "f.wps"},
        {"--capacity", "-1", "f.wps"},
        {"--capacity", "12x", "f.wps"},
        {"--capacity", "99999999999", "f.wps"},
        {"--bogus", "f.wps"},
        {"a.wps", "b.wps"},
        {""},
    };
    for (const tool::CommandArgs& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandResult result = runDump(args);
        EXPECT_EQ(result.code, tool::kExitUsage);
        // The newline at the front of the searched text means the hint must be a line of its own
        // after an earlier one, so a hint alone would not pass.
        EXPECT_NE(result.err.find("\nTry 'tarn dump --help' for more information.\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(DumpCommand, HelpGoesToStandardOutput) {
    const CommandResult result = runDump({"--help"});
    EXPECT_EQ(result.code, tool::kExitOk);
    EXPECT_EQ(result.err, "");
    for (const char* part : {"usage: tarn dump", "--raw", "--capacity N", "Exit codes"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

const std::filesystem::path kChunkDocument =
    std::filesystem::path(TARN_SHARED_FIXTURES_DIR) / "works" / "chunk-wks.wps";

TEST(DumpCommand, RawWritesExactlyTheFillBytesAndTheReadableFormListsEachToken) {
    if (!std::filesystem::exists(kChunkDocument))
        GTEST_SKIP() << "fixture not present: " << kChunkDocument << " (the shared fixtures folder is absent)";
    host::DocumentSession session;
    host::Failure failure;
    ASSERT_TRUE(session.convert(kChunkDocument.string(), &failure)) << host::failureText(failure);
    // The expected bytes come from a separate conversion: its fills in order, joined with nothing
    // between them.
    std::string fills;
    for (const host::FillRecord& fill : session.conversion().fills) fills.append(fill.bytes.begin(), fill.bytes.end());

    const CommandResult raw = runDump({"--raw", kChunkDocument.string()});
    ASSERT_EQ(raw.code, tool::kExitOk) << raw.err;
    EXPECT_EQ(raw.out, fills);
    EXPECT_EQ(raw.err, "");

    const CommandResult readable = runDump({kChunkDocument.string()});
    ASSERT_EQ(readable.code, tool::kExitOk) << readable.err;
    const std::vector<Token> tokens = decodeOrFail(std::vector<uint8_t>(fills.begin(), fills.end()));
    // An example of the sum below: 10 tokens in 2 fills with 1 registered font make 10 + 2 + 3 + 1
    // = 16 lines. A new kind of line in the readable form must be added to it.
    const size_t fillCount = session.conversion().fills.size();
    // One line a token and a fill, the section lines of the main stream, the objects and the
    // fonts, and one line a registered font (the document has no object).
    EXPECT_EQ(lineCount(readable.out), tokens.size() + fillCount + 3 + session.host().fonts().size());
    // rfind with position 0 can match only at the very start, so this tests what the output begins
    // with.
    EXPECT_EQ(readable.out.rfind("== main: ", 0), 0u) << readable.out;
    EXPECT_NE(readable.out.find("\n-- fill 1: result 0, "), std::string::npos);
    EXPECT_NE(readable.out.find("\n== fonts: "), std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
