// SPDX-License-Identifier: MIT
// The version: the headers' macros are CMake's project version, and both shared libraries report
// it at run time, each with its name beside it in the binary for `strings` to find.
#include <gtest/gtest.h>

#include <string>

#include "tarnwks/brindlio_api.h"
#include "tarnwks/entry_points.h"

namespace tarn::testing {
namespace {

TEST(Version, HeaderMacrosAreTheProjectVersion) {
    EXPECT_STREQ(TARN_VERSION_STRING, TARN_PROJECT_VERSION);
    EXPECT_EQ(TARN_VERSION_MAJOR, TARN_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(TARN_VERSION_MINOR, TARN_PROJECT_VERSION_MINOR);
    EXPECT_EQ(TARN_VERSION_PATCH, TARN_PROJECT_VERSION_PATCH);
    EXPECT_EQ(std::string(TARN_VERSION_STRING), std::to_string(TARN_VERSION_MAJOR) + "." +
                                                    std::to_string(TARN_VERSION_MINOR) + "." +
                                                    std::to_string(TARN_VERSION_PATCH));
}

TEST(Version, BothLibrariesReportTheHeadersVersion) {
    struct Case {
        const char* library;
        const char* (*version)();
    };
    for (const Case& c : {Case{"tarnwks", [] { return tarnVersion(); }}, Case{"brindlio", [] { return brindlioVersion(); }}}) {
        SCOPED_TRACE(c.library);
        const char* first = c.version();
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first, TARN_VERSION_STRING);
        EXPECT_EQ(c.version(), first) << "one string, the same on every call";
        // The name stands right before the version in the library's data.
        EXPECT_EQ(std::string(first - std::string(c.library).size() - 1), std::string(c.library) + " " + TARN_VERSION_STRING);
    }
}

}  // namespace
}  // namespace tarn::testing
