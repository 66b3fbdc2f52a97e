// SPDX-License-Identifier: MIT
// tarn text and tarn html as a user runs them, in a process whose address space is limited. What
// they hold while a document is read stays flat, however long the main text is and however many
// fields and formatting changes it has: plain text, with the header first or not, and a page need
// about what tarn dump --raw needs, which keeps nothing (the main text is read again rather than
// kept); only the header and the footer are kept, about their text's size. Memory that runs out
// anywhere is one line on standard error and exit code 1, never an abort.
//
// The limits are measured against tarn dump --raw on the same document in the same build, so
// they hold for any build type and C library; a sanitizer's shadow memory does not fit under
// them, so those builds skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/convert/office_package_reading.h"
#include "tests/support/converter_test_support.h"
#include "testkit/document_builder.h"
#include "testkit/temporary_file.h"

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define TARN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#    define TARN_SANITIZED_BUILD 1
#  endif
#endif

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;

#if !defined(_WIN32) && !defined(TARN_SANITIZED_BUILD)

struct LimitedRun {
    bool exited = false;  // false: killed by a signal (an abort among them)
    int status = 0;       // the exit code, or the signal
    std::string out;
    std::string err;
};

// Runs the tarn of this build with the words given, its address space limited to `limit` bytes,
// its standard output and error in files of scratch.
LimitedRun runTarnLimited(const std::vector<std::string>& words, uint64_t limit, const TemporaryDirectory& scratch) {
    const std::string tarn = std::string(TARN_BINARY_DIR) + "/bin/tarn";
    const fs::path out = scratch / "stdout", err = scratch / "stderr";
    std::vector<std::string> argv = {tarn};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> pointers;
    for (std::string& word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit space{limit, limit};
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || setrlimit(RLIMIT_AS, &space) != 0)
            _exit(120);
        execv(tarn.c_str(), pointers.data());
        _exit(121);
    }
    LimitedRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        run.status = -1;
        return run;
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    run.out = readWholeFile(out);
    run.err = readWholeFile(err);
    return run;
}

// The smallest address space, to a MiB, in which tarn dump --raw reads the document: the
// libraries, the reader and one fill, with nothing of the text kept.
uint64_t rawDumpSpace(const std::string& document, const TemporaryDirectory& scratch) {
    uint64_t fits = 4096 * kMiB, fails = 0;
    EXPECT_EQ(runTarnLimited({"dump", "--raw", document}, fits, scratch).status, 0);
    while (fits - fails > kMiB) {
        const uint64_t middle = (fits + fails) / 2 / kMiB * kMiB;
        const LimitedRun run = runTarnLimited({"dump", "--raw", document}, middle, scratch);
        (run.exited && run.status == 0 ? fits : fails) = middle;
    }
    return fits;
}

std::string repeated(std::string_view piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Fields and formatting changes cost the token stream a hundred bytes and the old token objects
// several hundred for each byte of text they stand for.
TEST(MemoryLimitTest, FieldsAndFormattingDoNotMultiplyTheMemoryTextAndHtmlNeed) {
    const TemporaryDirectory scratch;
    // 256 KiB of text: date fields, a tab and a page-number field in every line, and a bold run
    // every 64 bytes.
    const std::string line = repeated("\x03", 60) + "\t\x02\r\n";
    const size_t lines = 4096;
    DocumentBuilder builder(Variant::FE04);
    builder.text(repeated(line, lines)).font(0, "Arial");
    for (uint32_t at = 0; at < line.size() * lines; at += 64) builder.charRun(at, CharProps{.bold = at % 128 == 0});
    const TemporaryFile document = builder.writeCompoundFile();

    const uint64_t raw = rawDumpSpace(document.path(), scratch);
    const std::string textLine = repeated("[date]", 60) + "\t[page]\n";
    struct Case {
        const char* name;
        std::vector<std::string> words;
        uint64_t limit;
    };
    const Case cases[] = {
        {"plain text: within a few MiB of the raw dump", {"text", document.path()}, raw + 4 * kMiB},
        {"plain text with the header first: the same, the main text read again", {"text", "--header", "--footer", document.path()},
         raw + 4 * kMiB},
        {"a page: the same, the main text read again", {"html", "--date", "2024-05-06", document.path()}, raw + 4 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LimitedRun run = runTarnLimited(c.words, c.limit, scratch);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status << " in " << c.limit / kMiB << " MiB: " << run.err;
        EXPECT_EQ(run.status, 0) << run.err << "in " << c.limit / kMiB << " MiB (the raw dump needs " << raw / kMiB
                                 << " MiB)";
        EXPECT_EQ(run.err, "");
        if (c.words.front() == "text") {
            EXPECT_EQ(run.out, repeated(textLine, lines));
        } else {
            // The page fields stay placeholders; the date fields show the --date.
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '['), static_cast<ptrdiff_t>(lines));
            size_t dates = 0;
            for (size_t at = run.out.find(">2024-05-06<"); at != std::string::npos; at = run.out.find(">2024-05-06<", at + 1))
                ++dates;
            EXPECT_EQ(dates, 60 * lines);
            EXPECT_NE(run.out.find("</html>\n"), std::string::npos);
        }
    }
}

