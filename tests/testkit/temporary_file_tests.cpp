// SPDX-License-Identifier: MIT
// The temporary files tests write their documents to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

// Checks that a temporary file holds its three bytes under a path of its own with the given
// extension, that a move hands the path over and empties the source, and that the file is gone
// once the block ends.
TEST(TemporaryFileTest, HoldsItsBytesAndIsGoneAfterScope) {
    std::string path;
    {
        const std::vector<uint8_t> bytes = {1, 2, 3};
        TemporaryFile file(bytes, ".bin");
        TemporaryFile other;
        path = file.path();
        EXPECT_NE(path, other.path());
        EXPECT_EQ(std::filesystem::file_size(path), 3u);
        EXPECT_TRUE(path.ends_with(".bin"));
        TemporaryFile moved(std::move(file));
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(file.path().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tarn::testing
