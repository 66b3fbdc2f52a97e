// SPDX-License-Identifier: MIT
// Standard output as a full disk or a closed pipe shows it to a command: a stream that takes
// the first `accepted` bytes and refuses every byte after them.
#ifndef TARN_TESTS_TOOL_REFUSING_OUTPUT_H
#define TARN_TESTS_TOOL_REFUSING_OUTPUT_H

#include <ostream>
#include <streambuf>

namespace tarn::testing {

class RefusingBuffer : public std::streambuf {
public:
    explicit RefusingBuffer(std::streamsize accepted) : left_(accepted) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (left_ == 0) return traits_type::eof();
        --left_;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        const std::streamsize taken = count < left_ ? count : left_;
        left_ -= taken;
        return taken;
    }

private:
    std::streamsize left_;
};

class RefusingOutput : public std::ostream {
public:
    explicit RefusingOutput(std::streamsize accepted = 0) : std::ostream(&buffer_), buffer_(accepted) {}

private:
    RefusingBuffer buffer_;
};

}  // namespace tarn::testing

#endif
