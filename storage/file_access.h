// Reading the document file: the only place that talks to the operating system. POSIX file
// descriptors here, Win32 file handles in brindlio.dll. Reads are positioned (no shared file
// pointer), so any number of handles can read the one open file in any order, and nothing is
// buffered: the library asks for the sector bytes it needs, when it needs them. The reads are
// made by the function the file was opened with, the platform's unless a test gave another
// (read_seam.h).
#ifndef BRINDLIO_FILE_ACCESS_H
#define BRINDLIO_FILE_ACCESS_H

#include <stdint.h>

#include "storage/brindlio_api.h"
#include "storage/host_memory.h"
#include "storage/read_seam.h"

namespace brindlio {

// The positioned read an open file makes its reads with, and the context it is called with.
struct PositionedRead {
    BrindlioPositionedReadFn read = brindlioPlatformPositionedRead;
    void* context = nullptr;
};

class FileAccess {
public:
    FileAccess() = default;
    ~FileAccess() { close(); }
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // Opens a regular file for reading by its UTF-8 path. Anything else (a folder, a FIFO or
    // named pipe, a device such as /dev/tty or CON) is kBrindlioNotRegularFile, found without
    // waiting on it. The memory is for the conversion of the path on Windows; nothing stays
    // allocated afterwards. Every read of the open file is made by `reads`.
    BrindlioStatus open(const char* utf8Path, HostMemory memory, PositionedRead reads);
    void close();

    uint64_t size() const { return size_; }
    // Exactly `count` bytes at `offset`, or false (past the end of the file, or an I/O error).
    // A positioned read that gives fewer bytes is asked again for the rest.
    bool readAt(uint64_t offset, void* buffer, uint32_t count) const;

private:
    PositionedRead reads_;
    intptr_t handle_ = -1;
    uint64_t size_ = 0;
};

}  // namespace brindlio

#endif