// From the space the raw dump needs up to what the conversion needs, every run either converts
// the document or says in one line why not; the sweep must reach allocations that fail. What a
// page and plain text with the header first hold is the header, here twice as long as the main
// text: one paragraph at the text's start, which an FE04 header range runs to the end of.
TEST(MemoryLimitTest, MemoryThatRunsOutIsOneLineAndExitCodeOne) {
    const TemporaryDirectory scratch;
    DocumentBuilder builder(Variant::FE04);
    builder.text(repeated("words of a plain paragraph, and a date \x03 ", 65536) + "\r\n" +
                 repeated("words of a plain paragraph, and a date \x03\r\n", 32768))
        .headerRangeStart(256)
        .font(0, "Arial");
    const TemporaryFile document = builder.writeCompoundFile();
    const uint64_t textBytes = 41 * 65536;  // the header's
    const uint64_t raw = rawDumpSpace(document.path(), scratch);
    const std::vector<std::vector<std::string>> commands = {
        {"text", document.path()},
        {"text", "--header", document.path()},
        {"html", document.path()},
    };
    for (const std::vector<std::string>& words : commands) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        const LimitedRun whole = runTarnLimited(words, 4096 * kMiB, scratch);
        ASSERT_EQ(whole.status, 0) << whole.err;
        bool ranOut = false;
        const uint64_t top = raw + 3 * textBytes + 4 * kMiB;
        // Below the dump's space the libraries themselves may not load.
        for (uint64_t limit = raw; limit <= top; limit += kMiB / 2) {
            SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
            const LimitedRun run = runTarnLimited(words, limit, scratch);
            ASSERT_TRUE(run.exited) << "killed by signal " << run.status << ": " << run.err;
            if (run.status == 0) {
                EXPECT_EQ(run.out, whole.out);
                EXPECT_EQ(run.err, "");
                continue;
            }
            ASSERT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err.rfind("tarn: " + document.path() + ": ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            ranOut = ranOut || run.err.find(": out of memory\n") != std::string::npos;
        }
        // Plain text keeps no more than tarn dump --raw, which keeps the header's fills: only the
        // page, which holds the header in more forms, must run out within the sweep.
        if (words[0] == "html") { EXPECT_TRUE(ranOut) << "no limit made an allocation fail"; }
    }
}

// The other commands, which keep what they read, end the same way when memory runs out: one
// line and exit code 1, never an abort.
TEST(MemoryLimitTest, EveryCommandEndsWithOneLineWhenMemoryRunsOut) {
    const TemporaryDirectory scratch;
    DocumentBuilder builder(Variant::FE04);
    builder.text(repeated("words of a plain paragraph, and a date \x03\r\n", 32768)).font(0, "Arial");
    const TemporaryFile document = builder.writeCompoundFile();
    const uint64_t raw = rawDumpSpace(document.path(), scratch);
    bool ranOut = false;
    for (uint64_t limit = raw; limit <= raw + 16 * kMiB; limit += kMiB) {
        SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
        const LimitedRun run = runTarnLimited({"dump", document.path()}, limit, scratch);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status << ": " << run.err;
        if (run.status == 0) continue;
        ASSERT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        ranOut = ranOut || run.err == "tarn dump: out of memory\n";
    }
    EXPECT_TRUE(ranOut) << "no limit made an allocation fail";
}

