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

#include "tests/support/compound_file_writer.h"
#include "tests/support/memory_storage.h"
#include "tests/support/temporary_file.h"

namespace tarn::testing {

enum class Variant { FE04, FE06, Chunk };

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
    // FE06: the stored header and footer end positions (counted from the text start at 256).
    DocumentBuilder& rangeEnds(uint32_t headerEnd, uint32_t footerEnd);
    // The text length the header states, overriding the length of the text given.
    DocumentBuilder& statedTextLength(uint32_t length);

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
    uint32_t headerEnd_ = 0;
    uint32_t footerEnd_ = 0;
    std::optional<uint32_t> statedLength_;
};

}  // namespace tarn::testing

#endif
