// SPDX-License-Identifier: MIT
#include "convert/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if !defined(TARN_NO_ZIP_LIBRARY)
#include <minizip/zip.h>
#endif

namespace tarn::convert {

using host::Failure;
using host::FailureReason;
using host::otherFailure;

#if defined(TARN_NO_ZIP_LIBRARY)

struct ZipArchive::Buffer {};

bool ZipArchive::available() { return false; }
ZipArchive::ZipArchive() : failure_(otherFailure("this build has no zip library: it writes no DOCX or ODT")) {}
ZipArchive::~ZipArchive() = default;
bool ZipArchive::fail(const std::string&, int) { return false; }
bool ZipArchive::add(std::string_view, std::string_view, Storage) { return false; }
bool ZipArchive::finish(std::string*) { return false; }

#else

// The archive's bytes and minizip's position in them.
struct ZipArchive::Buffer {
    std::string bytes;
    size_t position = 0;
    bool failed = false;
};

namespace {

using Buffer = ZipArchive::Buffer;

// minizip's file functions over the buffer: the "file" it opens is the buffer itself.
voidpf ZCALLBACK openBuffer(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK readBuffer(voidpf, voidpf stream, void* out, uLong size) {
    Buffer& buffer = *static_cast<Buffer*>(stream);
    const size_t count = std::min<size_t>(size, buffer.bytes.size() - std::min(buffer.position, buffer.bytes.size()));
    if (count != 0) std::memcpy(out, buffer.bytes.data() + buffer.position, count);
    buffer.position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK writeBuffer(voidpf, voidpf stream, const void* in, uLong size) {
    Buffer& buffer = *static_cast<Buffer*>(stream);
    try {
        if (buffer.position > buffer.bytes.size()) buffer.bytes.resize(buffer.position);
        const size_t overwritten = std::min<size_t>(size, buffer.bytes.size() - buffer.position);
        buffer.bytes.replace(buffer.position, overwritten, static_cast<const char*>(in), size);
    } catch (const std::bad_alloc&) {
        buffer.failed = true;
        return 0;
    }
    buffer.position += size;
    return size;
}

ZPOS64_T ZCALLBACK tellBuffer(voidpf, voidpf stream) { return static_cast<Buffer*>(stream)->position; }

long ZCALLBACK seekBuffer(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    Buffer& buffer = *static_cast<Buffer*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = buffer.position; break;
        case ZLIB_FILEFUNC_SEEK_END: base = buffer.bytes.size(); break;
        default: return -1;
    }
    if (offset > std::numeric_limits<size_t>::max() - base) return -1;
    buffer.position = static_cast<size_t>(base + offset);
    return 0;
}

int ZCALLBACK closeBuffer(voidpf, voidpf) { return 0; }

int ZCALLBACK bufferError(voidpf, voidpf stream) { return static_cast<Buffer*>(stream)->failed ? 1 : 0; }

// Deflate's window and hash table: zlib's defaults (32 KiB, memory level 8) take a quarter of a
// megabyte for each member, cleared and given back member by member, which costs a small
// document more than its compression; the parts' markup repeats within a few kilobytes.
constexpr int kWindowBits = 13;
constexpr int kMemoryLevel = 6;

// Every member gets the same time stamp, zip's earliest (1 January 1980), so that one document
// always makes the same archive.
zip_fileinfo fixedFileInfo() {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    return info;
}

}  // namespace

bool ZipArchive::available() { return true; }

ZipArchive::ZipArchive() : buffer_(std::make_unique<Buffer>()) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openBuffer;
    functions.zread_file = readBuffer;
    functions.zwrite_file = writeBuffer;
    functions.ztell64_file = tellBuffer;
    functions.zseek64_file = seekBuffer;
    functions.zclose_file = closeBuffer;
    functions.zerror_file = bufferError;
    functions.opaque = buffer_.get();
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip_) failure_ = otherFailure("the zip library cannot start an archive");
}

ZipArchive::~ZipArchive() {
    if (zip_) zipClose(zip_, nullptr);
}

bool ZipArchive::fail(const std::string& what, int code) {
    failure_ = buffer_->failed ? Failure{FailureReason::kOutOfMemory}
                               : otherFailure(what + " (zip error " + std::to_string(code) + ")");
    if (zip_) zipClose(zip_, nullptr);
    zip_ = nullptr;
    return false;
}

bool ZipArchive::add(std::string_view name, std::string_view bytes, Storage storage) {
    if (!zip_) return false;
    const std::string memberName(name);
    const zip_fileinfo info = fixedFileInfo();
    const bool stored = storage == Storage::kStored;
    // No zip64 extensions: the parts are far below 4 GiB, and an extra field before the
    // mimetype member's contents would break the ODF package's signature.
    int code = zipOpenNewFileInZip3_64(zip_, memberName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                       -kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0);
    if (code != ZIP_OK) return fail("cannot add " + memberName + " to the archive", code);
    // zipWriteInFileInZip takes at most an unsigned int at a time.
    for (size_t at = 0; at < bytes.size();) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(bytes.size() - at, 1u << 30));
        code = zipWriteInFileInZip(zip_, bytes.data() + at, piece);
        if (code != ZIP_OK) return fail("cannot write " + memberName + " into the archive", code);
        at += piece;
    }
    code = zipCloseFileInZip(zip_);
    if (code != ZIP_OK) return fail("cannot end " + memberName + " in the archive", code);
    return true;
}

bool ZipArchive::finish(std::string* bytes) {
    if (!zip_) return false;
    const int code = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (code != ZIP_OK || buffer_->failed) return fail("cannot end the archive", code);
    *bytes = std::move(buffer_->bytes);
    return true;
}

#endif

}  // namespace tarn::convert
