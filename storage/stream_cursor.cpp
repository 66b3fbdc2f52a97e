// SPDX-License-Identifier: MIT
#include "storage/stream_cursor.h"

namespace brindlio {

namespace {
// Positions are 32-bit and 0xFFFFFFFF reports failure, so the largest usable stream ends
// one byte before it.
const uint64_t kLargestStream = kStorageIoFailure - 1ull;
}  // namespace

void StreamCursor::deselect() {
    entry_ = kNoEntry;
    size_ = 0;
    position_ = 0;
    inMiniStream_ = false;
    sectors_.reset();
    miniStream_ = nullptr;
}

BrindlioStatus StreamCursor::select(Document& document, uint32_t entryId) {
    deselect();
    const BrindlioStatus found = document.directory().streamStatus(entryId);
    if (found != kBrindlioOk) return found;
    const DirectoryEntry& stream = document.directory().entry(entryId);
    if (stream.size > kLargestStream) return kBrindlioStreamTooLarge;
    const uint32_t size = static_cast<uint32_t>(stream.size);
    // An empty stream has no sectors; its start sector means nothing.
    if (size > 0) {
        const bool small = size < kMiniStreamCutoff;
        const uint32_t shift = small ? kMiniSectorShift : document.sectorShift();
        const uint32_t count = static_cast<uint32_t>((uint64_t{size} + (1u << shift) - 1) >> shift);
        const AllocationTable& table = small ? document.miniFat() : document.fat();
        BrindlioStatus status = table.collectChain(stream.startSector, count, document.memory(), &sectors_);
        if (status == kBrindlioOk && small) status = document.miniStreamSectors(&miniStream_);
        if (status != kBrindlioOk) {
            deselect();
            return status;
        }
        inMiniStream_ = small;
    }
    entry_ = entryId;
    size_ = size;
    return kBrindlioOk;
}

BrindlioStatus StreamCursor::seek(uint32_t offset, uint32_t origin, uint32_t* position) {
    if (!hasStream()) return kBrindlioNoStreamSelected;
    // From the start the offset is unsigned; from the position or the end it is a signed
    // displacement.
    int64_t target;
    switch (origin) {
        case kSeekFromStart: target = offset; break;
        case kSeekFromCurrent: target = int64_t{position_} + static_cast<int32_t>(offset); break;
        case kSeekFromEnd: target = int64_t{size_} + static_cast<int32_t>(offset); break;
        default: return kBrindlioBadArgument;
    }
    if (target < 0 || target > int64_t{size_}) return kBrindlioSeekOutOfRange;
    position_ = static_cast<uint32_t>(target);
    *position = position_;
    return kBrindlioOk;
}

bool StreamCursor::locate(const Document& document, uint32_t position, uint64_t* fileOffset,
                          uint32_t* contiguous) const {
    const uint32_t shift = document.sectorShift();
    const uint32_t sectorMask = document.sectorSize() - 1;
    if (!inMiniStream_) {
        *fileOffset = document.sectorOffset(sectors_[position >> shift]) + (position & sectorMask);
        *contiguous = document.sectorSize() - (position & sectorMask);
        return true;
    }
    const uint32_t within = position & (kMiniSectorSize - 1);
    const uint64_t miniOffset = (uint64_t{sectors_[position >> kMiniSectorShift]} << kMiniSectorShift) + within;
    // Mini sectors were checked against the mini stream's size, which its sectors cover; the
    // test below only guards that promise.
    const uint64_t miniStreamSector = miniOffset >> shift;
    if (miniStreamSector >= miniStream_->size()) return false;
    *fileOffset = document.sectorOffset((*miniStream_)[static_cast<uint32_t>(miniStreamSector)]) +
                  (miniOffset & sectorMask);
    *contiguous = kMiniSectorSize - within;
    return true;
}

BrindlioStatus StreamCursor::read(const Document& document, void* buffer, uint32_t count, uint32_t* done) {
    if (!hasStream()) return kBrindlioNoStreamSelected;
    const uint32_t wanted = count < size_ - position_ ? count : size_ - position_;
    if (wanted > 0 && !buffer) return kBrindlioBadArgument;
    // Sectors that follow each other in the file are read with one call: a stream written in
    // one go is mostly contiguous, and the reader's 2,048-byte reads span several sectors.
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    uint64_t runOffset = 0;
    uint32_t runLength = 0;
    while (copied < wanted) {
        uint64_t offset;
        uint32_t contiguous;
        if (!locate(document, position_ + copied, &offset, &contiguous)) return kBrindlioChainTooShort;
        const uint32_t piece = contiguous < wanted - copied ? contiguous : wanted - copied;
        if (runLength > 0 && offset != runOffset + runLength) {
            const BrindlioStatus status = window_.read(document, runOffset, out, runLength);
            if (status != kBrindlioOk) return status;
            out += runLength;
            runLength = 0;
        }
        if (runLength == 0) runOffset = offset;
        runLength += piece;
        copied += piece;
    }
    if (runLength > 0) {
        const BrindlioStatus status = window_.read(document, runOffset, out, runLength);
        if (status != kBrindlioOk) return status;
    }
    position_ += wanted;
    *done = wanted;
    return kBrindlioOk;
}

}  // namespace brindlio
