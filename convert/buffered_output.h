// SPDX-License-Identifier: MIT
// A writer's output as it is made: a buffer handed to the stream whenever it has grown large,
// so that a long document goes out in pieces of about 64 KiB and never whole in memory.
#ifndef TARN_CONVERT_BUFFERED_OUTPUT_H
#define TARN_CONVERT_BUFFERED_OUTPUT_H

#include <ostream>
#include <string>

namespace tarn::convert {

class BufferedOutput {
public:
    static constexpr size_t kFlushBytes = size_t{1} << 16;

    explicit BufferedOutput(std::ostream& stream) : stream_(stream) {}
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    std::string& buffer() { return buffer_; }
    void flushWhenLarge() {
        if (buffer_.size() >= kFlushBytes) flush();
    }
    void flush() {
        stream_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    std::ostream& stream_;
    std::string buffer_;
};

}  // namespace tarn::convert

#endif
