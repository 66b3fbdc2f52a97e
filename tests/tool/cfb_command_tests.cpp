// SPDX-License-Identifier: MIT
// `tarn cfb`: the path notation it shares with the fixtures' manifests, its listing and copying,
// and the one-line reports and exit codes of everything that can go wrong.
#include <gtest/gtest.h>

#include <sstream>

#include "tool/cfb_command.h"
#include "tests/support/storage_test_support.h"
#include "testkit/compound_file_writer.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

// Runs the compound-file command in process, with string streams in place of the terminal, so that
// exit code, output and error text can be compared exactly. A fixture builds one small file with
// nested, empty and control-character names; the tests list it, copy streams out of it and ask for
// paths that name no stream in it. Damaged files are made by injecting a single fault into a good
// one. Exit code 1 stands for a file or stream that cannot be read, 2 for bad usage, and output
// stays empty in both.
struct EscapeCase {
    std::vector<std::u16string> components;
    std::string path;
};

TEST(CfbPathNotation, EscapesControlUnitsBackslashesAndLoneSurrogates) {
    // "\x01" and "CompObj" are separate literals because \x takes every hex digit that follows,
    // and C is one. The string holding \x00 is built with its length, 3, as it would otherwise end
    // at the zero unit.
    const EscapeCase cases[] = {
        {{u"WordDocument"}, "WordDocument"},
        {{u"\x01" u"CompObj"}, "\\x01CompObj"},
        {{u"\x05SummaryInformation"}, "\\x05SummaryInformation"},
        {{std::u16string(u"\x1f\x00x", 3)}, "\\x1f\\x00x"},
        {{u"a\\b"}, "a\\\\b"},
        {{u"ObjectPool", u"_2147483647", u"\x01Ole"}, "ObjectPool/_2147483647/\\x01Ole"},
        {{u"\u00e9\u03a3\u20ac"}, "\xC3\xA9\xCE\xA3\xE2\x82\xAC"},
        {{u"\U0001F600"}, "\xF0\x9F\x98\x80"},
        {{std::u16string(1, char16_t(0xD83D)) + u"x"}, "\\ud83dx"},
        {{u"x" + std::u16string(1, char16_t(0xDE00))}, "x\\ude00"},
        {{u" !~\x7f"}, " !~\x7f"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(tool::escapeStreamPath(c.components), c.path);
}

struct CommandResult {
    int code;
    std::string out;
    std::string err;
};

CommandResult runCfb(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = tool::runCfbCommand(args, out, err);
    return {code, out.str(), err.str()};
}

class CfbCommandTest : public ::testing::Test {
protected:
    // Must stay declared before file_: members are initialised in the order of their declaration,
    // and file_ reads these bytes.
    std::vector<uint8_t> big_ = patternedBytes(10000, 3);
    // The streams are added out of order so that the listing has something to sort. Hollow is a
    // storage without streams, there to be asked for by mistake.
    TemporaryFile file_ = CompoundFileWriter()
                              .addStream("Zeta", "zz")
                              .addStream("\x01" "CompObj", "comp")
                              .addStream("Alpha/Beta", big_)
                              .addStream("Alpha/Empty", "")
                              .addStorage("Hollow")
                              .writeToTemporaryFile();
};

// The order is that of the escaped paths: 'A' is 0x41, 'Z' 0x5A and the backslash 0x5C, so
// \x01CompObj comes last, although its raw first unit is the smallest. Hollow gets no line.
TEST_F(CfbCommandTest, LsListsSizesAndPathsSortedByteByByte) {
    const CommandResult result = runCfb({"ls", file_.path()});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "10000\tAlpha/Beta\n0\tAlpha/Empty\n2\tZeta\n4\t\\x01CompObj\n");
    EXPECT_EQ(result.err, "");
}

// cat takes a path in the notation ls prints, so a listed name can be handed back as it is. An
// empty stream is a success with no output, unlike a path that names no stream.
TEST_F(CfbCommandTest, CatWritesTheStreamItsPathNames) {
    const CommandResult nested = runCfb({"cat", file_.path(), "Alpha/Beta"});
    EXPECT_EQ(nested.code, 0) << nested.err;
    EXPECT_EQ(nested.out, std::string(big_.begin(), big_.end()));
    const CommandResult escaped = runCfb({"cat", file_.path(), "\\x01CompObj"});
    EXPECT_EQ(escaped.code, 0) << escaped.err;
    EXPECT_EQ(escaped.out, "comp");
    const CommandResult empty = runCfb({"cat", file_.path(), "Alpha/Empty"});
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
}

TEST_F(CfbCommandTest, EachProblemIsOneLineAndExitCodeOne) {
    const TemporaryFile notCompound(std::vector<uint8_t>(2048, 'x'));
    // A looping sector chain is met when the stream's data is read, so cat reports it; the damaged
    // directory entry below is already reported by ls.
    auto damaged = CompoundFileWriter().addStream("Big", big_).inject(CompoundFileFault::chainLoops("Big"));
    const TemporaryFile loops = damaged.writeToTemporaryFile();
    const TemporaryFile brokenDirectory =
        CompoundFileWriter().addStream("Big", big_).inject(CompoundFileFault::siblingLoop("Big")).writeToTemporaryFile();
    const std::string missing = "/nonexistent/folder/missing.doc";
    // The last three paths fail alike: Alpha and Hollow are storages, not streams, and zeta
    // differs from Zeta in case, which counts.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"ls", missing}, "tarn: " + missing + ": cannot open the file\n"},
        {{"cat", missing, "Zeta"}, "tarn: " + missing + ": cannot open the file\n"},
        {{"ls", notCompound.path()}, "tarn: " + notCompound.path() + ": not a compound file\n"},
        {{"ls", brokenDirectory.path()}, "tarn: " + brokenDirectory.path() + ": Big (entry 1): damaged compound file: the directory entry is broken\n"},
        {{"cat", loops.path(), "Big"}, "tarn: " + loops.path() + ": Big: damaged compound file: a sector chain loops\n"},
        {{"cat", file_.path(), "Alpha"}, "tarn: " + file_.path() + ": no such stream: Alpha\n"},
        {{"cat", file_.path(), "zeta"}, "tarn: " + file_.path() + ": no such stream: zeta\n"},
        {{"cat", file_.path(), "Hollow"}, "tarn: " + file_.path() + ": no such stream: Hollow\n"},
    };
    for (const auto& c : cases) {
        const CommandResult result = runCfb(c.args);
        EXPECT_EQ(result.code, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

// ls reports what cannot be read, but a stream past the interface's 32-bit positions is no
// damage it can see: it stays listed with its size, as it always was.
TEST(CfbCommandLimits, LsListsAStreamTooLargeForThePositionsWithItsSize) {
    // The recorded size is 2^32 more than the 5000 bytes stored: 4294967296 + 5000 = 4294972296,
    // the number the listing must show uncut.
    const TemporaryFile file = CompoundFileWriter({.majorVersion = 4})
                                   .addStream("Big", patternedBytes(5000, 1))
                                   .addStream("Small", "small")
                                   .inject(CompoundFileFault::sizeBeyondChain("Big", uint64_t{1} << 32))
                                   .writeToTemporaryFile();
    const CommandResult result = runCfb({"ls", file.path()});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "4294972296\tBig\n5\tSmall\n");
    EXPECT_EQ(result.err, "");
}

// Command names match by case, so LS is unknown, and the number of operands must be exact. These
// messages start with "tarn cfb: " and carry a hint, unlike the one-line file errors.
TEST(CfbCommandUsage, BadUsageNamesTheProblemThenPointsAtTheHelpAndExitsTwo) {
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{}, "ls or cat is missing"},
        {{"ls"}, "ls wants one FILE"},
        {{"cat", "file"}, "cat wants FILE and PATH"},
        {{"ls", "a", "b"}, "ls wants one FILE"},
        {{"cat", "a", "b", "c"}, "cat wants FILE and PATH"},
        {{"dump", "file"}, "unknown command 'dump'"},
        {{"LS", "file"}, "unknown command 'LS'"},
        {{"ls", "--frobnicate", "file"}, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        const CommandResult result = runCfb(c.args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err, std::string("tarn cfb: ") + c.problem + "\nTry 'tarn cfb --help' for more information.\n");
        EXPECT_EQ(result.out, "");
    }
    // "--" ends the options: a file may be named like one.
    const CommandResult named = runCfb({"ls", "--", "--no-such-file"});
    // Exit code 1 rather than 2 shows that the word was taken as FILE: opening it failed, not
    // reading the options.
    EXPECT_EQ(named.code, 1);
    EXPECT_NE(named.err.find("--no-such-file"), std::string::npos) << named.err;
}

}  // namespace
}  // namespace tarn::testing
