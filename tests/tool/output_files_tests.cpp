// SPDX-License-Identifier: MIT
// Output files written whole or not at all: from a producer that fails or throws midway, with a
// file without a name and with a named temporary one, and when a signal ends the process while
// one is being written.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tool/output_files.h"
#include "tests/support/converter_test_support.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(tool::pathToUtf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Both kinds of temporary file, the default restored after each.
template <typename Body>
void withEachKindOfTemporaryFile(Body body) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "a file without a name" : "a named temporary file");
        tool::useUnnamedTemporaryFiles(unnamed);
        body();
        tool::useUnnamedTemporaryFiles(true);
    }
}

TEST(OutputFilesTest, AStreamedFileIsWrittenWholeOrNotAtAll) {
    withEachKindOfTemporaryFile([] {
        const TemporaryDirectory scratch;
        const fs::path directory = scratch.path();
        host::Failure failure;
        // Whole: more than one buffer's worth, counted by tellp as it goes.
        const std::string big(200000, 'b');
        std::streamoff counted = -1;
        ASSERT_TRUE(tool::writeFileStreamed(
            directory, "new.txt",
            [&](std::ostream& out, host::Failure*) {
                out << big << "end";
                counted = out.tellp();
                return true;
            },
            &failure))
            << host::failureText(failure);
        EXPECT_EQ(readWholeFile(directory / "new.txt"), big + "end");
        EXPECT_EQ(counted, static_cast<std::streamoff>(big.size() + 3));

        // A producer that gives up, or throws, halfway: the file that was there stays as it was.
        writeWholeFile(directory / "old.txt", std::string_view("old"));
        EXPECT_FALSE(tool::writeFileStreamed(
            directory, "old.txt",
            [&](std::ostream& out, host::Failure* why) {
                out << big;
                *why = host::Failure{host::FailureReason::kTruncatedStream, ": MN0 holds 700 bytes"};
                return false;
            },
            &failure));
        // The producer's failure comes back as it was given, reason and all.
        EXPECT_EQ(failure.reason, host::FailureReason::kTruncatedStream);
        EXPECT_EQ(host::failureText(failure), "document stream ends early: MN0 holds 700 bytes");
        EXPECT_THROW(tool::writeFileStreamed(
                         directory, "old.txt",
                         [&](std::ostream& out, host::Failure*) -> bool {
                             out << big;
                             throw std::runtime_error("out of memory");
                         },
                         &failure),
                     std::runtime_error);
        EXPECT_EQ(readWholeFile(directory / "old.txt"), "old");
        EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"new.txt", "old.txt"})) << "nothing left behind";
    });
}

