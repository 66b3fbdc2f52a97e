// SPDX-License-Identifier: MIT
#include "convert/zip_archive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#if !defined(TARN_NO_ZIP_LIBRARY)
#include <minizip/zip.h>
#endif

namespace tarn::convert {

using host::Failure;
using host::FailureReason;
using host::otherFailure;

#if defined(TARN_NO_ZIP_LIBRARY)

struct ZipArchive::Output {};

bool ZipArchive::available() { return false; }
ZipArchive::ZipArchive(std::ostream&)
    : failure_(otherFailure("this build has no zip library: it writes no DOCX or ODT")) {}
ZipArchive::~ZipArchive() = default;
bool ZipArchive::fail(const std::string&, int) { return false; }
bool ZipArchive::add(std::string_view, std::string_view, Storage) { return false; }
bool ZipArchive::open(std::string_view, Storage) { return false; }
bool ZipArchive::write(std::string_view) { return false; }
bool ZipArchive::close() { return false; }
bool ZipArchive::finish() { return false; }

#else

// Where minizip's bytes go: handed to the stream in pieces of kHandOnBytes, except those of a
// member added whole, held from its local header until the member ends and minizip has filled
// the header in. Of a streamed member, the local header is kept apart once it has gone out:
// minizip's filling in lands in that copy only, which the archive reads the checksum from and
// rewrites the header by (seekable) or writes the data descriptor after (not).
struct ZipArchive::Output {
    static constexpr size_t kHandOnBytes = size_t{1} << 16;

    explicit Output(std::ostream& stream) : stream(stream) {}

    uint64_t end() const { return sent + held.size(); }

    // minizip's write at position.
    bool put(const char* bytes, size_t size) {
        try {
            const bool inHeader = keepingHeader && position >= headerAt && position - headerAt + size <= header.size();
            if (inHeader) {
                header.replace(static_cast<size_t>(position - headerAt), size, bytes, size);
            } else if (position >= sent) {
                const size_t at = static_cast<size_t>(position - sent);
                if (at > held.size()) return false;
                const size_t overwritten = std::min(size, held.size() - at);
                held.replace(at, overwritten, bytes, size);
            } else {
                return false;  // into bytes gone out that are no local header kept
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;
        }
        position += size;
        if (!holding && held.size() >= kHandOnBytes) handOn();
        return true;
    }

    void handOn() {
        if (!discarding && !held.empty()) stream.write(held.data(), static_cast<std::streamsize>(held.size()));
        sent += held.size();
        held.clear();
    }

    // The bytes at the archive's offset at, in place of what is there: in what is held, or in
    // what went out already by seeking back in the stream and forth again. False when the stream
    // refuses.
    bool overwrite(uint64_t at, std::string_view bytes) {
        if (at >= sent) {
            held.replace(static_cast<size_t>(at - sent), bytes.size(), bytes);
            return true;
        }
        if (discarding) return true;
        std::streambuf& buffer = *stream.rdbuf();
        const auto there = std::streampos(static_cast<std::streamoff>(start + at));
        const auto back = std::streampos(static_cast<std::streamoff>(start + sent));
        return buffer.pubseekpos(there, std::ios_base::out) == there &&
               buffer.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) ==
                   static_cast<std::streamsize>(bytes.size()) &&
               buffer.pubseekpos(back, std::ios_base::out) == back;
    }

