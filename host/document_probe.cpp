// SPDX-License-Identifier: MIT
#include "host/document_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/document_header_layout.h"
#include "common/little_endian.h"
#include "host/compound_file_reasons.h"
#include "host/failure_reasons.h"
#include "host/neighbour_files.h"
#include "host/storage_library.h"

namespace tarn::host {

namespace {

// An unknown header is shown by so many of its first bytes.
constexpr uint32_t kHeaderBytesShown = 8;
// A formatting bin table of n entries holds n + 1 stream positions, then n page numbers; each
// page is a 128-byte block at its number times 128.
constexpr uint32_t kBinPositionSize = 4, kBinEntrySize = 6, kBinTableSmallest = kBinPositionSize + kBinEntrySize;
constexpr uint32_t kPropertyPageBytes = 128;
// A range's text is looked through in pieces of this size for the carriage return that ends it.
constexpr uint32_t kScanPiece = 64 * 1024;

void* TARN_STDCALL allocate(HostAllocator*, uint32_t size) { return std::malloc(size ? size : 1); }
void TARN_STDCALL release(HostAllocator*, void* block) { std::free(block); }

// The document stream of an open document, as the reader selects it: MN0, or else CONTENTS.
// What fails on the way is kept in *failure.
class DocumentStream {
public:
    DocumentStream(const StorageLibrary& library, StorageHandle document, std::optional<Failure>* failure)
        : library_(library), io_(library.io()), document_(document), failure_(*failure) {}

    bool select() {
        uint32_t refusals[2] = {};
        const char* const names[] = {"MN0", "CONTENTS"};
        for (int i = 0; i < 2; ++i) {
            name_ = names[i];
            if (io_.selectStream(document_, name_)) {
                size_ = io_.seek(document_, 0, kSeekFromEnd);
                return size_ != kStorageIoFailure || fail(library_.lastStatus(document_));
            }
            refusals[i] = library_.lastStatus(document_);
        }
        // A stream that is there but cannot be reached is damage; two that are not there say
        // which file this is instead.
        for (int i = 0; i < 2; ++i) {
            name_ = names[i];
            if (refusals[i] != kBrindlioNoSuchStream) return fail(refusals[i]);
        }
        const Neighbour neighbour = neighbourOf(library_, document_);
        failure_ = neighbour.named ? Failure{*neighbour.named}
                                   : Failure{FailureReason::kNoWorksStream, whatTheFileHolds(library_, document_, neighbour.guess)};
        return false;
    }
    uint32_t size() const { return size_; }

    // Exactly count bytes at position; a read that cannot be done is said in *failure, `what`
    // naming the bytes for a stream that ends before them.
    bool readAt(uint32_t position, void* buffer, uint32_t count, const char* what) {
        if (uint64_t{position} + count > size_) return endsEarly(uint64_t{position} + count, what);
        if (io_.seek(document_, position, kSeekFromStart) == position && io_.read(document_, buffer, count) == count)
            return true;
        return fail(library_.lastStatus(document_));
    }
    // Whether the stream holds the bytes up to end; said in *failure when not.
    bool reaches(uint64_t end, const char* what) { return end <= size_ || endsEarly(end, what); }

private:
    bool fail(uint32_t status) {
        failure_ = storageFailure(library_, status, name_);
        return false;
    }
    bool endsEarly(uint64_t end, const char* what) {
        failure_ = Failure{FailureReason::kTruncatedStream, std::string(": ") + name_ + " holds " + std::to_string(size_) +
                                                                " bytes, " + what + " ends at byte " + std::to_string(end)};
        return false;
    }

