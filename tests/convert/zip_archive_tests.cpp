// SPDX-License-Identifier: MIT
// The zip writer's streamed members past 4 GiB, written to a stream that can seek (the member's
// header written again at its end, with the zip64 field its padding becomes) and to one that
// cannot, as a pipe (a data descriptor after the member), each into a sparse file (runs of zeros
// skipped over, so the test needs neither the memory nor the disk); then read back with python's
// zipfile, which finds them through the central directory's zip64 records and checks every
// member's checksum, and with unzip -t. Small archives, which need no zip64 at all, are read by
// pandoc (tests/convert/clients/office_clients.sh, both ways).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "convert/zip_archive.h"
#include "tests/support/converter_test_support.h"

namespace tarn::testing {
namespace {

using convert::ZipArchive;

// Writes into a file, seeking over every piece that is all zeros; seeks itself when told to.
class SparseFileBuffer : public std::streambuf {
public:
    SparseFileBuffer(const std::string& path, bool seekable)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)), seekable_(seekable) {}
    ~SparseFileBuffer() override { finish(); }
    bool opened() const { return fd_ >= 0; }
    bool finish() {
        if (fd_ < 0) return ok_;
        ok_ = ok_ && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0;
        ::close(fd_);
        fd_ = -1;
        return ok_;
    }

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const bool zeros = std::all_of(bytes, bytes + count, [](char c) { return c == 0; });
        if (zeros)
            ok_ = ok_ && ::lseek(fd_, count, SEEK_CUR) >= 0;
        else
            ok_ = ok_ && ::write(fd_, bytes, static_cast<size_t>(count)) == count;
        at_ += static_cast<uint64_t>(count);
        size_ = std::max(size_, at_);
        return ok_ ? count : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override {
        if (way == std::ios_base::cur) return seekpos(pos_type(static_cast<off_type>(at_) + offset), which);
        if (way == std::ios_base::beg) return seekpos(pos_type(offset), which);
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override {
        if (!seekable_ || off_type(position) < 0 || ::lseek(fd_, off_type(position), SEEK_SET) < 0)
            return pos_type(off_type(-1));
        at_ = static_cast<uint64_t>(off_type(position));
        return position;
    }

private:
    int fd_;
    bool seekable_;
    uint64_t at_ = 0;
    uint64_t size_ = 0;
    bool ok_ = true;
};

// python's zipfile reads the archive back: the members by the central directory's zip64 records,
// each one's bytes checked against its checksum (minizip's own unzip side reads no stored member
// past 4 GiB and no zip64 size of the central directory, limits of that reader). Then the
// streamed member's local header, which zipfile does not look at: deflate's version and the
// padding field where it fits in 32 bits (zip64 there is what pandoc refuses), zip64's past
// 4 GiB; in a stream that seeks, the checksum and sizes in the header, with no flag bit 3; in a
// pipe, flag bit 3 and a data descriptor with them after the data. zip64 in the central
// directory only where a size or an offset needs it.
constexpr char kCheck[] = R"(
import struct, sys, zipfile
path, zeros, method, seekable = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
z = zipfile.ZipFile(path)
members = [(i.filename, i.file_size, i.compress_type) for i in z.infolist()]
expected = [("first.xml", 8, 8), ("zeros.bin", zeros, method), ("after.xml", 8, 8)]
if members != expected: sys.exit("members %r, not %r" % (members, expected))
if z.read("first.xml") != b"<first/>" or z.read("after.xml") != b"<after/>": sys.exit("small members")
bad = z.testzip()
if bad: sys.exit("bad checksum: " + bad)
LIMIT = 0xFFFFFFFF
for i in z.infolist():
    needs = i.file_size >= LIMIT or i.compress_size >= LIMIT or i.header_offset >= LIMIT
    if (b"\x01\x00" == i.extra[:2]) != needs: sys.exit("%s: zip64 field %r" % (i.filename, i.extra))
m = z.getinfo("zeros.bin")
f = open(path, "rb")
f.seek(m.header_offset)
(sig, version, flags, _, _, _, crc, csize, size, name, extra) = struct.unpack("<IHHHHHIIIHH", f.read(30))
f.seek(name, 1)
ident, length = struct.unpack("<HH", f.read(4))
fields = f.read(length)
large = m.file_size >= LIMIT or m.compress_size >= LIMIT
got = (version, bool(flags & 8), extra, ident, length)
want = (45 if large and seekable else 20, not seekable, 20, 1 if large and seekable else 0x6154, 16)
if got != want: sys.exit("local header %r, not %r" % (got, want))
if seekable:
    sizes = struct.unpack("<QQ", fields) if large else (size, csize)
    if large and (csize, size) != (LIMIT, LIMIT): sys.exit("32-bit sizes %r" % ((csize, size),))
    if (crc, sizes) != (m.CRC, (m.file_size, m.compress_size)): sys.exit("header %r" % ((crc, sizes),))
else:
    if (crc, csize, size) != (0, 0, 0) or fields != bytes(16): sys.exit("header before the data %r" % ((crc, csize, size),))
    f.seek(m.compress_size, 1)
    form = "<IIQQ" if large else "<IIII"
    d = struct.unpack(form, f.read(struct.calcsize(form)))
    if d != (0x08074b50, m.CRC, m.compress_size, m.file_size): sys.exit("data descriptor %r" % (d,))
f.seek(0, 2)
end = f.tell()
f.seek(max(0, end - 98))
if (b"PK\x06\x06" in f.read()) != (end >= LIMIT): sys.exit("zip64 end records in %d bytes" % end)
)";

