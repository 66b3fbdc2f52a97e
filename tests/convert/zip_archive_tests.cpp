// SPDX-License-Identifier: MIT
// The zip writer's streamed members past 4 GiB: written to a stream that cannot seek, as a pipe
// is, into a sparse file (runs of zeros skipped over, so the test needs neither the memory nor
// the disk), then read back with python's zipfile, which finds them through the central
// directory's zip64 records and checks every member's checksum.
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

// Writes into a file, seeking over every piece that is all zeros, and refuses to seek itself.
class SparseFileBuffer : public std::streambuf {
public:
    explicit SparseFileBuffer(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {}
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
        size_ += static_cast<uint64_t>(count);
        return ok_ ? count : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    int fd_;
    uint64_t size_ = 0;
    bool ok_ = true;
};

// python's zipfile reads the archive back: the members by the central directory's zip64 records,
// each one's bytes checked against its checksum (minizip's own unzip side reads no stored member
// past 4 GiB and no zip64 size of the central directory, limits of that reader).
constexpr char kCheck[] = R"(
import sys, zipfile
path, zeros, method = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
z = zipfile.ZipFile(path)
members = [(i.filename, i.file_size, i.compress_type) for i in z.infolist()]
expected = [("first.xml", 8, 8), ("zeros.bin", zeros, method), ("after.xml", 8, 8)]
if members != expected: sys.exit("members %r, not %r" % (members, expected))
if z.read("first.xml") != b"<first/>" or z.read("after.xml") != b"<after/>": sys.exit("small members")
bad = z.testzip()
if bad: sys.exit("bad checksum: " + bad)
)";

TEST(ZipArchiveTest, StreamedMembersPast4GiBComeOutValidThroughAStreamThatCannotSeek) {
    const uint64_t kZeros = (uint64_t{4} << 30) + (uint64_t{1} << 20) + 17;
    const struct {
        const char* name;
        ZipArchive::Storage storage;
    } cases[] = {
        // The archive passes 4 GiB: the member after it lies beyond, the central directory too.
        {"stored", ZipArchive::Storage::kStored},
        // The member's own size passes 4 GiB, its deflated size does not.
        {"deflated", ZipArchive::Storage::kDeflated},
    };
    if (std::system("python3 -c 'import zipfile' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 to read the archive";
    TemporaryDirectory directory;
    writeWholeFile(directory / "check.py", kCheck);
    struct statvfs space{};
    if (::statvfs(directory.path().c_str(), &space) != 0 ||
        uint64_t{space.f_bavail} * space.f_frsize < (uint64_t{512} << 20))
        GTEST_SKIP() << "less than 512 MiB free in the temporary folder";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (directory / (std::string(c.name) + ".zip")).string();
        SparseFileBuffer file(path);
        ASSERT_TRUE(file.opened());
        std::ostream out(&file);
        {
            ZipArchive zip(out);
            ASSERT_TRUE(zip.add("first.xml", "<first/>"));
            ASSERT_TRUE(zip.open("zeros.bin", c.storage));
            const std::string zeros(size_t{1} << 20, '\0');
            for (uint64_t left = kZeros; left != 0;) {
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
                                    std::to_string(kZeros) + (c.storage == ZipArchive::Storage::kStored ? " 0" : " 8");
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace tarn::testing