// What is at the name when the file is written: an input of the run and a compound file are kept,
// and the write fails saying so, leaving nothing else; a file or a link is replaced otherwise
// (the link not followed), and a file replaced gives the new one its mode.
TEST(OutputFilesTest, WhatIsThereIsKeptWhenTheRuleProtectsIt) {
    withEachKindOfTemporaryFile([] {
        const TemporaryDirectory scratch;
        const fs::path directory = scratch.path();
        writeWholeFile(directory / "kept.txt", std::string_view("kept"));
        writeWholeFile(directory / "replaced.txt", std::string_view("old"));
        writeWholeFile(directory / "doc.wps", std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 a document"));
#if !defined(_WIN32)
        fs::permissions(directory / "replaced.txt", fs::perms::owner_read | fs::perms::owner_write);
#endif
        fs::create_symlink(directory / "kept.txt", directory / "link.txt");
        tool::ProtectedFiles inputs;
        inputs.add(directory / "kept.txt");
        const tool::Untouchable untouchable{&inputs, std::nullopt};
        struct Case {
            const char* name;
            const char* refusal;  // empty: written
            const char* left;     // what the name holds afterwards
        };
        const Case cases[] = {
            {"new.txt", "", "new"},
            {"kept.txt", "is an input of this run", "kept"},
            {"doc.wps", "is a compound file (a document?): not replaced", nullptr},
            {"replaced.txt", "", "new"},
            {"link.txt", "", "new"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string before = fs::exists(directory / c.name) ? readWholeFile(directory / c.name) : "";
            host::Failure failure;
            const bool written = tool::writeFileStreamed(
                directory, c.name,
                [](std::ostream& out, host::Failure*) {
                    out << "new";
                    return true;
                },
                &failure, &untouchable);
            EXPECT_EQ(written, std::string(c.refusal).empty()) << host::failureText(failure);
            if (!written) {
                EXPECT_EQ(host::failureText(failure), "its output " + tool::pathToUtf8(directory / c.name) + " " + c.refusal);
            }
            EXPECT_EQ(readWholeFile(directory / c.name), c.left ? std::string(c.left) : before);
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / "link.txt"))) << "the link is replaced, not followed";
        EXPECT_EQ(readWholeFile(directory / "kept.txt"), "kept");
#if !defined(_WIN32)
        EXPECT_EQ(fs::status(directory / "replaced.txt").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << "the mode of the file replaced";
#endif
        EXPECT_EQ(namesIn(directory),
                  (std::vector<std::string>{"doc.wps", "kept.txt", "link.txt", "new.txt", "replaced.txt"}))
            << "nothing left behind";
    });
}

TEST(OutputFilesTest, TemporaryNamesStayWithinTheNameLimit) {
    for (const size_t length : {1u, 200u, 230u, 255u}) {
        const std::string name(length, 'x');
        const std::string temporary = tool::temporaryNameFor(name);
        EXPECT_LE(temporary.size(), 255u) << length;
        EXPECT_EQ(temporary.rfind("." + name.substr(0, 20), 0), 0u) << "it says whose it is: " << temporary;
    }
    // Cut between characters, never inside one.
    std::string accented;
    while (accented.size() < 254) accented += "\xC3\xA9";
    const std::string temporary = tool::temporaryNameFor(accented);
    const size_t kept = temporary.find('.', 1) - 1;
    EXPECT_EQ(kept % 2, 0u) << temporary;
}

#if !defined(_WIN32)
// The process is ended by the signal while a file is being written, on the writing thread or on
// another: the temporary file goes, the output that was there stays, and the process ends as the
// signal ends it.
TEST(OutputFilesDeathTest, ASignalRemovesTheFilesBeingWritten) {
    struct Case {
        int signalNumber;
        bool fromAnotherThread;
        bool unnamed;
    };
    const Case cases[] = {{SIGINT, false, false}, {SIGTERM, false, false}, {SIGINT, true, false},
                          {SIGTERM, true, false}, {SIGINT, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signalNumber) + (c.fromAnotherThread ? " from another thread" : "") +
                     (c.unnamed ? ", a file without a name" : ""));
        const TemporaryDirectory scratch;
        const fs::path directory = scratch.path();
        writeWholeFile(directory / "out.txt", std::string_view("old"));
        const auto write = [&](const std::function<void()>& whileWriting) {
            host::Failure failure;
            tool::writeFileStreamed(
                directory, "out.txt",
                [&](std::ostream& out, host::Failure*) {
                    out << std::string(100000, 'p') << std::flush;
                    whileWriting();
                    return true;
                },
                &failure);
        };
        EXPECT_EXIT(
            {
                tool::useUnnamedTemporaryFiles(c.unnamed);
                const tool::PartialFilesRemovedOnInterrupt interruptible;
                if (!c.fromAnotherThread) {
                    write([&] { std::raise(c.signalNumber); });
                } else {
                    std::atomic<bool> writing{false};
                    std::thread writer([&] {
                        write([&] {
                            writing = true;
                            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                        });
                    });
                    while (!writing) std::this_thread::yield();
                    std::raise(c.signalNumber);
                    writer.join();
                }
                std::_Exit(0);
            },
            ::testing::KilledBySignal(c.signalNumber), "");
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{"out.txt"}) << "no temporary file left";
        EXPECT_EQ(readWholeFile(directory / "out.txt"), "old");
    }
}
#endif

}  // namespace
}  // namespace tarn::testing
