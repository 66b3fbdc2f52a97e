// SPDX-License-Identifier: MIT
// tarn_batch_floor -j N INPUT_DIR OUTPUT_DIR: the least a batch converter can do per document.
// Each file of INPUT_DIR is read whole and its bytes written to OUTPUT_DIR under the same name,
// atomically as tarn writes its outputs (a temporary name in the same directory, then a rename),
// by N threads taking the files in turn. bench/batch.sh sets tarn convert against it at the
// same thread counts: what tarn spends above it is the reader's, the storage library's and the
// tool's own work.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Reads in into memory and writes it to out atomically; false on any failure.
bool copyOne(const std::string& in, const std::string& out, const std::string& temporary, std::vector<char>& buffer) {
    const int source = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    size_t size = 0;
    for (;;) {
        if (size == buffer.size()) buffer.resize(buffer.empty() ? 65536 : buffer.size() * 2);
        const ssize_t got = ::read(source, buffer.data() + size, buffer.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(source);
            return false;
        }
        if (got == 0) break;
        size += static_cast<size_t>(got);
    }
    ::close(source);
    const int target = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (target < 0) return false;
    const bool written = writeAll(target, buffer.data(), size);
    const bool closed = ::close(target) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), out.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "-j") != 0 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: tarn_batch_floor -j N INPUT_DIR OUTPUT_DIR\n");
        return 2;
    }
    const unsigned threads = static_cast<unsigned>(std::atoi(argv[2]));
    const std::string input = argv[3], output = argv[4];
    ::mkdir(output.c_str(), 0777);
    std::vector<std::string> names;
    DIR* directory = ::opendir(input.c_str());
    if (!directory) {
        std::perror(input.c_str());
        return 1;
    }
    while (const dirent* entry = ::readdir(directory))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(directory);

    std::atomic<size_t> next{0};
    std::atomic<size_t> failures{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<char> buffer;
            for (size_t i; (i = next.fetch_add(1)) < names.size();) {
                const std::string& name = names[i];
                const std::string temporary = output + "/." + name + "." + std::to_string(t) + ".partial";
                if (!copyOne(input + "/" + name, output + "/" + name, temporary, buffer)) failures.fetch_add(1);
            }
        });
    for (std::thread& worker : workers) worker.join();
    if (failures.load() != 0) {
        std::fprintf(stderr, "tarn_batch_floor: %zu files failed\n", failures.load());
        return 1;
    }
    return 0;
}
