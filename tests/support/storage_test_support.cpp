// SPDX-License-Identifier: MIT
#include "tests/support/storage_test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace tarn::testing {

// The function-local static is filled on the first call and shared afterwards. The language
// guarantees that one thread runs the filling while others wait for it.
const StorageIo& storageIo() {
    static const StorageIo table = [] {
        StorageIo filled{};
        brindlioFillStorageIo(&filled);
        return filled;
    }();
    return table;
}

std::vector<uint8_t> patternedBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    // The byte is bits 13 to 20 of the sum, so the pattern repeats only after 2^21 positions,
    // where the low eight bits would repeat every 256. With seed 0 the first three bytes are 0x00,
    // 0xBB and 0x77.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u + seed * 40503u) >> 13);
    return bytes;
}

bool readStreamLikeTheReader(StorageHandle handle, uint32_t size, std::vector<uint8_t>* bytes) {
    const uint32_t kBlock = 2048;
    bytes->assign(size, 0);
    // A size of 0 makes no call at all and succeeds with an empty vector.
    for (uint32_t at = 0; at < size; at += kBlock) {
        const uint32_t landed = storageIo().seek(handle, at, kSeekFromStart);
        if (landed != at) {
            ADD_FAILURE() << "seek to " << at << " gave " << landed;
            return false;
        }
        // What the read has to return: for a size of 5000 the blocks at 0 and 2048 are full and
        // the one at 4096 gives 904 bytes.
        const uint32_t want = std::min(kBlock, size - at);
        const uint32_t got = storageIo().read(handle, bytes->data() + at, kBlock);
        if (got != want) {
            ADD_FAILURE() << "read at " << at << " gave " << got << " bytes, not " << want << " ("
                          << brindlioStatusText(brindlioLastStatus(handle)) << ")";
            return false;
        }
    }
    return true;
}

std::string sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The failure text can never equal a real digest, which is 64 hex digits, so a comparison
    // fails instead of passing by chance.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return "digest failed";
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::filesystem::path fixturesDirectory() {
    std::error_code ec;
    const std::filesystem::path folder = TARN_SHARED_FIXTURES_DIR;
    // The error_code overload turns a missing folder into false instead of an exception.
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

// The explicit variable outranks CI: "0" wins even when CI is "true". Any other value, such as
// "on" or "TRUE", matches neither list and leaves the decision to CI.
bool fixturesRequired() {
    const auto is = [](const char* value, std::initializer_list<const char*> words) {
        for (const char* word : words)
            if (value && std::strcmp(value, word) == 0) return true;
        return false;
    };
    const char* require = std::getenv("TARN_REQUIRE_FIXTURES");
    if (is(require, {"1", "true", "yes"})) return true;
    if (is(require, {"0", "false", "no"})) return false;
    const char* ci = std::getenv("CI");
    return ci && *ci && !is(ci, {"false", "0"});
}

std::vector<ManifestStream> readManifest(const std::filesystem::path& manifest) {
    std::vector<ManifestStream> streams;
    std::ifstream in(manifest, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find('\t');
        // Without a first tab the result is npos as well, so the single check below covers both
        // missing tabs. Tabs after the second stay in the path.
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) {
            ADD_FAILURE() << manifest << ": line without three fields: " << line;
            continue;
        }
        streams.push_back({std::stoull(line.substr(0, first)), line.substr(first + 1, second - first - 1),
                           line.substr(second + 1)});
    }
    return streams;
}

std::string unescapeManifestPath(const std::string& path) {
    std::string name;
    for (size_t i = 0; i < path.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (path[i] != '\\' || i + 1 >= path.size()) {
            name += path[i];
        } else if (path[i + 1] == 'x' && i + 3 < path.size()) {
            // Two hex digits make one byte, so a non-ASCII character takes several escapes in a
            // row: \xC3\xA9 gives the two UTF-8 bytes of one letter.
            name += static_cast<char>(std::stoi(path.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            name += path[i + 1];
            ++i;
        }
    }
    return name;
}

std::vector<std::filesystem::path> fixturesWithManifests() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root = fixturesDirectory();
    if (root.empty()) return files;
    for (const char* folder : {"cfb", "works"}) {
        std::error_code ec;
        // With the error_code a missing folder gives an empty iteration, so the other folder's
        // files are still found.
        for (const auto& item : std::filesystem::directory_iterator(root / folder, ec)) {
            const std::filesystem::path& file = item.path();
            if (file.extension() != ".streams" && std::filesystem::exists(file.string() + ".streams"))
                files.push_back(file);
        }
    }
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    return files;
}

#if !defined(_WIN32)
TemporaryFifo::TemporaryFifo() : name_(".wps") {
    // mkfifo refuses a name that already exists, so any file at the path has to go first.
    std::filesystem::remove(name_.path());
    if (::mkfifo(name_.path().c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + name_.path());
}

bool returnsWithoutAWriter(const TemporaryFifo& fifo, const std::function<void()>& call) {
    // The future's destructor waits for the thread, so a blocked call must be released before this
    // function returns. A call that throws also makes the future ready and counts as returned.
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    // The call has the reading end open or is opening it; a writer that comes and goes ends
    // its wait (its reads then see the end of the file).
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // A non-blocking open for writing fails while nobody has the reading end open, hence the
        // repeated attempts.
        const int writer = ::open(fifo.path().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return false;
}
#endif

}  // namespace tarn::testing