    std::ostream& stream;
    // Whether the stream can seek (a regular file, a string; not a pipe), and where in it the
    // archive starts.
    bool seekable = false;
    uint64_t start = 0;
    std::string held;       // the bytes from sent on
    uint64_t sent = 0;      // the bytes handed to the stream
    uint64_t position = 0;  // where minizip writes next
    bool holding = false;   // nothing goes out: a member added whole is being written
    // The streamed member's local header, from its offset in the archive, as minizip fills it in.
    bool keepingHeader = false;
    uint64_t headerAt = 0;
    std::string header;
    bool outOfMemory = false;
    // After a failure, minizip's last writes (its central directory) go nowhere.
    bool discarding = false;
};

namespace {

using Output = ZipArchive::Output;

// minizip's file functions over the output: the "file" it opens is the output itself. It never
// reads what it writes.
voidpf ZCALLBACK openOutput(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK readOutput(voidpf, voidpf, void*, uLong) { return 0; }

uLong ZCALLBACK writeOutput(voidpf, voidpf stream, const void* in, uLong size) {
    return static_cast<Output*>(stream)->put(static_cast<const char*>(in), size) ? size : 0;
}

ZPOS64_T ZCALLBACK tellOutput(voidpf, voidpf stream) { return static_cast<Output*>(stream)->position; }

long ZCALLBACK seekOutput(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    Output& output = *static_cast<Output*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = output.position; break;
        case ZLIB_FILEFUNC_SEEK_END: base = output.end(); break;
        default: return -1;
    }
    if (offset > output.end() - std::min(base, output.end())) return -1;
    output.position = base + offset;
    return 0;
}

int ZCALLBACK closeOutput(voidpf, voidpf stream) {
    Output& output = *static_cast<Output*>(stream);
    output.handOn();
    if (!output.discarding) output.stream.flush();
    return 0;
}

int ZCALLBACK outputError(voidpf, voidpf stream) { return static_cast<Output*>(stream)->outOfMemory ? 1 : 0; }

// Deflate's window and hash table for a member added whole: zlib's defaults (32 KiB, memory
// level 8) take a quarter of a megabyte for each member, cleared and given back member by
// member, which costs a small document more than its compression; the parts' markup repeats
// within a few kilobytes. A streamed member, the main text, is worth zlib's defaults.
constexpr int kWholeWindowBits = 13;
constexpr int kWholeMemoryLevel = 6;
constexpr int kStreamedWindowBits = MAX_WBITS;
constexpr int kStreamedMemoryLevel = 8;
// General purpose flag bit 3: the checksum and sizes follow the data, in a data descriptor.
constexpr uLong kDataDescriptorFlag = 8;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
// The local header's fields: signature (4), version needed (2), flags (2), method (2), time and
// date (4), checksum, compressed and full size (4 each), the lengths of name and extra field (2
// each); then the name and the extra field.
constexpr size_t kHeaderVersionAt = 4;
constexpr size_t kHeaderChecksumAt = 14;
constexpr size_t kHeaderSizesAt = 18;
// The versions needed to extract: deflate's, and zip64's.
constexpr uint64_t kVersionDeflate = 20;
constexpr uint64_t kVersionZip64 = 45;
// A size at 0xFFFFFFFF or more is zip64's, the 32-bit field then saying 0xFFFFFFFF.
constexpr uint64_t kLargestSize32 = 0xFFFFFFFE;
// The extra field a streamed member's local header ends with, 20 bytes: the zip64 extra field
// (ID 1, 16 bytes of data: the full and the compressed size, 8 bytes each) when the member passes
// 4 GiB, and otherwise a field of the same length under an ID no one has registered, 0x6154 ("Ta"
// for tarn), which every reader skips as it skips any field it does not know. The room is kept
// because the member's size is known only at its end, after its header: minizip, asked for zip64,
// writes the zip64 field there at once, which many readers refuse in an archive that needs none
// (pandoc's zip library will not open one at all), so the header says zip64 only when the
// member turns out to need it, in a seekable stream, where the header is written again.
constexpr uint64_t kZip64ExtraId = 0x0001;
constexpr uint64_t kPaddingExtraId = 0x6154;
constexpr size_t kExtraBytes = 20;
zip_fileinfo fixedFileInfo() {
    // Every member gets the same time stamp, zip's earliest (1 January 1980), so that one
    // document always makes the same archive.
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    return info;
}

// Byte i of value, lowest first; a field wider than the value (the padding's 16 bytes) is zero
// past its eighth byte, where a shift would be undefined.
char littleEndianByte(uint64_t value, int i) { return i < 8 ? static_cast<char>((value >> (8 * i)) & 0xFF) : 0; }

void putLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += littleEndianByte(value, i);
}

void setLittleEndian(std::string& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = littleEndianByte(value, i);
}

// A streamed member's local header as its data begins: deflate's version, no checksum or sizes
// (the data descriptor gives them, or the header written again), and the padding field in place
// of minizip's zip64 field.
void headerAsItBegins(std::string& header) {
    setLittleEndian(header, kHeaderVersionAt, kVersionDeflate, 2);
    setLittleEndian(header, kHeaderChecksumAt, 0, 4);
    setLittleEndian(header, kHeaderSizesAt, 0, 8);
    const size_t extraAt = header.size() - kExtraBytes;
    setLittleEndian(header, extraAt, kPaddingExtraId, 2);
    setLittleEndian(header, extraAt + 4, 0, 16);
}

// The header as it ends, in a stream that can seek: the checksum and the sizes, in its own fields
// or (past 4 GiB) in the zip64 field the padding becomes.
void headerAsItEnds(std::string& header, uint32_t checksum, uint64_t compressed, uint64_t full) {
    const bool zip64 = compressed > kLargestSize32 || full > kLargestSize32;
    const size_t extraAt = header.size() - kExtraBytes;
    setLittleEndian(header, kHeaderVersionAt, zip64 ? kVersionZip64 : kVersionDeflate, 2);
    setLittleEndian(header, kHeaderChecksumAt, checksum, 4);
    setLittleEndian(header, kHeaderSizesAt, zip64 ? 0xFFFFFFFF : compressed, 4);
    setLittleEndian(header, kHeaderSizesAt + 4, zip64 ? 0xFFFFFFFF : full, 4);
    setLittleEndian(header, extraAt, zip64 ? kZip64ExtraId : kPaddingExtraId, 2);
    setLittleEndian(header, extraAt + 4, zip64 ? full : 0, 8);
    setLittleEndian(header, extraAt + 12, zip64 ? compressed : 0, 8);
}

// The data descriptor after a streamed member, in a stream that cannot seek: 32-bit sizes when
// they fit, which every reader takes. Past 4 GiB the sizes take 8 bytes each, as zip64 has them,
// and the central directory's zip64 field says the member is zip64's; a reader that goes by the
// local header alone (where there is no zip64 field, its padding having gone out before the size
// was known) may misread that descriptor. That is the one case some readers may not handle, and
// it only arises for a member past 4 GiB written to a pipe.
std::string dataDescriptor(uint32_t checksum, uint64_t compressed, uint64_t full) {
    const int sizeBytes = compressed > kLargestSize32 || full > kLargestSize32 ? 8 : 4;
    std::string descriptor;
    putLittleEndian(descriptor, kDataDescriptorSignature, 4);
    putLittleEndian(descriptor, checksum, 4);
    putLittleEndian(descriptor, compressed, sizeBytes);
    putLittleEndian(descriptor, full, sizeBytes);
    return descriptor;
}

uint32_t readLittleEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

bool ZipArchive::available() { return true; }

ZipArchive::ZipArchive(std::ostream& out) : output_(std::make_unique<Output>(out)) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openOutput;
    functions.zread_file = readOutput;
    functions.zwrite_file = writeOutput;
    functions.ztell64_file = tellOutput;
    functions.zseek64_file = seekOutput;
    functions.zclose_file = closeOutput;
    functions.zerror_file = outputError;
    functions.opaque = output_.get();
    // Whether the stream seeks: it says where it is, and goes there.
    if (std::streambuf* buffer = out.rdbuf()) {
        const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
        if (here != std::streampos(-1) && buffer->pubseekpos(here, std::ios_base::out) == here) {
            output_->seekable = true;
            output_->start = static_cast<uint64_t>(std::streamoff(here));
        }
    }
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip_) failure_ = otherFailure("the zip library cannot start an archive");
}

