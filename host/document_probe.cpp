#include "host/document_probe.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/little_endian.h"
#include "host/storage_library.h"

namespace tarn::host {

namespace {

constexpr uint32_t kSingleByteTextStart = 256;
constexpr uint32_t kHeaderSize = 512;
constexpr uint16_t kMagicFE04 = 0xFE04, kMagicFE06 = 0xFE06;
constexpr uint32_t kChunkSignatureSize = 7;
constexpr uint32_t kRangeAbsent = 0xFFFFFFFFu;
// A range's text is looked through in pieces of this size for the carriage return that ends it.
constexpr uint32_t kScanPiece = 64 * 1024;

void* TARN_STDCALL allocate(HostAllocator*, uint32_t size) { return std::malloc(size ? size : 1); }
void TARN_STDCALL release(HostAllocator*, void* block) { std::free(block); }

// The storage library, loaded once for the process (the batch asks from many threads).
const StorageLibrary* storageLibrary() {
    static const std::unique_ptr<StorageLibrary> library = [] {
        std::string error;
        return StorageLibrary::load(&error);
    }();
    return library.get();
}

// The document stream of an open document, as the reader selects it.
class DocumentStream {
public:
    DocumentStream(const StorageLibrary& library, StorageHandle document) : io_(library.io()), document_(document) {}
    bool select() { return io_.selectStream(document_, "MN0") || io_.selectStream(document_, "CONTENTS"); }
    bool readAt(uint32_t position, void* buffer, uint32_t count) {
        return io_.seek(document_, position, kSeekFromStart) == position && io_.read(document_, buffer, count) == count;
    }
    uint32_t size() { return io_.seek(document_, 0, kSeekFromEnd); }

private:
    const StorageIo& io_;
    StorageHandle document_;
};

std::string rangeNeverEnds(const char* which, uint32_t start) {
    return std::string("the ") + which + " range announced at position " + std::to_string(start) +
           " never ends: the text after it is missing";
}

// FE04 ends a range at the first carriage return after its start.
bool carriageReturnFrom(DocumentStream& stream, uint32_t start, uint32_t textEnd) {
    std::vector<uint8_t> piece;
    for (uint32_t at = start; at < textEnd;) {
        const uint32_t count = textEnd - at < kScanPiece ? textEnd - at : kScanPiece;
        piece.resize(count);
        if (!stream.readAt(at, piece.data(), count)) return true;  // unreadable: the reader failed already
        if (std::memchr(piece.data(), 0x0D, count)) return true;
        at += count;
    }
    return false;
}

bool isChunkSignature(const uint8_t* header) {
    return std::memcmp(header, "CHNKWKS", kChunkSignatureSize) == 0 || std::memcmp(header, "CHNKINK", kChunkSignatureSize) == 0;
}

}  // namespace

DocumentProbe probeDocument(const std::string& path) {
    DocumentProbe probe;
    std::vector<std::string>& warnings = probe.warnings;
    const StorageLibrary* library = storageLibrary();
    if (!library) {
        probe.looksReadable = true;  // nothing to look with: the conversion will tell
        return probe;
    }
    HostAllocator allocator{0, &allocate, &release};
    std::string error;
    const StorageDocument document = library->openDocument(path, &allocator, &error);
    if (!document) return probe;
    DocumentStream stream(*library, document.get());
    uint8_t header[kHeaderSize];
    if (!stream.select() || !stream.readAt(0, header, sizeof header)) return probe;
    const ByteView view = viewOf(header);
    const uint16_t magic = view.u16Or0(0);
    probe.looksReadable = isChunkSignature(header) || magic == kMagicFE04 || magic == kMagicFE06;
    if (isChunkSignature(header) || (magic != kMagicFE04 && magic != kMagicFE06)) return probe;

    // The reader reads the text from offset 256, as long as the header says: the text end less
    // one, less the stated start.
    const uint32_t streamSize = stream.size();
    const uint32_t length = view.u32Or0(38) - 1u - view.u32Or0(34);
    if (static_cast<int32_t>(length) <= 0) {
        if (streamSize != 0xFFFFFFFFu && streamSize > kSingleByteTextStart)
            warnings.push_back("the document's header gives no text although its stream holds " +
                               std::to_string(streamSize - kSingleByteTextStart) + " bytes after the text start");
        return probe;
    }
    const uint32_t textEnd = kSingleByteTextStart + length;

    // The reader keeps a range out of the body from its start to its end: the first carriage
    // return after the start in FE04, the stored end position in FE06.
    struct Range {
        const char* which;
        uint32_t start;
        size_t endOffset;  // of its stored end in the FE06 end pair
    };
    const Range ranges[] = {
        {"header", view.u32Or0(26), 0},
        {"footer", view.u32Or0(30), 4},
    };
    // FE06 keeps the ranges' end positions, counted from the text start, in the last 16 bytes
    // of the block that header offsets 170 and 174 locate.
    uint8_t endPair[8] = {};
    bool haveEnds = false;
    if (magic == kMagicFE06) {
        const uint32_t position = view.u32Or0(170) + view.u16Or0(174) - 16u;
        haveEnds = stream.readAt(position, endPair, sizeof endPair);
    }
    for (const Range& range : ranges) {
        if (range.start == kRangeAbsent || range.start < kSingleByteTextStart || range.start >= textEnd) continue;
        bool endsInText = true;
        if (magic == kMagicFE04) {
            endsInText = carriageReturnFrom(stream, range.start, textEnd);
        } else if (haveEnds) {
            const uint32_t stored = viewOf(endPair).u32Or0(range.endOffset);
            const bool absent = stored == 0xFFFFFF00u || stored == 0xFFFFFE00u;
            endsInText = absent || stored + kSingleByteTextStart <= textEnd;
        }
        if (!endsInText) warnings.push_back(rangeNeverEnds(range.which, range.start));
    }
    return probe;
}

std::string warningLine(const std::string& path, const std::string& warning) {
    return "tarn: " + path + ": warning: " + warning + "\n";
}

}  // namespace tarn::host
