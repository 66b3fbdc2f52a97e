// SPDX-License-Identifier: MIT
// A handle's window on its file: the aligned 4 KiB of the file that its last short read fell
// in. A read of less than a sector is served from the window when it lies inside it, and
// otherwise moves the window there first. The reader makes many such reads close together,
// a 128-byte property page every few hundred bytes of text, and a call of the system for each
// cost more than the text around it; with the window, one call serves 32 pages. Longer reads
// (the reader's 2,048-byte text blocks, whole sectors) go to the file directly, as before.
//
// The window only changes how often the file is asked: the bytes and every failure are those
// of a direct read, since a read the window cannot serve completely is made directly. The file
// is opened for reading only and its structures are already read at open, so bytes kept a
// while are the file's bytes. The window lives inside its handle (one handle is used by one
// thread at a time), so it costs no allocation of its own.
#ifndef BRINDLIO_READ_WINDOW_H
#define BRINDLIO_READ_WINDOW_H

#include <stdint.h>

#include "tarnwks/brindlio_api.h"
#include "storage/document.h"

namespace brindlio {

class ReadWindow {
public:
    // Exactly `count` file bytes at `offset`, with Document::readFile's results.
    BrindlioStatus read(const Document& document, uint64_t offset, void* buffer, uint32_t count);

private:
    static constexpr uint32_t kWindowSize = 4096;
    // Reads below the smallest sector go through the window.
    static constexpr uint32_t kLongestWindowedRead = 511;

    bool holds(uint64_t offset, uint32_t count) const {
        return length_ != 0 && offset >= start_ && offset - start_ <= length_ && count <= length_ - (offset - start_);
    }

    uint64_t start_ = 0;
    uint32_t length_ = 0;  // 0: the window holds nothing
    uint8_t bytes_[kWindowSize];
};

}  // namespace brindlio

#endif
