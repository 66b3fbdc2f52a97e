// SPDX-License-Identifier: MIT
// States a Works document in a few lines of a test and writes its document stream, or a whole
// compound file holding it. Every later kind of content (property pages, fonts, strings,
// objects) is stated through the same builder.
//
//     auto stream = DocumentBuilder(Variant::FE04).text("abc\r\ndef").sectionWord(0x0803).stream();
#ifndef TARN_TESTS_SUPPORT_DOCUMENT_BUILDER_H
#define TARN_TESTS_SUPPORT_DOCUMENT_BUILDER_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/compound_file_writer.h"
#include "testkit/memory_storage.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {

enum class Variant { FE04, FE06, Chunk };

// A character run's properties as a test states them; written as a full 8-byte record.
//     CharProps{.halfPoints = 20, .colorIndex = 6, .bold = true}
struct CharProps {
    uint8_t font = 0;
    uint8_t halfPoints = 24;  // 12 points; 0 asks for the default size
    uint8_t colorIndex = 0;   // entry of the 16 built-in colours
    bool bold = false;        // bit 0 of byte 0 (attribute code 1)
    bool italic = false;      // bit 1 of byte 0 (attribute code 2)
    bool underline = false;   // bit 2 of byte 0 (attribute code 8)
    bool strikeout = false;   // bit 13 of the word at byte 2 (attribute code 4)
};

// The property bytes of a character record for props.
std::string charPropertyBytes(const CharProps& props);

// Paragraph property entries, an opcode byte and its operand each; concatenate them for a record.
//     para::word(18, 720) + para::alignment(1) + para::tabs({}, {{1440, 0x09}})
namespace para {
std::string word(uint8_t opcode, uint16_t value);  // opcodes 17 to 23
std::string alignment(uint8_t value);              // opcode 5
// A tab-stop change list alone: the positions to delete, then the stops to add with their type
// bytes (bits 0-1 type, bits 3-5 leader).
std::string changeList(const std::vector<uint16_t>& deleted, const std::vector<std::pair<uint16_t, uint8_t>>& added);
// Opcode 15 with its length byte and a change list.
std::string tabs(const std::vector<uint16_t>& deleted, const std::vector<std::pair<uint16_t, uint8_t>>& added);
}  // namespace para

namespace builder_detail {
// One kind of property pages being stated: its pages in order, each a run list or raw bytes.
struct StatedRun {
    uint32_t fc;
    std::optional<std::string> record;  // the bytes after the length byte; none: offset byte 0
};
struct StatedPage {
    std::vector<StatedRun> runs;
    std::optional<std::vector<uint8_t>> raw;
};
struct PropertyPages {
    std::vector<StatedPage> pages;
    size_t runsPerPage = 60;
    bool breakBeforeNext = false;
    void add(StatedRun run);
    void addRaw(const std::vector<uint8_t>& page);
};
}  // namespace builder_detail

// A page as Works stores it, in twips: six words in the order top, bottom, left and right
// margin, page height, page width (the page-layout token gives them as width, height, left,
// top, right, bottom), and the two first-page flags. The defaults are what Works writes for a
// new document: a Letter page with 1-inch top and bottom and 1.25-inch side margins.
struct WorksPage {
    uint32_t top = 1440, bottom = 1440, left = 1800, right = 1800, height = 15840, width = 12240;
    bool noHeaderOnFirstPage = false;  // value 7
    bool noFooterOnFirstPage = false;  // value 8
    // Page values 0 to 8 in the document's order (6 is never read).
    std::array<uint32_t, 9> values() const;
};

// Where an FE06 document keeps its page: in the header words FE04 uses (as every FE06 file Works
// has been seen to write, with no page-setup block), or in a page-setup block the header points
// at.
enum class FE06PageStore { kHeaderWords, kBlock };

class DocumentBuilder {
public:
    explicit DocumentBuilder(Variant variant = Variant::FE04);

    // Single-byte text (FE04, FE06), appended; it starts at stream offset 256.
    DocumentBuilder& text(std::string_view bytes);
    // Two-byte text (chunk variant), appended as UTF-16LE code units from offset 512.
    DocumentBuilder& text16(std::u16string_view units);
    // Raw two-byte text bytes, for odd lengths and other oddities.
    DocumentBuilder& text16Bytes(std::string_view bytes);

