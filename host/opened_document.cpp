// SPDX-License-Identifier: MIT
#include "host/opened_document.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include "host/failure_reasons.h"
#include "host/storage_library.h"

namespace tarn::host {

namespace {

#if !defined(_WIN32)
std::string systemErrorText(int error) {
    return error ? std::generic_category().message(error) : std::string("cannot read the file");
}
#endif

void closeFile(intptr_t file) {
#if defined(_WIN32)
    CloseHandle(reinterpret_cast<HANDLE>(file));
#else
    ::close(static_cast<int>(file));
#endif
}

// Reads up to count bytes at offset with one positioned read of the system: how many it gave,
// or -1 and the system's reason in *why.
int64_t readAt(intptr_t file, uint64_t offset, void* buffer, uint32_t count, std::string* why) {
#if defined(_WIN32)
    DWORD done = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, count, &done, &at) && GetLastError() != ERROR_HANDLE_EOF) {
        *why = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
        return -1;
    }
    return done;
#else
    ssize_t done;
    do done = ::pread(static_cast<int>(file), buffer, count, static_cast<off_t>(offset));
    while (done < 0 && errno == EINTR);
    if (done < 0) *why = systemErrorText(errno);
    return done;
#endif
}

// Why the file's first byte cannot be had: it has none, or the system refuses it. None when it
// can.
std::optional<Failure> firstByteFailure(intptr_t file) {
    unsigned char first = 0;
    std::string why;
    const int64_t count = readAt(file, 0, &first, 1, &why);
    if (count < 0) return Failure{FailureReason::kIoError, ": " + why};
    if (count == 0) return Failure{FailureReason::kEmpty};
    return std::nullopt;
}

// All `size` bytes of a small file, read at once (a second read only when the system gives them
// in pieces); null when they cannot all be had, or not held.
std::unique_ptr<uint8_t[]> wholeFile(intptr_t file, uint64_t size) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return nullptr;
    std::string why;
    for (uint64_t at = 0; at < size;) {
        const int64_t done = readAt(file, at, bytes.get() + at, static_cast<uint32_t>(size - at), &why);
        if (done <= 0) return nullptr;
        at += static_cast<uint64_t>(done);
    }
    return bytes;
}

}  // namespace

OpenedDocument::OpenedDocument(std::string path) : path_(std::move(path)) {
    source_.open = &OpenedDocument::openInStorage;
    source_.owner = this;
    // The path is UTF-8, as the storage library reads it. Built from char8_t it means the same
    // file on Windows too, where a plain narrow string would be read in the ANSI code page.
    const std::filesystem::path file(std::u8string(path_.begin(), path_.end()));
#if defined(_WIN32)
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        failure_ = Failure{FailureReason::kNoSuchFile};
        return;
    }
    if (ec) {
        failure_ = Failure{FailureReason::kIoError, ": " + ec.message()};
        return;
    }
    if (!std::filesystem::is_regular_file(status)) {
        failure_ = Failure{FailureReason::kNotRegularFile};
        return;
    }
    // Others may go on reading, writing, renaming or deleting it, as they may while a program
    // reads a file with the C library.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        const std::error_code why(static_cast<int>(GetLastError()), std::system_category());
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        failure_ = Failure{FailureReason::kIoError, ": " + why.message()};
        return;
    }
    size_ = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    device_ = information.dwVolumeSerialNumber;
    fileIndex_ = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    file_ = reinterpret_cast<intptr_t>(handle);
#else
    // Opened first and then asked what it is, on the descriptor: one look at the file, where a
    // stat of the path and then an open would be two. O_NONBLOCK: a FIFO or a device is refused
    // below, not waited on.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int openError = errno;
        failure_ = openError == ENOENT || openError == ENOTDIR
                       ? Failure{FailureReason::kNoSuchFile}
                       : Failure{FailureReason::kIoError, ": " + systemErrorText(openError)};
        return;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        failure_ = Failure{FailureReason::kIoError, ": " + systemErrorText(errno)};
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        failure_ = Failure{FailureReason::kNotRegularFile};
        ::close(descriptor);
        return;
    }
    size_ = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
    device_ = static_cast<uint64_t>(status.st_dev);
    fileIndex_ = static_cast<uint64_t>(status.st_ino);
    file_ = descriptor;
#endif
    // A file that says it has no bytes is asked for one, which tells an empty file from one the
    // system makes up as it is read (and may refuse, with its reason: /proc/self/mem). A file
    // that has bytes and will not give them is told by the storage library's first read.
    if (size_ == 0) {
        failure_ = firstByteFailure(file_);
        if (failure_) {
            closeFile(file_);
            file_ = kNoFile;
        }
    } else if (size_ <= kHeldBytes) {
        held_ = wholeFile(file_, size_);
        bytes_ = held_.get();
    }
}

OpenedDocument::OpenedDocument(std::string name, const void* bytes, uint64_t size) : path_(std::move(name)) {
    source_.open = &OpenedDocument::openInStorage;
    source_.owner = this;
    size_ = size;
    // The storage library counts a document's bytes in 32 bits; no address space this is built
    // for holds more.
    if (size == 0 || !bytes)
        failure_ = Failure{FailureReason::kEmpty};
    else if (size > UINT32_MAX)
        failure_ = Failure{FailureReason::kIoError, ": the document is larger than 4 GiB"};
    else
        bytes_ = bytes;
}

OpenedDocument::~OpenedDocument() {
    if (file_ != kNoFile) closeFile(file_);
}

StorageHandle OpenedDocument::openIn(const StorageLibrary& library, HostAllocator* allocator, uint32_t* status) const {
    if (bytes_) return library.openFromMemory(bytes_, static_cast<uint32_t>(size_), allocator, status);
    return library.openFromFile(file_, allocator, status);
}

StorageHandle OpenedDocument::openInStorage(const DocumentSource* source, HostAllocator* allocator) {
    const auto* document = static_cast<const OpenedDocument*>(source->owner);
    const StorageLibrary* library = StorageLibrary::shared();
    if (!library || !document->isOpen()) return nullptr;
    return document->openIn(*library, allocator, nullptr);
}

}  // namespace tarn::host