// DOCX and ODT state what a paragraph's tabs draw before its content, and the first tab that
// draws something says it; Markdown looks back at the text before emphasis. One paragraph as
// long as the document, its tab at the very end, must still go out in the space of a short one.
// A date field a byte makes a megabyte of text many megabytes of output, which comes out as that
// of the short paragraph but for the fields.
TEST(MemoryLimitTest, OneParagraphAsLongAsTheDocumentInTheOfficeFormatsAndMarkdown) {
    const TemporaryDirectory scratch;
    const size_t fields = 1 << 20;
    const auto documentOf = [](size_t count) {
        DocumentBuilder builder(Variant::FE04);
        // A stop with a dotted leader (bits 3-5 of its type byte), which the tab at the end uses.
        builder.text(repeated("\x03", count) + "\tend\r\n").font(0, "Arial").paraRun(0, para::tabs({}, {{1440, 0x08}}));
        return builder.writeCompoundFile();
    };
    const TemporaryFile longOne = documentOf(fields), shortOne = documentOf(1);
    const uint64_t raw = rawDumpSpace(longOne.path(), scratch);
    struct Case {
        const char* format;
        const char* part;    // the package's part with the text; null: the file itself
        const char* field;   // a field's placeholder as written
        const char* leader;  // what says the leader, before the first field; null: nothing
        uint64_t limit;      // above the raw dump's space
    };
    // Markdown's output is about a quarter of DOCX's: six bytes a field held were 12 MiB.
    const Case cases[] = {
        {"docx", "word/document.xml", "[date]", "w:leader=\"dot\"", 16 * kMiB},
        {"odt", "content.xml", "[date]", "style:leader-style=\"dotted\"", 16 * kMiB},
        {"md", nullptr, "2024-05-06", nullptr, 4 * kMiB},  // Markdown writes the date itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const fs::path out = scratch / (std::string("long.") + c.format), expected = scratch / (std::string("short.") + c.format);
        const LimitedRun run =
            runTarnLimited({c.format, "--date", "2024-05-06", longOne.path(), "-o", out.string()}, raw + c.limit, scratch);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status << ": " << run.err;
        ASSERT_EQ(run.status, 0) << run.err << "in " << (raw + c.limit) / kMiB << " MiB";
        ASSERT_EQ(runTarnLimited({c.format, "--date", "2024-05-06", shortOne.path(), "-o", expected.string()}, 4096 * kMiB,
                                 scratch).status,
                  0);
        const auto textOf = [&](const fs::path& file) {
            if (!c.part) return readWholeFile(file);
            const std::vector<PackageMember> members = packageMembers(readWholeFile(file));
            const PackageMember* member = findMember(members, c.part);
            return member ? member->bytes : std::string();
        };
        const std::string got = textOf(out), want = textOf(expected);
        // The short paragraph's one field: what goes before it and after it is the same.
        const std::string_view field = c.field;
        const size_t start = want.find(field);
        ASSERT_NE(start, std::string::npos);
        const std::string_view after = std::string_view(want).substr(start + field.size());
        if (c.leader) {
            EXPECT_NE(want.substr(0, start).find(c.leader), std::string::npos);
        }
        ASSERT_GE(got.size(), want.size());
        EXPECT_EQ(got.substr(0, start), want.substr(0, start));
        EXPECT_EQ(std::string_view(got).substr(got.size() - after.size()), after);
        size_t count = 0;
        for (size_t at = got.find(field); at != std::string::npos; at = got.find(field, at + 1)) ++count;
        EXPECT_EQ(count, fields);
    }
}

#else

TEST(MemoryLimitTest, NeedsALimitedAddressSpace) {
    GTEST_SKIP() << "address-space limits need a POSIX system and a build without sanitizers";
}

#endif

}  // namespace
}  // namespace tarn::testing