    DocumentBuilder& sectionWord(uint16_t word) { return setU16(142, word); }
    DocumentBuilder& sectionValue(uint16_t value) { return setU16(144, value); }
    DocumentBuilder& headerRangeStart(uint32_t cp) { return setU32(26, cp); }
    DocumentBuilder& footerRangeStart(uint32_t cp) { return setU32(30, cp); }
    DocumentBuilder& headerString(uint32_t position, uint16_t length) { return setU32(58, position).setU16(62, length); }
    DocumentBuilder& footerString(uint32_t position, uint16_t length) { return setU32(64, position).setU16(68, length); }
    // Page values 0 to 8 (6 is never read). FE04: 16-bit words in the header; FE06: a
    // page-setup block of blockSize bytes (76 holds them all) after the text.
    DocumentBuilder& pageSetup(const std::array<uint32_t, 9>& values, uint16_t fe06BlockSize = 76);
    // The page by what each value measures, stored where real documents keep it: FE04 header
    // words; FE06 header words, or a full page-setup block when asked.
    DocumentBuilder& page(const WorksPage& page, FE06PageStore fe06Store = FE06PageStore::kHeaderWords);
    // FE06: the stored header and footer end positions (counted from the text start at 256).
    DocumentBuilder& rangeEnds(uint32_t headerEnd, uint32_t footerEnd);
    // The text length the header states, overriding the length of the text given.
    DocumentBuilder& statedTextLength(uint32_t length);

    // Character runs, each beginning at a text offset (stream position 256 + offset). Runs go on
    // the current page, in the order given, while it has room for their positions, offsets and
    // records (equal records are stored once) and fewer than charRunsPerPage runs; otherwise a
    // new page begins. The pages are laid out at 128-byte multiples after the text and listed by
    // a bin table.
    DocumentBuilder& charRun(uint32_t textOffset, const CharProps& props = {});
    // A run with exactly these property bytes: L is their count, so "" gives a record with L = 0.
    DocumentBuilder& charRunBytes(uint32_t textOffset, std::string_view propertyBytes);
    // A run whose offset byte is 0: it has no record.
    DocumentBuilder& charRunWithoutRecord(uint32_t textOffset);
    DocumentBuilder& charPageBreak();
    DocumentBuilder& charRunsPerPage(size_t count);
    // A page of exactly these bytes (padded with zeros to 128), for pages no run list can state.
    DocumentBuilder& rawCharPage(const std::vector<uint8_t>& page);

    // Paragraph runs, laid out like the character runs. entries are the record's property
    // entries, after its three uninterpreted bytes; "" gives a record of L = 3, which registers
    // nothing.
    DocumentBuilder& paraRun(uint32_t textOffset, std::string_view entries);
    // The record's bytes after its length byte, prefix included, for records shorter than three.
    DocumentBuilder& paraRunRecord(uint32_t textOffset, std::string_view recordBytes);
    // A run whose offset byte is 0: registered, with every property zero.
    DocumentBuilder& paraRunWithoutRecord(uint32_t textOffset);
    DocumentBuilder& paraPageBreak();
    DocumentBuilder& paraRunsPerPage(size_t count);
    DocumentBuilder& rawParaPage(const std::vector<uint8_t>& page);

    // A font table entry: font index, name length, name. Entries follow in the order given.
    DocumentBuilder& font(uint8_t index, std::string_view name);
    // Font table bytes appended as they are, for tables no entry list can state.
    DocumentBuilder& fontTableBytes(std::string_view bytes);

    // Direct header pokes for cases no method names.
    DocumentBuilder& setU16(size_t offset, uint16_t value);
    DocumentBuilder& setU32(size_t offset, uint32_t value);
    DocumentBuilder& setBytes(size_t offset, std::string_view bytes);

    // The document stream: the 512-byte header (text from 256 overlaps its unused second half),
    // then the text, then the blocks that the header points at.
    std::vector<uint8_t> stream() const;
    // A compound file whose stream "MN0" (or the name given) holds the document stream.
    std::vector<uint8_t> compoundFile(const std::string& streamName = "MN0", CompoundFileOptions options = {}) const;
    TemporaryFile writeCompoundFile(const std::string& streamName = "MN0") const;
    // The in-memory storage double's document, with the stream under the name given.
    MemoryDocument memoryDocument(const std::string& streamName = "MN0") const;

private:
    Variant variant_;
    std::string text_;
    std::vector<std::pair<size_t, std::string>> pokes_;
    std::optional<std::array<uint32_t, 9>> pageSetup_;
    uint16_t fe06BlockSize_ = 76;
    bool fe06PageInHeader_ = false;
    uint32_t headerEnd_ = 0;
    uint32_t footerEnd_ = 0;
    std::optional<uint32_t> statedLength_;
    builder_detail::PropertyPages charPages_;
    builder_detail::PropertyPages paraPages_;
    std::string fontTable_;
};

}  // namespace tarn::testing

#endif
