// SPDX-License-Identifier: MIT
// What the storage library's tests share: the library's table, documents opened on a counting
// allocator, the reader's way of reading a stream, hashing, and the fixture folder.
#ifndef TARN_TESTS_STORAGE_STORAGE_TEST_SUPPORT_H
#define TARN_TESTS_STORAGE_STORAGE_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "tarnwks/storage_io.h"
#include "tarnwks/brindlio_api.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {

// The table as entry 26 fills it.
const StorageIo& storageIo();

// Bytes that differ at every position and from seed to seed, so that a sector read from the
// wrong place never passes for the right one.
std::vector<uint8_t> patternedBytes(size_t count, uint32_t seed);

// Reads the selected stream of a handle from its start to its end the way the reader's fill
// loop does, seeking before every 2,048-byte read. False (and a test failure) when a seek or a
// read fails or the seeks land elsewhere.
bool readStreamLikeTheReader(StorageHandle handle, uint32_t size, std::vector<uint8_t>* bytes);

std::string sha256Hex(const std::vector<uint8_t>& bytes);

// ../shared/fixtures, or empty when the folder is absent.
std::filesystem::path fixturesDirectory();

// Whether a missing fixtures folder fails a test instead of skipping it: TARN_REQUIRE_FIXTURES=1,
// or CI set to anything but empty, "false" or "0" (tests/support/fixtures_required.sh says the
// same for the scripts).
bool fixturesRequired();

// A stream line of a fixture's .streams manifest.
struct ManifestStream {
    uint64_t size = 0;
    std::string sha256;
    std::string path;  // escaped as in the manifest
};
std::vector<ManifestStream> readManifest(const std::filesystem::path& manifest);
// The manifest's escapes (\xNN, \\) turned back into the UTF-8 name that the library takes.
std::string unescapeManifestPath(const std::string& path);

// Every fixture file that has a manifest beside it, in both fixture folders, sorted.
std::vector<std::filesystem::path> fixturesWithManifests();

#if !defined(_WIN32)
// A FIFO under a fresh temporary name, gone with the object.
class TemporaryFifo {
public:
    TemporaryFifo();
    const std::string& path() const { return name_.path(); }

private:
    TemporaryFile name_;
};

// Runs `call` on a thread of its own and tells whether it returned by itself. A call still
// running after a few seconds is taken to wait for a writer on the FIFO: its writing end is
// opened, which lets the call go on, and the answer is false. A test that would hang fails.
bool returnsWithoutAWriter(const TemporaryFifo& fifo, const std::function<void()>& call);
#endif

}  // namespace tarn::testing

// Skips the test when the shared fixtures are not beside the project; fails it where they are
// required. The skip message starts with "shared fixtures not found", which tools/run-tests
// counts.
#define TARN_SKIP_WITHOUT_FIXTURES()                                                                 \
    do {                                                                                             \
        if (::tarn::testing::fixturesDirectory().empty()) {                                          \
            if (::tarn::testing::fixturesRequired())                                                 \
                GTEST_FAIL() << "shared fixtures not found at " TARN_SHARED_FIXTURES_DIR             \
                             << ", and they are required here (CI or TARN_REQUIRE_FIXTURES=1)";      \
            GTEST_SKIP() << "shared fixtures not found at " TARN_SHARED_FIXTURES_DIR                 \
                         << " (cmake -DTARN_SHARED_FIXTURES_DIR=... names another folder)";          \
        }                                                                                            \
    } while (0)

// The same for one fixture file (or folder) at `path`.
#define TARN_SKIP_WITHOUT_FIXTURE(path)                                                              \
    do {                                                                                             \
        if (!::std::filesystem::exists(path)) {                                                      \
            if (::tarn::testing::fixturesRequired())                                                 \
                GTEST_FAIL() << "fixture not present: " << (path)                                    \
                             << ", and the fixtures are required here (CI or TARN_REQUIRE_FIXTURES=1)"; \
            GTEST_SKIP() << "fixture not present: " << (path);                                       \
        }                                                                                            \
    } while (0)

#endif
