// SPDX-License-Identifier: MIT
#include "storage/read_window.h"

#include <string.h>

namespace brindlio {

BrindlioStatus ReadWindow::read(const Document& document, uint64_t offset, void* buffer, uint32_t count) {
    if (count == 0 || count > kLongestWindowedRead) return document.readFile(offset, buffer, count);
    if (!holds(offset, count)) {
        const uint64_t start = offset & ~uint64_t{kWindowSize - 1};
        const uint64_t fileSize = document.fileSize();
        // A read that starts past the end of the file, or that the window would not hold whole
        // (it crosses the window's end, or the file's), is made directly and fails or succeeds
        // as it always did.
        if (start >= fileSize) return document.readFile(offset, buffer, count);
        const uint32_t length = fileSize - start < kWindowSize ? static_cast<uint32_t>(fileSize - start) : kWindowSize;
        // Told before the window is filled, which would read 4 KiB for nothing; the window
        // keeps what it holds. The offset lies less than a window past the start and the count
        // is below a sector, so the sum cannot wrap.
        if (offset - start + count > length) return document.readFile(offset, buffer, count);
        length_ = 0;
        // A window that cannot be filled (an I/O error, a file that got shorter) leaves the
        // read to be made directly: it may need only bytes that can still be read.
        if (document.readFile(start, bytes_, length) != kBrindlioOk) return document.readFile(offset, buffer, count);
        start_ = start;
        length_ = length;
    }
    memcpy(buffer, bytes_ + (offset - start_), count);
    return kBrindlioOk;
}

}  // namespace brindlio