    const StorageLibrary& library_;
    const StorageIo& io_;
    StorageHandle document_;
    std::optional<Failure>& failure_;
    const char* name_ = "";
    uint32_t size_ = 0;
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
        if (!stream.readAt(at, piece.data(), count, "its text")) return true;  // the reader fails there too
        if (std::memchr(piece.data(), 0x0D, count)) return true;
        at += count;
    }
    return false;
}

bool isChunkSignature(const uint8_t* header, uint32_t size) {
    return size >= kChunkSignatureSize && (std::memcmp(header, "CHNKWKS", kChunkSignatureSize) == 0 ||
                                           std::memcmp(header, "CHNKINK", kChunkSignatureSize) == 0);
}

// "unknown document header 34 12 00 00 00 00 00 00": the first bytes of the stream, as a hex
// dump shows them.
Failure unknownHeader(const uint8_t* header, uint32_t size) {
    std::string text;
    for (uint32_t i = 0; i < size && i < kHeaderBytesShown; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", header[i]);
        text += byte;
    }
    return Failure{FailureReason::kUnknownHeader, text};
}

// A formatting bin table and the 128-byte property pages it lists: the reader reads the table
// and its first page when it opens the document, the other pages as the text reaches them.
bool binTableReachable(DocumentStream& stream, ByteView header, size_t positionField, size_t sizeField,
                       const char* table, const char* page) {
    const uint32_t position = header.u32Or0(positionField), size = header.u16Or0(sizeField);
    if (size == 0) return true;
    std::vector<uint8_t> bytes(size);
    if (!stream.readAt(position, bytes.data(), size, table)) return false;
    // n entries: n + 1 stream positions, then n page numbers.
    if (size < kBinTableSmallest) return true;
    const uint32_t count = (size - kBinPositionSize) / kBinEntrySize;
    const ByteView view{bytes.data(), bytes.size()};
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t pageAt = uint64_t{view.u16Or0(kBinPositionSize * (count + 1) + 2 * i)} * kPropertyPageBytes;
        if (!stream.reaches(pageAt + kPropertyPageBytes, page)) return false;
    }
    return true;
}

// FE06 keeps the header and footer range ends in the last 16 bytes of the block that header
// offsets 170 and 174 locate; the position wraps as the reader's does.
uint32_t endBlockPairAt(ByteView header) {
    return header.u32Or0(kEndBlockPos) + header.u16Or0(kEndBlockSize) - kRangeEndsFromEndBlockEnd;
}

// Everything the reader reads when it opens an FE04 or FE06 document, and the text it reads
// after, lies within the stream.
bool structuresReachable(DocumentStream& stream, ByteView header, bool fe06) {
    if (!binTableReachable(stream, header, kCharBinPos, kCharBinSize, "its character formatting table", "a character formatting page") ||
        !binTableReachable(stream, header, kParaBinPos, kParaBinSize, "its paragraph formatting table", "a paragraph formatting page"))
        return false;
    struct Block {
        const char* what;
        uint64_t position;
        uint32_t size;
        bool read;  // whether the reader reads it
    };
    const Block blocks[] = {
        {"its font table", header.u32Or0(kFontTablePos), header.u16Or0(kFontTableSize), true},
        {"its page setup", header.u32Or0(kPageSetupPos), header.u16Or0(kPageSetupSize),
         fe06 && header.u16Or0(kPageSetupPresent) != 0},
        {"its object table", header.u32Or0(kObjectTablePos), header.u16Or0(kObjectTableSize), true},
        {"its header and footer ends", endBlockPairAt(header), 8, fe06},
    };
    for (const Block& block : blocks)
        if (block.read && block.size != 0 && !stream.reaches(block.position + block.size, block.what)) return false;
    const int32_t length = static_cast<int32_t>(header.u32Or0(kTextEndField) - 1u - header.u32Or0(kTextStartField));
    return length <= 0 || stream.reaches(uint64_t{kSingleByteVariantTextStart} + static_cast<uint32_t>(length), "its text");
}