ZipArchive::~ZipArchive() {
    if (!zip_) return;
    // An archive never finished is a failure: what minizip still writes goes nowhere.
    output_->discarding = true;
    zipClose(zip_, nullptr);
}

bool ZipArchive::fail(const std::string& what, int code) {
    failure_ = output_->outOfMemory ? Failure{FailureReason::kOutOfMemory}
                                    : otherFailure(what + " (zip error " + std::to_string(code) + ")");
    if (zip_) {
        output_->discarding = true;
        zipClose(zip_, nullptr);
    }
    zip_ = nullptr;
    return false;
}

bool ZipArchive::begin(std::string_view name, Storage storage, bool streamed) {
    if (!zip_) return false;
    if (!member_.empty()) return fail("cannot add " + std::string(name) + " while " + member_ + " is open", ZIP_PARAMERROR);
    member_ = name;
    const zip_fileinfo info = fixedFileInfo();
    const bool stored = storage == Storage::kStored;
    const uint64_t headerAt = output_->position;
    // The local header is held while minizip writes it, whatever the member. A streamed member
    // is opened as zip64's, so that minizip leaves room for the zip64 field (see kExtraBytes) and
    // counts its sizes in 64 bits; its header is then made deflate's again.
    output_->holding = true;
    const bool descriptor = streamed && !output_->seekable;
    const int code = zipOpenNewFileInZip4_64(
        zip_, member_.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
        stored ? 0 : kDeflateLevel, 0, -(streamed ? kStreamedWindowBits : kWholeWindowBits),
        streamed ? kStreamedMemoryLevel : kWholeMemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
        descriptor ? kDataDescriptorFlag : 0, streamed ? 1 : 0);
    if (code != ZIP_OK) return fail("cannot add " + member_ + " to the archive", code);
    if (streamed) {
        Output& output = *output_;
        output.headerAt = headerAt;
        output.header.assign(output.held, static_cast<size_t>(headerAt - output.sent));
        if (output.header.size() < kHeaderSizesAt + kExtraBytes)
            return fail("cannot add " + member_ + " to the archive", ZIP_INTERNALERROR);
        headerAsItBegins(output.header);
        output.held.replace(static_cast<size_t>(headerAt - output.sent), output.header.size(), output.header);
        output.keepingHeader = true;
        output.holding = false;
    }
    streamedBytes_ = 0;
    dataAt_ = output_->position;
    return true;
}

