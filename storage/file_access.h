// SPDX-License-Identifier: MIT
// Reading the document file: the only place that talks to the operating system. POSIX file
// descriptors here, Win32 file handles in brindlio.dll. Reads are positioned (no shared file
// pointer), so any number of handles can read the one open file in any order. The reads are
// made by the function the file was opened with, the platform's unless a test gave another
// (read_seam.h).
//
// The file's first bytes (up to kFrontBytes) are read once, with one call, when it is opened,
// and every later read that lies inside them is served from that copy: the header, the FAT,
// the directory and the mini FAT of a small file lie there, and so does all of a small
// document, so converting one costs a single read of the system. An archive is mostly such
// documents, and each call of the system costs more than the few kilobytes it returns. The
// header the open reads next lies in these bytes, so a file whose front cannot be read (or held)
// fails its open right there, with kBrindlioReadError (kBrindlioOutOfMemory).
#ifndef BRINDLIO_FILE_ACCESS_H
#define BRINDLIO_FILE_ACCESS_H

#include <stdint.h>

#include "tarnwks/brindlio_api.h"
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
    // Reads a file the host has open already (a descriptor on POSIX, a HANDLE on Windows), with
    // the same checks of what it is. The host keeps it open while the document lives: it is
    // never closed here.
    BrindlioStatus borrow(intptr_t file, HostMemory memory, PositionedRead reads);
    // Reads a document the host holds in memory, `size` bytes at `bytes`, where a program has no
    // files to give (the web page): the same reads, made by a positioned read that copies from
    // the bytes. The host keeps them, unchanged, while the document lives; they are never freed
    // here.
    BrindlioStatus openMemory(const void* bytes, uint64_t size, HostMemory memory);
    void close();

    uint64_t size() const { return size_; }
    // Exactly `count` bytes at `offset`, or false (past the end of the file, or an I/O error).
    // A positioned read that gives fewer bytes is asked again for the rest.
    bool readAt(uint64_t offset, void* buffer, uint32_t count) const;

    // The most read at open: 64 KiB, a few hundred sectors and the whole of most documents.
    static constexpr uint32_t kFrontBytes = 64 * 1024;

private:
    // The last step of an open: keeps the checked file and reads its first bytes, once. On
    // failure the file is closed again (when it is ours to close).
    BrindlioStatus take(intptr_t handle, bool owned, uint64_t size, HostMemory memory);
    bool readDirect(uint64_t offset, uint8_t* out, uint32_t count) const;

    PositionedRead reads_;
    intptr_t handle_ = -1;
    bool owned_ = false;  // whether close() closes the handle (not a borrowed one)
    uint64_t size_ = 0;
    HostArray<uint8_t> front_;  // the file's first front_.size() bytes
};

}  // namespace brindlio

#endif
