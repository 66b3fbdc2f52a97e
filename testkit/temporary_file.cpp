// SPDX-License-Identifier: MIT
#include "testkit/temporary_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tarn::testing {

namespace {

// Names come from a random tag and a per-process counter; the file is created with exclusive
// mode ("x"), so a name that another process took meanwhile is simply tried again.
constexpr int kCreateAttempts = 64;

// Only proposes a path; nothing is reserved until the constructor opens it exclusively. The atomic
// counter gives concurrent threads of one process different serials.
std::string candidateName(std::string_view suffix) {
    static std::atomic<uint64_t> counter{0};
    // Multiplying the first 32-bit draw by 2^32 + 1 copies it into both halves, and the second
    // draw is then mixed into the low half: draws 1 and 2 give 0x0000000100000003.
    static const uint64_t processTag = std::random_device{}() * 0x100000001ull ^ std::random_device{}();
    const uint64_t serial = counter.fetch_add(1);
    // The longest name is 5 + 16 + 1 + 20 = 42 characters and a terminator. The suffix is joined
    // outside the buffer, so its length is not limited by it.
    char name[64];
    std::snprintf(name, sizeof name, "tarn-%016llx-%llu", static_cast<unsigned long long>(processTag),
                  static_cast<unsigned long long>(serial));
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::string(suffix))).string();
}

void writeAll(const std::string& path, const char* mode, std::span<const uint8_t> contents) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    const size_t written = contents.empty() ? 0 : std::fwrite(contents.data(), 1, contents.size(), file);
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write. Closing before the check also releases the handle after a short write.
    const bool closed = std::fclose(file) == 0;
    if (written != contents.size() || !closed) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TemporaryFile::TemporaryFile(std::string_view suffix) : TemporaryFile(std::span<const uint8_t>{}, suffix) {}

TemporaryFile::TemporaryFile(std::span<const uint8_t> contents, std::string_view suffix) {
    for (int attempt = 0; attempt < kCreateAttempts && path_.empty(); ++attempt) {
        std::string candidate = candidateName(suffix);
        std::FILE* file = std::fopen(candidate.c_str(), "wbx");
        if (!file) continue;
        std::fclose(file);
        path_ = std::move(candidate);
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary file");
    // A constructor that throws gets no destructor call, so the file just created has to be
    // removed here.
    try {
        write(contents);
    } catch (...) {
        remove();
        throw;
    }
}

TemporaryFile::~TemporaryFile() { remove(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from string has an unspecified value; clearing it keeps the other object's
    // destructor from deleting the file now owned here.
    other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        // The old file goes first, since its path is about to be overwritten. Without the
        // self-assignment test this would delete the very file being kept.
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void TemporaryFile::write(std::span<const uint8_t> contents) const { writeAll(path_, "wb", contents); }

void TemporaryFile::remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which this noexcept method and the
    // destructor rely on.
    std::filesystem::remove(path_, ignored);
    path_.clear();
}

}  // namespace tarn::testing