bool ZipArchive::writeBytes(std::string_view bytes) {
    if (!zip_ || member_.empty()) return false;
    // zipWriteInFileInZip takes at most an unsigned int at a time.
    for (size_t at = 0; at < bytes.size();) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(bytes.size() - at, 1u << 30));
        const int code = zipWriteInFileInZip(zip_, bytes.data() + at, piece);
        if (code != ZIP_OK) return fail("cannot write " + member_ + " into the archive", code);
        at += piece;
    }
    streamedBytes_ += bytes.size();
    return true;
}

bool ZipArchive::end(bool streamed) {
    if (!zip_ || member_.empty()) return false;
    const int code = zipCloseFileInZip(zip_);
    if (code != ZIP_OK) return fail("cannot end " + member_ + " in the archive", code);
    if (streamed) {
        // The checksum as minizip filled it in; the sizes as they went out.
        Output& output = *output_;
        output.keepingHeader = false;
        const uint32_t checksum = readLittleEndian32(output.header, kHeaderChecksumAt);
        const uint64_t compressed = output.position - dataAt_;
        bool written = false;
        if (output.seekable) {
            headerAsItEnds(output.header, checksum, compressed, streamedBytes_);
            written = output.overwrite(output.headerAt, output.header);
        } else {
            const std::string descriptor = dataDescriptor(checksum, compressed, streamedBytes_);
            written = output.put(descriptor.data(), descriptor.size());
        }
        output.header.clear();
        if (!written) return fail("cannot end " + member_ + " in the archive", ZIP_ERRNO);
    }
    output_->holding = false;
    if (output_->held.size() >= Output::kHandOnBytes) output_->handOn();
    member_.clear();
    return true;
}

bool ZipArchive::add(std::string_view name, std::string_view bytes, Storage storage) {
    return begin(name, storage, false) && writeBytes(bytes) && end(false);
}

bool ZipArchive::open(std::string_view name, Storage storage) { return begin(name, storage, true); }

bool ZipArchive::write(std::string_view bytes) { return writeBytes(bytes); }

bool ZipArchive::close() { return end(true); }

bool ZipArchive::finish() {
    if (!zip_) return false;
    if (!member_.empty()) return fail("cannot end the archive while " + member_ + " is open", ZIP_PARAMERROR);
    const int code = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (code != ZIP_OK || output_->outOfMemory) return fail("cannot end the archive", code);
    return true;
}

#endif

}  // namespace tarn::convert
