// SPDX-License-Identifier: MIT
// A file that exists for as long as a test needs it: created under a name no other test (or
// parallel test process) can be using, and removed when the object goes out of scope, so a
// failing assertion leaves nothing behind in the temporary directory.
#ifndef TARN_TESTS_SUPPORT_TEMPORARY_FILE_H
#define TARN_TESTS_SUPPORT_TEMPORARY_FILE_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::testing {

class TemporaryFile {
public:
    // An empty file; the suffix (".wps", ".cfb", ...) ends its name so that tools that care
    // about extensions see what they expect.
    explicit TemporaryFile(std::string_view suffix = "");
    // A file holding the given bytes.
    explicit TemporaryFile(std::span<const uint8_t> contents, std::string_view suffix = "");
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;

    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

    // Replaces the file's contents.
    void write(std::span<const uint8_t> contents) const;

private:
    void remove() noexcept;
    std::string path_;
};

}  // namespace tarn::testing

#endif
