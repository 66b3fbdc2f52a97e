// SPDX-License-Identifier: MIT
#include "testkit/document_builder.h"

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "common/document_header_layout.h"

namespace tarn::testing {

namespace {

// Builds the bytes of a Works test document from statements made in chained calls. The builder's
// calls only collect text, property runs, page values, font entries and direct pokes; stream()
// then lays them out on a fresh buffer, and the compound-file and memory-document calls wrap its
// result. Runs are sorted into 128-byte pages as they are added, so an oversized record throws at
// once, while page positions are fixed only in stream(). There each block goes after the current
// end of the stream and its position is written back into the header, and the pokes go in last so
// that they can override anything built.
constexpr size_t kHeaderSize = kDocumentHeaderSize;
constexpr size_t kSingleByteTextStart = kSingleByteVariantTextStart;
constexpr size_t kTwoByteTextStart = kChunkVariantTextStart;

// Stores the value low byte first. The buffer grows with zeros when the field ends past it, so
// callers may write at offsets that do not exist yet.
void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Low word first, so the four bytes are little-endian; growing the buffer is left to putU16.
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    putU16(bytes, offset, static_cast<uint16_t>(value));
    putU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

std::string u16Bytes(uint16_t value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
std::string u32Bytes(uint32_t value) { return u16Bytes(static_cast<uint16_t>(value)) + u16Bytes(static_cast<uint16_t>(value >> 16)); }

// Appends a block at the next 16-byte boundary after the stream's end; returns its position.
size_t appendBlock(std::vector<uint8_t>& bytes, size_t size) {
    // A size of 515 gives position 528; a size already on a boundary, such as 512, is kept. The
    // resize fills both the gap and the block with zeros.
    size_t position = (bytes.size() + 15) / 16 * 16;
    bytes.resize(position + size, 0);
    return position;
}

using builder_detail::PropertyPages;
using builder_detail::StatedPage;
using builder_detail::StatedRun;

constexpr size_t kPropertyPageSize = 128;
constexpr size_t kPageCountByte = 127;
constexpr uint32_t kParaRecordPrefix = 3;

std::invalid_argument badInput(const std::string& what) { return std::invalid_argument("DocumentBuilder: " + what); }

uint32_t textPosition(uint32_t textOffset) { return static_cast<uint32_t>(kSingleByteTextStart) + textOffset; }

// The bytes a page of these runs needs: n + 1 start positions, n offset bytes, each distinct
// record once (its length byte and its bytes) and the count byte.
size_t pageBytesNeeded(const std::vector<StatedRun>& runs) {
    // Holds whole records, so only byte-for-byte equal ones share storage, the same rule
    // layoutPage follows when it places them. The two must agree, or a page accepted here could
    // overflow there.
    std::set<std::string> records;
    size_t recordBytes = 0;
    for (const StatedRun& run : runs)
        if (run.record && records.insert(*run.record).second) recordBytes += 1 + run.record->size();
    // One run with an 8-byte record needs 8 + 1 + 9 + 1 = 19 bytes; a second run with an equal
    // record adds only 5. Runs without records need 5n + 5 bytes, so at most 24 fit in 128, and
    // the default limit of 60 runs a page is never what ends a page.
    return 4 * (runs.size() + 1) + runs.size() + recordBytes + 1;
}

// The page: starts from byte 0 (the unused last entry holding the text's end), offsets after
// them, records placed downward from the count byte as Works places them.
std::vector<uint8_t> layoutPage(const StatedPage& stated, uint32_t textEnd) {
    // Raw pages bypass the layout, so their starts, offsets and count byte may contradict each
    // other. addRaw has already padded them to 128 bytes.
    if (stated.raw) return *stated.raw;
    std::vector<uint8_t> page(kPropertyPageSize, 0);
    const size_t count = stated.runs.size();
    for (size_t i = 0; i < count; ++i) putU32(page, 4 * i, stated.runs[i].fc);
    putU32(page, 4 * count, textEnd);
    std::map<std::string, uint8_t> placed;
    // The first record ends just below byte 127: with 8 property bytes its length byte lands at
    // 127 - 9 = 118, and the next distinct record's at 109. Nothing here checks for a collision
    // with the offsets growing upward; PropertyPages::add has made sure of the room.
    size_t recordsStart = kPageCountByte;
    for (size_t i = 0; i < count; ++i) {
        const std::optional<std::string>& record = stated.runs[i].record;
        // Zero stays for a run without a record. No placed record can have that offset, because
        // byte 0 belongs to the first start position.
        uint8_t offset = 0;
        if (record) {
            auto found = placed.find(*record);
            if (found != placed.end()) {
                offset = found->second;
            } else {
                recordsStart -= 1 + record->size();
                offset = static_cast<uint8_t>(recordsStart);
                // An empty record still takes this one length byte and so gets a nonzero offset,
                // which keeps it distinct from having no record.
                page[recordsStart] = static_cast<uint8_t>(record->size());
                std::memcpy(page.data() + recordsStart + 1, record->data(), record->size());
                placed.emplace(*record, offset);
            }
        }
        // The offset bytes follow the count + 1 start positions of four bytes each: with two runs
        // they are bytes 12 and 13.
        page[4 * count + 4 + i] = offset;
    }
    page[kPageCountByte] = static_cast<uint8_t>(count);
    return page;
}

// Lays out one kind's pages at 128-byte multiples after the stream's end, then their bin table,
// and points the header at it.
void appendPropertyPages(std::vector<uint8_t>& bytes, const PropertyPages& kind, uint32_t textEnd, size_t posField,
                         size_t sizeField) {
    // With no pages stated, the header's position and size fields for this kind stay as they are,
    // zero unless a poke sets them.
    if (kind.pages.empty()) return;
    std::vector<uint16_t> pageNumbers;
    std::vector<uint32_t> firstPositions;
    for (const StatedPage& stated : kind.pages) {
        const std::vector<uint8_t> page = layoutPage(stated, textEnd);
        // Pages must start on a multiple of 128 because the bin table names them by position /
        // 128. A stream of 544 bytes puts the next page at 640, which is page number 5.
        const size_t position = (bytes.size() + kPropertyPageSize - 1) / kPropertyPageSize * kPropertyPageSize;
        bytes.resize(position + kPropertyPageSize, 0);
        std::memcpy(bytes.data() + position, page.data(), kPropertyPageSize);
        pageNumbers.push_back(static_cast<uint16_t>(position / kPropertyPageSize));
        // Read back from the finished page, not from the run list, so that a raw page is listed
        // under whatever its own first four bytes say.
        firstPositions.push_back(static_cast<uint32_t>(page[0] | page[1] << 8 | page[2] << 16 | page[3] << 24));
    }
    // The table has one more position than pages; this closing entry ends the last page's range.
    firstPositions.push_back(textEnd);
    const size_t n = pageNumbers.size();
    // n + 1 positions of four bytes and n page numbers of two: 4(n + 1) + 2n, so two pages give 16
    // bytes.
    const size_t tableSize = 6 * n + 4;
    const size_t table = appendBlock(bytes, tableSize);
    for (size_t i = 0; i <= n; ++i) putU32(bytes, table + 4 * i, firstPositions[i]);
    // Page numbers start right after all the positions, at 4(n + 1): byte 12 of the table when
    // there are two pages.
    for (size_t i = 0; i < n; ++i) putU16(bytes, table + 4 * (n + 1) + 2 * i, pageNumbers[i]);
    putU32(bytes, posField, static_cast<uint32_t>(table));
    putU16(bytes, sizeField, static_cast<uint16_t>(tableSize));
}

}  // namespace

namespace builder_detail {

// Puts the run on the last page if it may still grow, otherwise on a new one. Runs are neither
// sorted nor checked for rising positions, so a test can state them out of order. A limit of 0 or
// 1 runs a page gives each run its own page.
void PropertyPages::add(StatedRun run) {
    const bool current = !pages.empty() && !pages.back().raw && !breakBeforeNext && pages.back().runs.size() < runsPerPage;
    if (current) {
        // Tried on a copy, so a run that does not fit leaves the current page unchanged.
        std::vector<StatedRun> trial = pages.back().runs;
        trial.push_back(run);
        if (pageBytesNeeded(trial) <= kPropertyPageSize) {
            pages.back().runs.push_back(std::move(run));
            return;
        }
    }
    StatedPage page;
    page.runs.push_back(std::move(run));
    // A lone run needs 11 bytes besides its record, so the longest record accepted is 117 bytes.
    // The throw comes before the push, leaving the pages as they were.
    if (pageBytesNeeded(page.runs) > kPropertyPageSize) throw badInput("a run whose record does not fit a page");
    pages.push_back(std::move(page));
    // Cleared only when a page is begun here, so a break asked for before the first run, or twice
    // in a row, makes no empty page.
    breakBeforeNext = false;
}

// A raw page also ends the page before it, since add never appends to a raw one.
void PropertyPages::addRaw(const std::vector<uint8_t>& page) {
    if (page.size() > kPropertyPageSize) throw badInput("a raw page of more than 128 bytes");
    StatedPage stated;
    stated.raw = page;
    // A page given with fewer than 128 bytes gets 0 in its last byte, which is the run count.
    stated.raw->resize(kPropertyPageSize, 0);
    pages.push_back(std::move(stated));
}

}  // namespace builder_detail

std::string charPropertyBytes(const CharProps& props) {
    std::string bytes(8, '\0');
    bytes[0] = static_cast<char>((props.bold ? 1 : 0) | (props.italic ? 2 : 0) | (props.underline ? 4 : 0));
    bytes[2] = static_cast<char>(props.font);
    // Bit 13 of a little-endian word is bit 5 of its high byte, hence 0x20 in byte 3 for the word
    // at byte 2.
    bytes[3] = static_cast<char>(props.strikeout ? 0x20 : 0);
    bytes[4] = static_cast<char>(props.halfPoints);
    bytes[7] = static_cast<char>(props.colorIndex);
    return bytes;
}

namespace para {

// word(18, 720) gives the bytes 12 D0 02 in hex: the opcode, then 0x02D0 low byte first.
std::string word(uint8_t opcode, uint16_t value) { return static_cast<char>(opcode) + u16Bytes(value); }
std::string alignment(uint8_t value) { return std::string{static_cast<char>(5), static_cast<char>(value)}; }

// All added positions come first and all their type bytes after them, not in pairs. No deletions
// and one stop {1440, 0x09} give 00 01 A0 05 09 in hex.
std::string changeList(const std::vector<uint16_t>& deleted, const std::vector<std::pair<uint16_t, uint8_t>>& added) {
    std::string list(1, static_cast<char>(deleted.size()));
    for (uint16_t position : deleted) list += u16Bytes(position);
    list += static_cast<char>(added.size());
    for (const auto& stop : added) list += u16Bytes(stop.first);
    for (const auto& stop : added) list += static_cast<char>(stop.second);
    return list;
}

std::string tabs(const std::vector<uint16_t>& deleted, const std::vector<std::pair<uint16_t, uint8_t>>& added) {
    const std::string list = changeList(deleted, added);
    // The list takes 2 bytes, plus 2 for each deleted stop and 3 for each added one. Staying
    // within 255 also keeps both counts within their single bytes.
    if (list.size() > 255) throw badInput("a tab-stop change list longer than its length byte can say");
    return std::string{static_cast<char>(15), static_cast<char>(list.size())} + list;
}

}  // namespace para

DocumentBuilder::DocumentBuilder(Variant variant) : variant_(variant) {}

// Character and paragraph runs are collected for every variant, but stream() writes them only for
// FE04 and FE06.
DocumentBuilder& DocumentBuilder::charRun(uint32_t textOffset, const CharProps& props) {
    return charRunBytes(textOffset, charPropertyBytes(props));
}

DocumentBuilder& DocumentBuilder::charRunBytes(uint32_t textOffset, std::string_view propertyBytes) {
    charPages_.add({textPosition(textOffset), std::string(propertyBytes)});
    return *this;
}

DocumentBuilder& DocumentBuilder::charRunWithoutRecord(uint32_t textOffset) {
    charPages_.add({textPosition(textOffset), std::nullopt});
    return *this;
}

DocumentBuilder& DocumentBuilder::charPageBreak() {
    charPages_.breakBeforeNext = true;
    return *this;
}

DocumentBuilder& DocumentBuilder::charRunsPerPage(size_t count) {
    charPages_.runsPerPage = count;
    return *this;
}

DocumentBuilder& DocumentBuilder::rawCharPage(const std::vector<uint8_t>& page) {
    charPages_.addRaw(page);
    return *this;
}

DocumentBuilder& DocumentBuilder::paraRun(uint32_t textOffset, std::string_view entries) {
    // The prefix is three zero bytes and counts toward the record's length: a three-byte entry
    // such as para::word makes a record of 6.
    return paraRunRecord(textOffset, std::string(kParaRecordPrefix, '\0') + std::string(entries));
}

DocumentBuilder& DocumentBuilder::paraRunRecord(uint32_t textOffset, std::string_view recordBytes) {
    paraPages_.add({textPosition(textOffset), std::string(recordBytes)});
    return *this;
}

DocumentBuilder& DocumentBuilder::paraRunWithoutRecord(uint32_t textOffset) {
    paraPages_.add({textPosition(textOffset), std::nullopt});
    return *this;
}

DocumentBuilder& DocumentBuilder::paraPageBreak() {
    paraPages_.breakBeforeNext = true;
    return *this;
}

DocumentBuilder& DocumentBuilder::paraRunsPerPage(size_t count) {
    paraPages_.runsPerPage = count;
    return *this;
}

DocumentBuilder& DocumentBuilder::rawParaPage(const std::vector<uint8_t>& page) {
    paraPages_.addRaw(page);
    return *this;
}

DocumentBuilder& DocumentBuilder::font(uint8_t index, std::string_view name) {
    // Checked before anything is appended, so a refused name leaves the font table intact.
    if (name.size() > 255) throw badInput("a font name longer than its length byte can say");
    fontTable_ += static_cast<char>(index);
    // Each entry is the index, a zero byte, the name's length and the name without a terminator.
    fontTable_ += '\0';
    fontTable_ += static_cast<char>(name.size());
    fontTable_.append(name);
    return *this;
}

DocumentBuilder& DocumentBuilder::fontTableBytes(std::string_view bytes) {
    fontTable_.append(bytes);
    return *this;
}

DocumentBuilder& DocumentBuilder::text(std::string_view bytes) {
    text_.append(bytes);
    return *this;
}

DocumentBuilder& DocumentBuilder::text16(std::u16string_view units) {
    // Each unit is stored low byte first in the same buffer that text() fills, so calls to either
    // join up in order.
    for (char16_t unit : units) text_ += u16Bytes(static_cast<uint16_t>(unit));
    return *this;
}

DocumentBuilder& DocumentBuilder::text16Bytes(std::string_view bytes) { return text(bytes); }

std::array<uint32_t, 9> WorksPage::values() const {
    return {top, bottom, left, right, height, width, 0, noHeaderOnFirstPage ? 1u : 0u, noFooterOnFirstPage ? 1u : 0u};
}

// Replaces any page stated earlier and sends an FE06 document's page to a block; FE04 uses header
// words whatever the flag says.
DocumentBuilder& DocumentBuilder::pageSetup(const std::array<uint32_t, 9>& values, uint16_t fe06BlockSize) {
    pageSetup_ = values;
    fe06BlockSize_ = fe06BlockSize;
    fe06PageInHeader_ = false;
    return *this;
}

DocumentBuilder& DocumentBuilder::page(const WorksPage& page, FE06PageStore fe06Store) {
    // Must come before the flag is set, because pageSetup resets it to the block form.
    pageSetup(page.values());
    fe06PageInHeader_ = fe06Store == FE06PageStore::kHeaderWords;
    return *this;
}

DocumentBuilder& DocumentBuilder::rangeEnds(uint32_t headerEnd, uint32_t footerEnd) {
    headerEnd_ = headerEnd;
    footerEnd_ = footerEnd;
    return *this;
}

DocumentBuilder& DocumentBuilder::statedTextLength(uint32_t length) {
    // Changes only what the header says. The text written, and the text end given to the property
    // pages, still follow the real text.
    statedLength_ = length;
    return *this;
}

DocumentBuilder& DocumentBuilder::setU16(size_t offset, uint16_t value) { return setBytes(offset, u16Bytes(value)); }
DocumentBuilder& DocumentBuilder::setU32(size_t offset, uint32_t value) { return setBytes(offset, u32Bytes(value)); }

DocumentBuilder& DocumentBuilder::setBytes(size_t offset, std::string_view bytes) {
    // Only recorded here and applied at the end of stream(), in call order, so where two pokes
    // overlap the later one wins.
    pokes_.emplace_back(offset, std::string(bytes));
    return *this;
}

// Leaves the builder unchanged, so it can be called again, also after more statements. The Chunk
// variant uses only the text, the stated length and the pokes.
std::vector<uint8_t> DocumentBuilder::stream() const {
    std::vector<uint8_t> bytes(kHeaderSize, 0);
    const uint32_t length = statedLength_.value_or(static_cast<uint32_t>(text_.size()));

    if (variant_ == Variant::Chunk) {
        std::memcpy(bytes.data(), "CHNKWKS", kChunkSignatureSize);
        // The first "TEXT" tag arms the scan; the second carries the text's position and length.
        std::memcpy(bytes.data() + 8, "TEXT", 4);
        std::memcpy(bytes.data() + 16, "TEXT", 4);
        // The text is inserted right after the header, so this position is true only while the
        // header size and the two-byte text start are equal.
        putU32(bytes, 20, static_cast<uint32_t>(kTwoByteTextStart));
        putU32(bytes, 24, length);
        bytes.insert(bytes.end(), text_.begin(), text_.end());
    } else {
        putU16(bytes, kMagic, variant_ == Variant::FE04 ? kMagicFE04 : kMagicFE06);
        // No header or footer range unless a test asks for one.
        putU32(bytes, kHeaderCp, kRangeAbsent);
        putU32(bytes, kFooterCp, kRangeAbsent);
        putU32(bytes, kTextStartField, static_cast<uint32_t>(kSingleByteTextStart));
        // One more than the position after the text: three bytes from 256 occupy 256 to 258, and
        // the field says 260. The property pages use 259 as their text end.
        putU32(bytes, kTextEndField, static_cast<uint32_t>(kSingleByteTextStart) + length + 1);
        if (bytes.size() < kSingleByteTextStart + text_.size()) bytes.resize(kSingleByteTextStart + text_.size(), 0);
        std::memcpy(bytes.data() + kSingleByteTextStart, text_.data(), text_.size());
        if (bytes.size() < kHeaderSize) bytes.resize(kHeaderSize, 0);

        if (pageSetup_) {
            const auto& v = *pageSetup_;
            if (variant_ == Variant::FE04 || fe06PageInHeader_) {
                // Each value is cut to 16 bits here, and value 6 is written too, unlike in the
                // block form.
                for (size_t n = 0; n < 9; ++n) putU16(bytes, kFE04PageSetupOffset + 2 * n, static_cast<uint16_t>(v[n]));
            } else {
                const size_t block = appendBlock(bytes, fe06BlockSize_);
                std::vector<uint8_t> full(76, 0);
                for (size_t n = 0; n < 6; ++n) putU32(full, 4 * n, v[n]);
                putU32(full, 68, v[7]);
                putU32(full, 72, v[8]);
                // A block smaller than 76 bytes keeps just the front of the layout: 24 bytes hold
                // the six measures and neither flag. A larger one keeps zeros after byte 76.
                std::memcpy(bytes.data() + block, full.data(), std::min<size_t>(fe06BlockSize_, full.size()));
                putU16(bytes, kPageSetupPresent, 1);
                putU16(bytes, kPageSetupSize, fe06BlockSize_);
                putU32(bytes, kPageSetupPos, static_cast<uint32_t>(block));
            }
        }
        if (variant_ == Variant::FE06) {
            // The end positions are the last 16 bytes of a block: a 32-byte block, pair at +16.
            constexpr uint16_t kEndBlockBytes = 32;
            // Written for every FE06 document, with both ends 0 unless rangeEnds was called.
            const size_t block = appendBlock(bytes, kEndBlockBytes);
            const size_t pair = block + kEndBlockBytes - kRangeEndsFromEndBlockEnd;
            putU32(bytes, pair, headerEnd_);
            putU32(bytes, pair + 4, footerEnd_);
            putU32(bytes, kEndBlockPos, static_cast<uint32_t>(block));
            putU16(bytes, kEndBlockSize, kEndBlockBytes);
        }
        const uint32_t textEnd = textPosition(static_cast<uint32_t>(text_.size()));
        // Each call appends at the current end, so the character pages and their table come before
        // the paragraph ones. The text and the blocks above must already be in place.
        appendPropertyPages(bytes, charPages_, textEnd, kCharBinPos, kCharBinSize);
        appendPropertyPages(bytes, paraPages_, textEnd, kParaBinPos, kParaBinSize);
        if (!fontTable_.empty()) {
            const size_t table = appendBlock(bytes, fontTable_.size());
            std::memcpy(bytes.data() + table, fontTable_.data(), fontTable_.size());
            putU32(bytes, kFontTablePos, static_cast<uint32_t>(table));
            putU16(bytes, kFontTableSize, static_cast<uint16_t>(fontTable_.size()));
        }
    }
    // Last, so a poke can overwrite any header field, page or text byte set above. One past the
    // end lengthens the stream, with zeros in the gap.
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
    // Uses the writer's default options; compoundFile is the call that accepts others.
    return CompoundFileWriter().addStream(streamName, stream()).writeToTemporaryFile(".wps");
}

MemoryDocument DocumentBuilder::memoryDocument(const std::string& streamName) const {
    MemoryDocument document;
    document.withStream(streamName, stream());
    return document;
}

}  // namespace tarn::testing