// What the header costs the document (see the header of this file).
void warnAboutTheHeader(DocumentStream& stream, ByteView view, uint16_t magic, std::vector<std::string>& warnings) {
    // The reader reads the text from offset 256, as long as the header says: the text end less
    // one, less the stated start.
    const uint32_t streamSize = stream.size();
    const uint32_t length = view.u32Or0(kTextEndField) - 1u - view.u32Or0(kTextStartField);
    if (static_cast<int32_t>(length) <= 0) {
        if (streamSize > kSingleByteVariantTextStart)
            warnings.push_back("the document's header gives no text although its stream holds " +
                               std::to_string(streamSize - kSingleByteVariantTextStart) + " bytes after the text start");
        return;
    }
    const uint32_t textEnd = kSingleByteVariantTextStart + length;

    // The reader keeps a range out of the body from its start to its end: the first carriage
    // return after the start in FE04, the stored end position in FE06.
    struct Range {
        const char* which;
        uint32_t start;
        size_t endOffset;  // of its stored end in the FE06 end pair
    };
    const Range ranges[] = {
        {"header", view.u32Or0(kHeaderCp), 0},
        {"footer", view.u32Or0(kFooterCp), 4},
    };
    // FE06 keeps the ranges' end positions counted from the text start.
    uint8_t endPair[8] = {};
    bool haveEnds = false;
    if (magic == kMagicFE06) {
        haveEnds = stream.readAt(endBlockPairAt(view), endPair, sizeof endPair, "its header and footer ends");
    }
    for (const Range& range : ranges) {
        if (range.start == kRangeAbsent || range.start < kSingleByteVariantTextStart || range.start >= textEnd) continue;
        bool endsInText = true;
        if (magic == kMagicFE04) {
            endsInText = carriageReturnFrom(stream, range.start, textEnd);
        } else if (haveEnds) {
            const uint32_t stored = viewOf(endPair).u32Or0(range.endOffset);
            const bool absent = stored == 0xFFFFFF00u || stored == 0xFFFFFE00u;
            endsInText = absent || stored + kSingleByteVariantTextStart <= textEnd;
        }
        if (!endsInText) warnings.push_back(rangeNeverEnds(range.which, range.start));
    }
}

// A property page's run count in its last byte; each run i has a record offset at byte
// 4 * (count + 1) + i, and a record at a nonzero offset o starts with its length byte.
constexpr uint32_t kPageCountByte = kPropertyPageBytes - 1, kMostRuns = 60;
constexpr uint32_t kLongestCharRecord = 80, kShortestParaRecord = 3;

// Why the reader cannot load this page, as it judges one (see findDamagedFormatting); empty
// when it can. An offset byte or a length byte outside the page, as the reader reads it, is a
// run it does not register, not damage.
std::string pageDamage(const uint8_t (&page)[kPropertyPageBytes], bool character) {
    const uint32_t count = page[kPageCountByte];
    // A paragraph page with a count the reader does not take is passed over: its runs are lost,
    // not the document.
    if (count == 0 || count > kMostRuns) {
        if (!character) return "";
        return count == 0 ? "a run count of 0" : "a run count of " + std::to_string(count) + ", above 60";
    }
    for (uint32_t run = 0; run < count; ++run) {
        const uint32_t offsetAt = kBinPositionSize * (count + 1) + run;
        if (offsetAt >= kPropertyPageBytes) break;
        const uint32_t offset = page[offsetAt];
        if (offset == 0 || offset >= kPropertyPageBytes) continue;
        const uint32_t length = page[offset];
        if (character ? length > kLongestCharRecord : length < kShortestParaRecord)
            return "a property record of " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
                   (character ? ", above 80" : ", below 3");
    }
    return "";
}

// The first damage of one formatting table; empty when the reader can load all of it.
std::string firstTableDamage(DocumentStream& stream, ByteView header, size_t positionField, size_t sizeField,
                             bool character) {
    const uint32_t position = header.u32Or0(positionField), size = header.u16Or0(sizeField);
    if (size == 0) return "";
    const uint64_t tableEnd = uint64_t{position} + size;
    if (tableEnd > stream.size())
        return "its table lies past the end of the stream (bytes " + std::to_string(position) + " to " +
               std::to_string(tableEnd) + " of " + std::to_string(stream.size()) + ")";
    std::vector<uint8_t> bytes(size);
    if (!stream.readAt(position, bytes.data(), size, "its table") || size < kBinTableSmallest) return "";
    const uint32_t count = (size - kBinPositionSize) / kBinEntrySize;
    const ByteView table{bytes.data(), bytes.size()};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t block = table.u16Or0(kBinPositionSize * (count + 1) + 2 * i);
        const uint64_t pageAt = uint64_t{block} * kPropertyPageBytes;
        const std::string at = "damaged property page at block " + std::to_string(block);
        if (pageAt + kPropertyPageBytes > stream.size())
            return at + " (past the end of the stream, which holds " + std::to_string(stream.size()) + " bytes)";
        uint8_t page[kPropertyPageBytes];
        if (!stream.readAt(static_cast<uint32_t>(pageAt), page, kPropertyPageBytes, "a property page")) return "";
        const std::string why = pageDamage(page, character);
        if (!why.empty()) return at + " (" + why + ")";
    }
    return "";
}

}  // namespace

