// SPDX-License-Identifier: MIT
#include "host/object_stream_client.h"

#include "host/reader_output_capture.h"

namespace tarn::host {

// Reads one embedded object through the reader's registered callbacks: open, repeated reads,
// close. One descriptor carries the name and context into each of them. Once the open has
// succeeded, a failed or cut-short read still goes on to the close. A missing callback or a chunk
// below 1 gives a record with only its name set.
ObjectRead ObjectStreamClient::readWhole(const std::string& name, bool keepBytes, int32_t chunk, uint64_t limit) const {
    ObjectRead read;
    read.name = name;
    if (!io_.open || !io_.read || !io_.close || chunk <= 0) return read;
    ObjectStreamDescriptor descriptor{};
    descriptor.objectName = read.name.c_str();
    descriptor.context = context_;
    // Each call of a callback through the capture: the reader's trace line can come from any of
    // them (the read callback seeks).
    uint32_t result = 0;
    const auto call = [&](const std::function<uint32_t()>& callback) {
        callCapturingReaderOutput([&] { result = callback(); });
        return result;
    };
    read.opened = call([&] { return io_.open(&descriptor); }) == 1;
    if (!read.opened) return read;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const uint32_t got = call([&] { return io_.read(&descriptor, buffer.data(), chunk); });
        if (got == 0xFFFFFFFFu) {
            read.readFailed = true;
            break;
        }
        if (got == 0) break;
        const uint32_t kept = got <= static_cast<uint32_t>(chunk) ? got : static_cast<uint32_t>(chunk);
        read.size += kept;
        // With chunk 4096 and limit 5000, a second full chunk makes size 8192: the object is left
        // out, and size stays 8192.
        if (read.size > limit) {
            read.leftOut = true;
            // clear() would keep the vector's memory.
            std::vector<uint8_t>().swap(read.bytes);
            break;
        }
        if (keepBytes) read.bytes.insert(read.bytes.end(), buffer.begin(), buffer.begin() + kept);
    }
    read.closed = call([&] { return io_.close(&descriptor); }) == 1;
    return read;
}

}  // namespace tarn::host
