// SPDX-License-Identifier: MIT
// Large-file offsets on 32-bit POSIX builds too: compound files may pass 2 GB.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#  define _FILE_OFFSET_BITS 64
#endif

#include "storage/file_access.h"

#include <string.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <errno.h>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <sys/types.h>
#  include <unistd.h>
#endif

namespace brindlio {

#if defined(_WIN32)

namespace {
HANDLE asHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

wchar_t upperAscii(wchar_t unit) { return unit >= L'a' && unit <= L'z' ? static_cast<wchar_t>(unit - 32) : unit; }

// Whether the path's last component is one of the names Windows gives its devices in every
// folder (CON, NUL, COM1, "nul.txt", "Con  .wps"): such a path opens the device, not a file,
// and the console may not even open. Told by the name, before anything is opened.
bool namesDevice(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'\\' || *at == L'/' || *at == L':') name = at + 1;
    // The device's name ends at the first dot or space.
    wchar_t base[8];
    uint32_t length = 0;
    for (; name[length] && name[length] != L'.' && name[length] != L' '; ++length) {
        if (length == 7) return false;
        base[length] = upperAscii(name[length]);
    }
    base[length] = 0;
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices)
        if (lstrcmpW(base, device) == 0) return true;
    const bool port = length == 4 && base[3] >= L'1' && base[3] <= L'9' &&
                      ((base[0] == L'C' && base[1] == L'O' && base[2] == L'M') ||
                       (base[0] == L'L' && base[1] == L'P' && base[2] == L'T'));
    return port;
}
}  // namespace

BrindlioStatus FileAccess::open(const char* utf8Path, HostMemory memory, PositionedRead reads) {
    close();
    reads_ = reads;
    // Paths arrive as UTF-8; Windows opens by UTF-16. The wide copy lives only for this call.
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, nullptr, 0);
    if (wideLength <= 0) return kBrindlioCannotOpenFile;
    auto* widePath = static_cast<wchar_t*>(memory.allocate(static_cast<uint64_t>(wideLength) * sizeof(wchar_t)));
    if (!widePath) return kBrindlioOutOfMemory;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, widePath, wideLength);
    if (namesDevice(widePath)) {
        memory.release(widePath);
        return kBrindlioNotRegularFile;
    }
    // Backup semantics let a folder open too, so that it is told apart from a file that cannot
    // be opened. Opening a pipe or a device (CON, NUL, COM1) does not wait; what the handle is
    // decides below, before anything is read from it.
    HANDLE file = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD openError = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    memory.release(widePath);
    // Every instance of the pipe is taken: a pipe all the same.
    if (openError == ERROR_PIPE_BUSY) return kBrindlioNotRegularFile;
    if (file == INVALID_HANDLE_VALUE) return kBrindlioCannotOpenFile;
    BY_HANDLE_FILE_INFORMATION information;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                         (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    LARGE_INTEGER size;
    if (!regular || !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return regular ? kBrindlioCannotOpenFile : kBrindlioNotRegularFile;
    }
    return take(reinterpret_cast<intptr_t>(file), true, static_cast<uint64_t>(size.QuadPart), memory);
}

BrindlioStatus FileAccess::borrow(intptr_t file, HostMemory memory, PositionedRead reads) {
    close();
    reads_ = reads;
    HANDLE handle = asHandle(file);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return kBrindlioBadArgument;
    BY_HANDLE_FILE_INFORMATION information;
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    LARGE_INTEGER size;
    if (!regular) return kBrindlioNotRegularFile;
    if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) return kBrindlioCannotOpenFile;
    return take(file, false, static_cast<uint64_t>(size.QuadPart), memory);
}

void FileAccess::close() {
    if (handle_ != -1 && owned_) CloseHandle(asHandle(handle_));
    handle_ = -1;
    owned_ = false;
    size_ = 0;
    front_.reset();
}

}  // namespace brindlio

// The platform's positioned read (read_seam.h): ReadFile at an offset never moves a file pointer
// that another handle's read could depend on.
TARN_EXTERN_C TARN_EXPORT uint32_t brindlioPlatformPositionedRead(void*, intptr_t file, uint64_t offset, void* buffer,
                                                                  uint32_t count) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    return ReadFile(brindlio::asHandle(file), buffer, count, &done, &at) ? done : 0;
}

