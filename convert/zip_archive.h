// SPDX-License-Identifier: MIT
// A zip archive made in memory with zlib's minizip, for the office formats, which are zip
// packages of XML parts. The archive is kept in memory and handed over whole: minizip goes back
// to each member's local header to fill in its size and checksum once the member is written,
// which a pipe or a terminal cannot do, and the parts of a converted document are small.
#ifndef TARN_CONVERT_ZIP_ARCHIVE_H
#define TARN_CONVERT_ZIP_ARCHIVE_H

#include <memory>
#include <string>
#include <string_view>

#include "host/failure_reasons.h"

namespace tarn::convert {

using host::Failure;

class ZipArchive {
public:
    enum class Storage { kDeflated, kStored };

    // False in a build made without the zip library: every archive then fails at once, its
    // failure saying so.
    static bool available();

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Adds a member, in the order given. A stored one is kept as it is, without compression and
    // without extra fields (what an ODF package's first member, mimetype, must be). False, and
    // the reason in failure(), when minizip refuses; nothing can be added after a failure.
    bool add(std::string_view name, std::string_view bytes, Storage storage = Storage::kDeflated);
    // Writes the central directory and gives the archive's bytes. False as add.
    bool finish(std::string* bytes);
    const Failure& failure() const { return failure_; }

    struct Buffer;

private:
    bool fail(const std::string& what, int code);

    std::unique_ptr<Buffer> buffer_;
    void* zip_ = nullptr;
    Failure failure_;
};

}  // namespace tarn::convert

#endif
