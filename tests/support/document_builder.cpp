/*
 * Turns the text, page values and range ends that a test states into the bytes of a document
 * stream. The setters only record state. stream() lays out the header, the text and the blocks
 * afresh from that state on each call, so one builder can be written out repeatedly and changed in
 * between. The recorded pokes go in last and so win over whatever the layout wrote. The
 * compound-file and in-memory outputs both wrap the result of stream().
 */
#include "tests/support/document_builder.h"

#include <cstring>

namespace tarn::testing {

namespace {

constexpr size_t kHeaderSize = 512;
constexpr size_t kSingleByteTextStart = 256;
constexpr size_t kTwoByteTextStart = 512;

// Stores the low byte first whatever the host's byte order, so 0xFE04 becomes 04 FE. A write past
// the end grows the vector, with zeros filling the gap.
void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    putU16(bytes, offset, static_cast<uint16_t>(value));
    putU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

std::string u16Bytes(uint16_t value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
std::string u32Bytes(uint32_t value) { return u16Bytes(static_cast<uint16_t>(value)) + u16Bytes(static_cast<uint16_t>(value >> 16)); }

// Appends a block at the next 16-byte boundary after the stream's end; returns its position.
size_t appendBlock(std::vector<uint8_t>& bytes, size_t size) {
    // Rounds up to a multiple of 16: a stream of 513 bytes puts the block at 528, while one of 512
    // puts it at 512 with no gap.
    size_t position = (bytes.size() + 15) / 16 * 16;
    bytes.resize(position + size, 0);
    return position;
}

}  // namespace

DocumentBuilder::DocumentBuilder(Variant variant) : variant_(variant) {}

DocumentBuilder& DocumentBuilder::text(std::string_view bytes) {
    // All the text setters append to this one string, so the order of their calls is the order of
    // the bytes in the stream.
    text_.append(bytes);
    return *this;
}

DocumentBuilder& DocumentBuilder::text16(std::u16string_view units) {
    for (char16_t unit : units) text_ += u16Bytes(static_cast<uint16_t>(unit));
    return *this;
}

DocumentBuilder& DocumentBuilder::text16Bytes(std::string_view bytes) { return text(bytes); }

DocumentBuilder& DocumentBuilder::pageSetup(const std::array<uint32_t, 9>& values, uint16_t fe06BlockSize) {
    pageSetup_ = values;
    fe06BlockSize_ = fe06BlockSize;
    return *this;
}

DocumentBuilder& DocumentBuilder::rangeEnds(uint32_t headerEnd, uint32_t footerEnd) {
    headerEnd_ = headerEnd;
    footerEnd_ = footerEnd;
    return *this;
}

DocumentBuilder& DocumentBuilder::statedTextLength(uint32_t length) {
    statedLength_ = length;
    return *this;
}

// Becomes a poke like any other: it reaches the stream only after the layout is done, and so can
// overwrite a header field the layout fills.
DocumentBuilder& DocumentBuilder::setU16(size_t offset, uint16_t value) { return setBytes(offset, u16Bytes(value)); }
DocumentBuilder& DocumentBuilder::setU32(size_t offset, uint32_t value) { return setBytes(offset, u32Bytes(value)); }

DocumentBuilder& DocumentBuilder::setBytes(size_t offset, std::string_view bytes) {
    // Keeps its own copy, so the caller's view need not outlive the call. Pokes are applied in
    // call order, and where two overlap the later one wins.
    pokes_.emplace_back(offset, std::string(bytes));
    return *this;
}

std::vector<uint8_t> DocumentBuilder::stream() const {
    std::vector<uint8_t> bytes(kHeaderSize, 0);
    // A stated length changes only the header fields derived from it; the whole text is still
    // written, so the two can be made to disagree.
    const uint32_t length = statedLength_.value_or(static_cast<uint32_t>(text_.size()));

    // The page setup and the range ends are not used for this variant; only the text, the stated
    // length and the pokes shape the stream.
    if (variant_ == Variant::Chunk) {
        std::memcpy(bytes.data(), "CHNKWKS", 7);
        // The first "TEXT" tag arms the scan; the second carries the text's position and length.
        std::memcpy(bytes.data() + 8, "TEXT", 4);
        std::memcpy(bytes.data() + 16, "TEXT", 4);
        putU32(bytes, 20, static_cast<uint32_t>(kTwoByteTextStart));
        putU32(bytes, 24, length);
        // The vector is still exactly 512 bytes long here, which is what makes the text start at
        // the position just written to the header.
        bytes.insert(bytes.end(), text_.begin(), text_.end());
    } else {
        putU16(bytes, 0, variant_ == Variant::FE04 ? 0xFE04 : 0xFE06);
        // No header or footer range unless a test asks for one.
        putU32(bytes, 26, 0xFFFFFFFFu);
        putU32(bytes, 30, 0xFFFFFFFFu);
        putU32(bytes, 34, static_cast<uint32_t>(kSingleByteTextStart));
        // One more than the end of the text: 8 bytes of text give 256 + 8 + 1 = 265.
        putU32(bytes, 38, static_cast<uint32_t>(kSingleByteTextStart) + length + 1);
        // Text of up to 256 bytes fits inside the 512-byte header. 300 bytes grow the stream to
        // 556, and the blocks below then follow the text.
        if (bytes.size() < kSingleByteTextStart + text_.size()) bytes.resize(kSingleByteTextStart + text_.size(), 0);
        std::memcpy(bytes.data() + kSingleByteTextStart, text_.data(), text_.size());
        if (bytes.size() < kHeaderSize) bytes.resize(kHeaderSize, 0);

        if (pageSetup_) {
            const auto& v = *pageSetup_;
            if (variant_ == Variant::FE04) {
                // Values land at 100, 102 and so on up to 116, each cut to its low 16 bits.
                for (size_t n = 0; n < 9; ++n) putU16(bytes, 100 + 2 * n, static_cast<uint16_t>(v[n]));
            } else {
                const size_t block = appendBlock(bytes, fe06BlockSize_);
                // The full 76 bytes are built apart and then copied as far as the block size
                // allows. A size of 70 keeps the first six values but only two bytes of v[7], and
                // drops v[8]; a size above 76 leaves zeros at the end.
                std::vector<uint8_t> full(76, 0);
                for (size_t n = 0; n < 6; ++n) putU32(full, 4 * n, v[n]);
                putU32(full, 68, v[7]);
                putU32(full, 72, v[8]);
                std::memcpy(bytes.data() + block, full.data(), std::min<size_t>(fe06BlockSize_, full.size()));
                putU16(bytes, 156, 1);
                putU16(bytes, 158, fe06BlockSize_);
                putU32(bytes, 160, static_cast<uint32_t>(block));
            }
        }
        // Added to every FE06 stream, with both end positions zero if the test gave none. It comes
        // after the page-setup block, so its position depends on that block's size.
        if (variant_ == Variant::FE06) {
            // The end positions are the last 16 bytes of a block: a 32-byte block, pair at +16.
            const size_t block = appendBlock(bytes, 32);
            putU32(bytes, block + 16, headerEnd_);
            putU32(bytes, block + 20, footerEnd_);
            putU32(bytes, 170, static_cast<uint32_t>(block));
            putU16(bytes, 174, 32);
        }
    }
    // Must stay last, since it may overwrite header fields, text or blocks. A poke beyond the end
    // extends the stream, with zeros between.
    for (const auto& [offset, poke] : pokes_) {
        if (bytes.size() < offset + poke.size()) bytes.resize(offset + poke.size(), 0);
        std::memcpy(bytes.data() + offset, poke.data(), poke.size());
    }
    return bytes;
}

std::vector<uint8_t> DocumentBuilder::compoundFile(const std::string& streamName, CompoundFileOptions options) const {
    return CompoundFileWriter(options).addStream(streamName, stream()).build();
}

TemporaryFile DocumentBuilder::writeCompoundFile(const std::string& streamName) const {
    return CompoundFileWriter().addStream(streamName, stream()).writeToTemporaryFile(".wps");
}

MemoryDocument DocumentBuilder::memoryDocument(const std::string& streamName) const {
    MemoryDocument document;
    document.withStream(streamName, stream());
    return document;
}

}  // namespace tarn::testing
