// SPDX-License-Identifier: MIT
// A document file the host opens once for every look at it. A batch converts thousands of small
// documents, and each call of the system costs more than the few kilobytes a document holds:
// the checks of what the file is, its size and identity for the tool, the probe of its header
// and the reader's conversion all use this one open file, where opening the path for each of
// them would be four opens and as many questions about the file. It also makes them agree: what
// was checked is what is read, whatever the name holds by then.
//
// The reader is given the document as its opaque source (document_source.h); the storage
// library's slot 0 then reads this open file (brindlioOpenDocumentFromFile) instead of opening
// a path of its own.
//
// A small file (at most kHeldBytes, the storage library's first read of a file and so the whole
// of most documents) is read whole, once, when it is opened, and every storage open of it (the
// probe's, the reader's, a second look at its formatting) reads those bytes in place
// (brindlioOpenDocumentFromMemory): each open of the file itself would ask the system for its
// size and read the same bytes again. A file that gives fewer bytes than it said it has, or
// none, is left to the storage library's reads, which say what is wrong with it.
#ifndef TARN_HOST_OPENED_DOCUMENT_H
#define TARN_HOST_OPENED_DOCUMENT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/document_source.h"
#include "host/failure_reasons.h"

namespace tarn::host {

class StorageLibrary;

class OpenedDocument {
public:
    // Opens the file at path (UTF-8) for reading. When it is not a readable regular file with
    // bytes in it, failure() says why (failure_reasons.h: there is none, it is no regular file,
    // the system refuses it, it is empty), and nothing stays open.
    explicit OpenedDocument(std::string path);
    // A document the host holds in memory, as the web page holds the file it was handed: `size`
    // bytes at `bytes`, which the storage library reads in place (brindlioOpenDocumentFromMemory)
    // and which must stay as they are while this object lives. `name` stands for the path: the
    // HTML page's title and the messages name it. No bytes are an empty file (failure()).
    OpenedDocument(std::string name, const void* bytes, uint64_t size);
    ~OpenedDocument();
    OpenedDocument(const OpenedDocument&) = delete;
    OpenedDocument& operator=(const OpenedDocument&) = delete;

    const std::string& path() const { return path_; }
    // Open on a file, or held in memory, with bytes to read.
    bool isOpen() const { return file_ != kNoFile || bytes_; }
    const std::optional<Failure>& failure() const { return failure_; }

    // The platform's handle (a descriptor on POSIX, a HANDLE on Windows), while open on a file;
    // kNoFile for a document in memory.
    intptr_t file() const { return file_; }
    uint64_t size() const { return size_; }
    // What the file is, whatever its names: its device and inode (volume and file index on
    // Windows), for the tool's check that an output is not the document itself.
    uint64_t device() const { return device_; }
    uint64_t fileIndex() const { return fileIndex_; }

    // What the reader is given as the document's source: the storage library's slot 0 opens
    // this file (or these bytes). Valid while this object lives.
    const DocumentSource* source() const { return &source_; }
    // A document handle of the library on this file or these bytes, as slot 0 opens it; null and
    // the BrindlioStatus in *status (when asked for) when it cannot be opened.
    StorageHandle openIn(const StorageLibrary& library, HostAllocator* allocator, uint32_t* status) const;

    static constexpr intptr_t kNoFile = -1;
    // The largest file read whole when it is opened.
    static constexpr uint64_t kHeldBytes = 64 * 1024;

private:
    static StorageHandle openInStorage(const DocumentSource* source, HostAllocator* allocator);

    DocumentSource source_;
    std::string path_;
    std::optional<Failure> failure_;
    intptr_t file_ = kNoFile;
    const void* bytes_ = nullptr;  // a document in memory: the caller's, or held_
    std::unique_ptr<uint8_t[]> held_;  // a small file's bytes, read when it was opened
    uint64_t size_ = 0;
    uint64_t device_ = 0;
    uint64_t fileIndex_ = 0;
};

}  // namespace tarn::host

#endif