TEST(ZipArchiveTest, StreamedMembersComeOutValidWhetherTheStreamSeeksOrNotAndZip64OnlyPast4GiB) {
    const uint64_t kLarge = (uint64_t{4} << 30) + (uint64_t{1} << 20) + 17;
    const uint64_t kSmall = 100000;
    const struct {
        const char* name;
        uint64_t zeros;
        ZipArchive::Storage storage;
        bool seekable;
    } cases[] = {
        // Everything within 4 GiB: no zip64 anywhere.
        {"small, stored, seekable", kSmall, ZipArchive::Storage::kStored, true},
        {"small, stored, a pipe", kSmall, ZipArchive::Storage::kStored, false},
        {"small, deflated, seekable", kSmall, ZipArchive::Storage::kDeflated, true},
        {"small, deflated, a pipe", kSmall, ZipArchive::Storage::kDeflated, false},
        // The archive passes 4 GiB: the member after it lies beyond, the central directory too.
        {"large, stored, seekable", kLarge, ZipArchive::Storage::kStored, true},
        {"large, stored, a pipe", kLarge, ZipArchive::Storage::kStored, false},
        // The member's own size passes 4 GiB, its deflated size does not.
        {"large, deflated, seekable", kLarge, ZipArchive::Storage::kDeflated, true},
        {"large, deflated, a pipe", kLarge, ZipArchive::Storage::kDeflated, false},
    };
    if (std::system("python3 -c 'import zipfile' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 to read the archive";
    const bool unzip = std::system("unzip -v >/dev/null 2>&1") == 0;
    TemporaryDirectory directory;
    writeWholeFile(directory / "check.py", kCheck);
    struct statvfs space{};
    if (::statvfs(directory.path().c_str(), &space) != 0 ||
        uint64_t{space.f_bavail} * space.f_frsize < (uint64_t{512} << 20))
        GTEST_SKIP() << "less than 512 MiB free in the temporary folder";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (directory / "past-4-GiB.zip").string();
        SparseFileBuffer file(path, c.seekable);
        ASSERT_TRUE(file.opened());
        std::ostream out(&file);
        {
            ZipArchive zip(out);
            ASSERT_TRUE(zip.add("first.xml", "<first/>"));
            ASSERT_TRUE(zip.open("zeros.bin", c.storage));
            const std::string zeros(size_t{1} << 20, '\0');
            for (uint64_t left = c.zeros; left != 0;) {
                const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
                ASSERT_TRUE(zip.write(std::string_view(zeros).substr(0, piece)));
                left -= piece;
            }
            ASSERT_TRUE(zip.close());
            ASSERT_TRUE(zip.add("after.xml", "<after/>"));
            ASSERT_TRUE(zip.finish()) << host::failureText(zip.failure());
        }
        ASSERT_TRUE(file.finish());

        const std::string command = "python3 " + (directory / "check.py").string() + " " + path + " " +
                                    std::to_string(c.zeros) + (c.storage == ZipArchive::Storage::kStored ? " 0" : " 8") +
                                    (c.seekable ? " 1" : " 0");
        EXPECT_EQ(std::system(command.c_str()), 0);
        if (unzip) {
            EXPECT_EQ(std::system(("unzip -tqq " + path).c_str()), 0);
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace tarn::testing
