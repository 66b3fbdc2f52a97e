// Reading the document file: the only place that talks to the operating system. POSIX file
// descriptors here, Win32 file handles in brindlio.dll. Reads are positioned (no shared file
// pointer), so any number of handles can read the one open file in any order, and nothing is
// buffered: the library asks for the sector bytes it needs, when it needs them.
#ifndef BRINDLIO_FILE_ACCESS_H
#define BRINDLIO_FILE_ACCESS_H

#include <stdint.h>

#include "storage/brindlio_api.h"
#include "storage/host_memory.h"

namespace brindlio {

class FileAccess {
public:
    FileAccess() = default;
    ~FileAccess() { close(); }
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // Opens a regular file for reading by its UTF-8 path. Anything else (a folder, a FIFO or
    // named pipe, a device such as /dev/tty or CON) is kBrindlioNotRegularFile, found without
    // waiting on it. The memory is for the conversion of the path on Windows; nothing stays
    // allocated afterwards.
    BrindlioStatus open(const char* utf8Path, HostMemory memory);
    void close();

    uint64_t size() const { return size_; }
    // Exactly `count` bytes at `offset`, or false (past the end of the file, or an I/O error).
    bool readAt(uint64_t offset, void* buffer, uint32_t count) const;

private:
    // One positioned read of the platform: the count read, or 0 at the end or on an error.
    uint32_t readSome(uint64_t offset, uint8_t* out, uint32_t count) const;

    intptr_t handle_ = -1;
    uint64_t size_ = 0;
};

}  // namespace brindlio

#endif
