// SPDX-License-Identifier: MIT
// What the host says about a file before any library reads it: the first look a batch takes at
// every document, made with one open and one question on the descriptor. Each kind of path gets
// its own reason, and a FIFO is refused at once instead of being waited on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/document_probe.h"
#include "host/failure_reasons.h"
#include "testkit/temporary_file.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

TEST(FileProblem, EachKindOfPathHasItsReason) {
    TemporaryFile empty(".wps");
    const uint8_t oneByte[] = {0xD0};
    TemporaryFile file(oneByte, ".wps");
    const std::string directory = std::filesystem::temp_directory_path().string();
    struct Case {
        const char* what;
        std::string path;
        std::string problem;
    };
    const Case cases[] = {
        {"a file with bytes", file.path(), ""},
        {"an empty file", empty.path(), host::failureText(host::FailureReason::kEmpty)},
        {"nothing there", file.path() + ".missing", host::failureText(host::FailureReason::kNoSuchFile)},
        {"a file taken for a folder", file.path() + "/a.wps", host::failureText(host::FailureReason::kNoSuchFile)},
        {"a directory", directory, host::failureText(host::FailureReason::kNotRegularFile)},
    };
    for (const Case& c : cases) EXPECT_EQ(host::failureText(host::fileFailure(c.path)), c.problem) << c.what;
}

#if !defined(_WIN32)
TEST(FileProblem, AFifoIsRefusedWithoutWaitingForAWriter) {
    TemporaryFifo fifo;
    std::string problem;
    EXPECT_TRUE(returnsWithoutAWriter(fifo, [&] { problem = host::failureText(host::fileFailure(fifo.path())); }));
    EXPECT_EQ(problem, host::failureText(host::FailureReason::kNotRegularFile));
}

TEST(FileProblem, ALinkToNothingIsNothingThere) {
    TemporaryFile place(".wps");
    const std::string link = place.path() + ".link";
    std::filesystem::create_symlink(place.path() + ".missing", link);
    EXPECT_EQ(host::failureText(host::fileFailure(link)), host::failureText(host::FailureReason::kNoSuchFile));
    std::filesystem::remove(link);
}
#endif

}  // namespace
}  // namespace tarn::testing
