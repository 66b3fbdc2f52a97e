// SPDX-License-Identifier: MIT
// tarn_bench_deflate [--level N] PACKAGE...: what deflating a DOCX's or ODT's own parts costs
// alone, the denominator of the office formats' time target (their time against text's time plus
// this). Each package's members are read back and deflated again, in pieces of 1 MiB, at the
// level the writer uses (ZipArchive::kDeflateLevel) or the one given, with the window and memory
// level of a streamed member; only the deflating is timed. Stored members (mimetype, pictures)
// are left out, as the writer does not deflate them. Prints one line per package:
//   PACKAGE<TAB>PART_BYTES<TAB>DEFLATED_BYTES<TAB>SECONDS
#include <minizip/unzip.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/zip_archive.h"

namespace {

struct Deflated {
    unsigned long long in = 0, out = 0;
    double seconds = 0;
};

bool deflateMember(unzFile zip, int level, Deflated* total) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<unsigned char> in(1 << 20), out(1 << 20);
    bool ok = true;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
        const int read = unzReadCurrentFile(zip, in.data(), static_cast<unsigned>(in.size()));
        if (read < 0) {
            ok = false;
            break;
        }
        flush = read == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in.data();
        stream.avail_in = static_cast<unsigned>(read);
        const auto start = std::chrono::steady_clock::now();
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<unsigned>(out.size());
            deflate(&stream, flush);
            total->out += out.size() - stream.avail_out;
        } while (stream.avail_out == 0);
        total->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total->in += static_cast<unsigned>(read);
    }
    deflateEnd(&stream);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int level = tarn::convert::ZipArchive::kDeflateLevel;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--level") {
        level = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: tarn_bench_deflate [--level N] PACKAGE...\n");
        return 2;
    }
    for (int i = first; i < argc; ++i) {
        unzFile zip = unzOpen64(argv[i]);
        if (!zip) {
            std::fprintf(stderr, "tarn_bench_deflate: %s: not a zip package\n", argv[i]);
            return 1;
        }
        Deflated total;
        for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
            if (info.compression_method == 0) continue;
            if (unzOpenCurrentFile(zip) != UNZ_OK || !deflateMember(zip, level, &total) ||
                unzCloseCurrentFile(zip) != UNZ_OK) {
                std::fprintf(stderr, "tarn_bench_deflate: %s: a member cannot be read\n", argv[i]);
                unzClose(zip);
                return 1;
            }
        }
        unzClose(zip);
        std::printf("%s\t%llu\t%llu\t%.4f\n", argv[i], total.in, total.out, total.seconds);
    }
    return 0;
}
