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
#ifndef TARN_HOST_OPENED_DOCUMENT_H
#define TARN_HOST_OPENED_DOCUMENT_H

#include <cstdint>
#include <string>

#include "host/document_source.h"

namespace tarn::host {

class OpenedDocument {
public:
    // Opens the file at path (UTF-8) for reading. When it is not a readable regular file with
    // bytes in it, problem() says why, in the words of failure_reasons.h (there is none, it is no
    // regular file, the system refuses it, it is empty), and nothing stays open.
    explicit OpenedDocument(std::string path);
    ~OpenedDocument();
    OpenedDocument(const OpenedDocument&) = delete;
    OpenedDocument& operator=(const OpenedDocument&) = delete;

    const std::string& path() const { return path_; }
    bool isOpen() const { return file_ != kNoFile; }
    const std::string& problem() const { return problem_; }

    // The platform's handle (a descriptor on POSIX, a HANDLE on Windows), while open.
    intptr_t file() const { return file_; }
    uint64_t size() const { return size_; }
    // What the file is, whatever its names: its device and inode (volume and file index on
    // Windows), for the tool's check that an output is not the document itself.
    uint64_t device() const { return device_; }
    uint64_t fileIndex() const { return fileIndex_; }

    // What the reader is given as the document's source: the storage library's slot 0 opens
    // this file. Valid while this object lives.
    const DocumentSource* source() const { return &source_; }

    static constexpr intptr_t kNoFile = -1;

private:
    static StorageHandle openInStorage(const DocumentSource* source, HostAllocator* allocator);

    DocumentSource source_;
    std::string path_;
    std::string problem_;
    intptr_t file_ = kNoFile;
    uint64_t size_ = 0;
    uint64_t device_ = 0;
    uint64_t fileIndex_ = 0;
};

}  // namespace tarn::host

#endif