namespace brindlio {

#else

BrindlioStatus FileAccess::open(const char* utf8Path, HostMemory memory, PositionedRead reads) {
    close();
    reads_ = reads;
    // What is not a regular file is refused before it is opened: opening a FIFO for reading
    // waits for a writer, and opening a device can act on it.
    struct stat status;
    if (::stat(utf8Path, &status) != 0) return kBrindlioCannotOpenFile;
    if (!S_ISREG(status.st_mode)) return kBrindlioNotRegularFile;
    // The path may name something else by the time it is opened, so the open does not wait
    // either, and the type of what was opened decides.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#  if defined(O_CLOEXEC)
    flags |= O_CLOEXEC;
#  endif
    int descriptor;
    do {
        descriptor = ::open(utf8Path, flags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return kBrindlioCannotOpenFile;
    BrindlioStatus outcome = kBrindlioOk;
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0) outcome = kBrindlioCannotOpenFile;
    else if (!S_ISREG(status.st_mode)) outcome = kBrindlioNotRegularFile;
    // A regular file reads the same either way; its reads are made plain blocking ones again.
    const int descriptorFlags = outcome == kBrindlioOk ? ::fcntl(descriptor, F_GETFL) : -1;
    if (outcome == kBrindlioOk && (descriptorFlags == -1 || ::fcntl(descriptor, F_SETFL, descriptorFlags & ~O_NONBLOCK) == -1))
        outcome = kBrindlioCannotOpenFile;
    if (outcome != kBrindlioOk) {
        ::close(descriptor);
        return outcome;
    }
    return take(descriptor, true, static_cast<uint64_t>(status.st_size), memory);
}

BrindlioStatus FileAccess::borrow(intptr_t file, HostMemory memory, PositionedRead reads) {
    close();
    reads_ = reads;
    if (file < 0 || file > INT32_MAX) return kBrindlioBadArgument;
    // Asked on the descriptor itself: what the host opened is what is read. A FIFO or a device
    // is refused before anything is read from it.
    struct stat status;
    if (::fstat(static_cast<int>(file), &status) != 0 || status.st_size < 0) return kBrindlioCannotOpenFile;
    if (!S_ISREG(status.st_mode)) return kBrindlioNotRegularFile;
    return take(file, false, static_cast<uint64_t>(status.st_size), memory);
}

void FileAccess::close() {
    if (handle_ != -1 && owned_) ::close(static_cast<int>(handle_));
    handle_ = -1;
    owned_ = false;
    size_ = 0;
    front_.reset();
}

}  // namespace brindlio

// The platform's positioned read (read_seam.h).
TARN_EXTERN_C TARN_EXPORT uint32_t brindlioPlatformPositionedRead(void*, intptr_t file, uint64_t offset, void* buffer,
                                                                  uint32_t count) {
    // One call reads at most what ssize_t can report.
    const size_t want = count > 0x40000000u ? 0x40000000u : count;
    for (;;) {
        const ssize_t done = ::pread(static_cast<int>(file), buffer, want, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        return done > 0 ? static_cast<uint32_t>(done) : 0;
    }
}

namespace brindlio {

#endif

namespace {

// The positioned read of a document in memory: `file` is the address of its first byte. Every
// read asks for bytes inside the document (readAt checks them against its size).
uint32_t memoryPositionedRead(void*, intptr_t file, uint64_t offset, void* buffer, uint32_t count) {
    memcpy(buffer, reinterpret_cast<const uint8_t*>(file) + offset, count);
    return count;
}

}  // namespace

BrindlioStatus FileAccess::openMemory(const void* bytes, uint64_t size, HostMemory memory) {
    close();
    reads_ = PositionedRead{memoryPositionedRead, nullptr};
    // No bytes at all are an empty document (an empty file), whatever address they are given at.
    static const uint8_t kNoBytes = 0;
    if (!bytes && size != 0) return kBrindlioBadArgument;
    if (!bytes) bytes = &kNoBytes;
    return take(reinterpret_cast<intptr_t>(bytes), false, size, memory);
}

BrindlioStatus FileAccess::take(intptr_t handle, bool owned, uint64_t size, HostMemory memory) {
    handle_ = handle;
    owned_ = owned;
    size_ = size;
    const uint32_t length = size_ < kFrontBytes ? static_cast<uint32_t>(size_) : kFrontBytes;
    BrindlioStatus status = kBrindlioOk;
    if (length != 0 && !front_.allocate(memory, length)) status = kBrindlioOutOfMemory;
    else if (length != 0 && !readDirect(0, front_.data(), length)) status = kBrindlioReadError;
    // A file that cannot be opened whole is not open at all: the caller sees it closed.
    if (status != kBrindlioOk) close();
    return status;
}

bool FileAccess::readAt(uint64_t offset, void* buffer, uint32_t count) const {
    if (handle_ == -1 || offset > size_ || count > size_ - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    if (offset + count <= front_.size()) {
        if (count != 0) memcpy(out, front_.data() + offset, count);
        return true;
    }
    return readDirect(offset, out, count);
}

bool FileAccess::readDirect(uint64_t offset, uint8_t* out, uint32_t count) const {
    while (count > 0) {
        const uint32_t done = reads_.read(reads_.context, handle_, offset, out, count);
        // A function given by a test may claim more than it was asked for; that is a failure
        // too, never a count to subtract.
        if (done == 0 || done > count) return false;
        out += done;
        offset += done;
        count -= done;
    }
    return true;
}

}  // namespace brindlio