std::vector<DamagedFormatting> findDamagedFormatting(const OpenedDocument& document) {
    std::vector<DamagedFormatting> found;
    const StorageLibrary* library = StorageLibrary::shared();
    if (document.failure() || !library) return found;
    HostAllocator allocator{0, &allocate, &release};
    const StorageDocument opened(document.openIn(*library, &allocator, nullptr),
                                 StorageDocumentCloser{library->io().closeDocument});
    if (!opened) return found;
    std::optional<Failure> failure;  // a look that cannot be made names no damage
    DocumentStream stream(*library, opened.get(), &failure);
    uint8_t header[kDocumentHeaderSize] = {};
    if (!stream.select() || !stream.readAt(0, header, kDocumentHeaderSize, "its header")) return found;
    const ByteView view = viewOf(header);
    const uint16_t magic = view.u16Or0(0);
    if (magic != kMagicFE04 && magic != kMagicFE06) return found;
    const struct {
        uint32_t table;
        size_t positionField, sizeField;
    } tables[] = {{kCharacterTable, kCharBinPos, kCharBinSize}, {kParagraphTable, kParaBinPos, kParaBinSize}};
    for (const auto& table : tables) {
        std::string damage =
            firstTableDamage(stream, view, table.positionField, table.sizeField, table.table == kCharacterTable);
        if (!damage.empty()) found.push_back({table.table, std::move(damage)});
    }
    return found;
}

std::optional<Failure> fileFailure(const std::string& path) { return OpenedDocument(path).failure(); }

DocumentProbe probeDocument(const std::string& path) {
    const OpenedDocument document(path);
    return probeDocument(document);
}

DocumentProbe probeDocument(const OpenedDocument& document) {
    DocumentProbe probe;
    probe.failure = document.failure();
    if (probe.failure) return probe;
    const StorageLibrary* library = StorageLibrary::shared();
    if (!library) {
        probe.looksReadable = true;  // nothing to look with: the conversion will tell
        return probe;
    }
    HostAllocator allocator{0, &allocate, &release};
    uint32_t status = kBrindlioOk;
    const StorageDocument opened(document.openIn(*library, &allocator, &status), StorageDocumentCloser{library->io().closeDocument});
    if (!opened) {
        probe.failure = storageFailure(*library, status);
        return probe;
    }
    DocumentStream stream(*library, opened.get(), &probe.failure);
    if (!stream.select()) return probe;
    // The reader reads the whole header at once; its first bytes say what the stream is, even
    // when it is too short to hold the rest.
    uint8_t header[kDocumentHeaderSize] = {};
    const uint32_t present = stream.size() < kDocumentHeaderSize ? stream.size() : kDocumentHeaderSize;
    if (!stream.readAt(0, header, present, "its header")) return probe;
    // A stream without so much as a first word ends early, whatever it was meant to be.
    if (present < sizeof(uint16_t) && !stream.reaches(kDocumentHeaderSize, "its header")) return probe;
    const ByteView view = viewOf(header);
    const uint16_t magic = view.u16Or0(0);
    const bool chunk = isChunkSignature(header, present);
    if (!chunk && magic != kMagicFE04 && magic != kMagicFE06) {
        // Another program's stream of the same name: its file may say whose it is.
        const Neighbour neighbour = neighbourOf(*library, opened.get());
        probe.failure = neighbour.named ? Failure{*neighbour.named} : unknownHeader(header, present);
        if (neighbour.guess) probe.failure->detail += std::string(" (") + neighbour.guess + "?)";
        return probe;
    }
    if (!stream.reaches(kDocumentHeaderSize, "its header")) return probe;
    if (!chunk) {
        if (!structuresReachable(stream, view, magic == kMagicFE06)) return probe;
        warnAboutTheHeader(stream, view, magic, probe.warnings);
    }
    probe.looksReadable = !probe.failure;
    return probe;
}

std::string warningLine(const std::string& path, const std::string& warning) {
    return "tarn: " + path + ": warning: " + warning + "\n";
}

}  // namespace tarn::host
