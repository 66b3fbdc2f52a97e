// SPDX-License-Identifier: MIT
// A zip archive written to a stream as it is made, with zlib's minizip, for the office formats,
// which are zip packages of XML parts. The archive never waits whole in memory: bytes go out in
// pieces of a fixed size as minizip writes them.
//
// minizip goes back to each member's local header to fill in its checksum and sizes once the
// member is written, which a pipe cannot do. So a member added whole (every small part, and a
// picture, which the object byte budget bounds) is held from its local header until it is
// complete and its header filled in, then handed on. A member streamed piece by piece (the main
// text's part, whose size is known only at its end) goes out as it comes, and its header is
// completed at its end: in a stream that can seek (a regular file, a string) by going back and
// writing the header again, as minizip itself does and every reader takes; in one that cannot
// (a pipe) by flag bit 3 in the header and a data descriptor after the data with the checksum and
// sizes. minizip's own filling in of that header lands in a copy the archive keeps.
//
// zip64 appears only where a size or an offset passes 4 GiB: many readers refuse any archive with
// a zip64 field (pandoc's among them). A streamed member's header keeps 20 bytes of padding for
// the zip64 field it needs if it turns out to pass 4 GiB; the central directory has zip64 fields
// and records only where a size or an offset needs them. A member added whole has no extra field,
// since one before the contents of the ODF package's first member, mimetype, would break the
// package's signature.
#ifndef TARN_CONVERT_ZIP_ARCHIVE_H
#define TARN_CONVERT_ZIP_ARCHIVE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "host/failure_reasons.h"

namespace tarn::convert {

using host::Failure;

class ZipArchive {
public:
    enum class Storage { kDeflated, kStored };

    // The deflate level of every deflated member: zlib's fastest. The parts' markup repeats
    // closely, so level 1 keeps most of level 6's gain (bench/ measures both) at a fraction of
    // its time, which is most of what a DOCX or ODT costs.
    static constexpr int kDeflateLevel = 1;

    // False in a build made without the zip library: every archive then fails at once, its
    // failure saying so.
    static bool available();

    // The archive goes to out as it is written; out holds part of it at most when a step fails,
    // which the caller throws away.
    explicit ZipArchive(std::ostream& out);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Adds a member whole, in the order given. A stored one is kept as it is, without
    // compression and without extra fields (what an ODF package's first member, mimetype, must
    // be). False, and the reason in failure(), when minizip refuses or the stream fails; nothing
    // can be added after a failure.
    bool add(std::string_view name, std::string_view bytes, Storage storage = Storage::kDeflated);

    // A member streamed: open it, write its bytes in pieces of any size, close it. No other
    // member can be added while one is open. False as add.
    bool open(std::string_view name, Storage storage = Storage::kDeflated);
    bool write(std::string_view bytes);
    bool close();

    // Writes the central directory and flushes the stream. False as add.
    bool finish();
    const Failure& failure() const { return failure_; }

    struct Output;

private:
    bool begin(std::string_view name, Storage storage, bool streamed);
    bool writeBytes(std::string_view bytes);
    bool end(bool streamed);
    bool fail(const std::string& what, int code);

    std::unique_ptr<Output> output_;
    void* zip_ = nullptr;
    std::string member_;  // the name of the member open, for the failures
    uint64_t streamedBytes_ = 0;  // the member's bytes so far
    uint64_t dataAt_ = 0;         // where its data starts in the archive
    Failure failure_;
};

}  // namespace tarn::convert

#endif
