// SPDX-License-Identifier: MIT
// The stream a handle has selected and its position. Selecting a stream validates its chain
// once and keeps its sectors in order, so that a seek is arithmetic and a read finds each
// piece's file offset directly: position / sector size indexes the list.
#ifndef BRINDLIO_STREAM_CURSOR_H
#define BRINDLIO_STREAM_CURSOR_H

#include <stdint.h>

#include "tarnwks/brindlio_api.h"
#include "storage/document.h"
#include "storage/host_memory.h"
#include "storage/read_window.h"

namespace brindlio {

class StreamCursor {
public:
    // Selects the stream of a directory entry at position 0. Any earlier selection is dropped
    // first, so a failure leaves nothing selected.
    BrindlioStatus select(Document& document, uint32_t entryId);
    void deselect();

    bool hasStream() const { return entry_ != kNoEntry; }
    uint32_t entry() const { return entry_; }
    uint32_t size() const { return size_; }
    uint32_t position() const { return position_; }

    // The new position, or a failure and the position unchanged.
    BrindlioStatus seek(uint32_t offset, uint32_t origin, uint32_t* position);
    // Up to `count` bytes from the position (fewer at the end of the stream); the position
    // moves past them. On failure the position stays and the buffer's contents are undefined.
    // Short reads are served through the handle's window on the file (read_window.h).
    BrindlioStatus read(const Document& document, void* buffer, uint32_t count, uint32_t* done);

private:
    // Where the byte at `position` lies in the file, and how many bytes after it, up to the end
    // of its sector or mini sector, follow it there.
    bool locate(const Document& document, uint32_t position, uint64_t* fileOffset, uint32_t* contiguous) const;

    uint32_t entry_ = kNoEntry;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    bool inMiniStream_ = false;
    HostArray<uint32_t> sectors_;                      // FAT sectors, or mini sectors
    const HostArray<uint32_t>* miniStream_ = nullptr;  // the mini stream's FAT sectors
    // Kept across selections: it holds file bytes, whichever stream they belong to.
    ReadWindow window_;
};

}  // namespace brindlio

#endif
