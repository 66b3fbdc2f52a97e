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
        length_ = 0;
        if (document.readFile(start, bytes_, length) != kBrindlioOk) return document.readFile(offset, buffer, count);
        start_ = start;
        length_ = length;
        if (!holds(offset, count)) return document.readFile(offset, buffer, count);
    }
    memcpy(buffer, bytes_ + (offset - start_), count);
    return kBrindlioOk;
}

}  // namespace brindlio
