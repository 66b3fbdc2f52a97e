// SPDX-License-Identifier: MIT
#include "testkit/damaged_formatting_documents.h"

#include <functional>
#include <stdexcept>

#include "common/document_header_layout.h"
#include "testkit/compound_file_writer.h"
#include "testkit/document_builder.h"

namespace tarn::testing {

namespace {

// A formatting page is 128 bytes: with n runs it starts with n + 1 four-byte entries, then one
// byte per run giving the place of that run's record within the page, and its very last byte, 127,
// holds n.
constexpr size_t kPageBytes = 128, kCountByte = 127;
// At 115 bytes a paragraph this makes 172,500 bytes of text, with the last run starting at
// 172,385.
constexpr uint32_t kLongParagraphs = 1500;

// Three paragraphs, a character run and a paragraph run starting at each, one run to a page:
// three pages of each kind.
DocumentBuilder soundDocument(bool fe06, bool characterRuns, bool paragraphRuns, bool longText) {
    DocumentBuilder document(fe06 ? Variant::FE06 : Variant::FE04);
    if (longText) {
        // Many fills' worth of paragraphs, a run of each kind starting at each: the fills before
        // the damaged page, the last, have written their text by the time it is reached.
        const std::string paragraph = std::string(90, 'w') + " and the rest of a line\r\n";
        for (uint32_t i = 0; i < kLongParagraphs; ++i) {
            document.text(paragraph);
            // Runs are placed by byte offset in the text: 90 + 25 = 115 bytes a paragraph, so
            // paragraph 2 starts at 230. The size, bold and alignment cycles below give
            // neighbouring paragraphs different properties.
            const uint32_t at = i * static_cast<uint32_t>(paragraph.size());
            if (characterRuns) document.charRun(at, CharProps{.halfPoints = static_cast<uint8_t>(20 + i % 8), .bold = i % 2 == 1});
            if (paragraphRuns) document.paraRun(at, para::alignment(static_cast<uint8_t>(i % 3)));
        }
        return document;
    }
    // The line breaks count towards the offsets: the first line takes 13 bytes and the second 17,
    // so the paragraphs start at 0, 13 and 30. The runs below repeat these numbers and must move
    // with the text.
    document.text("Plain words\r\nbold words\there\r\nthe last line\r\n").font(0, "Arial").font(1, "Courier New");
    // The short cases name pages 0, 1 and 2 outright. With more runs to a page, the later pages
    // would not exist and pageEntryAt would throw.
    document.charRunsPerPage(1).paraRunsPerPage(1);
    if (characterRuns) {
        document.charRun(0, CharProps{.font = 1, .halfPoints = 20});
        document.charRun(13, CharProps{.halfPoints = 28, .bold = true});
        document.charRun(30, CharProps{.colorIndex = 6, .italic = true});
    }
    if (paragraphRuns) {
        document.paraRun(0, para::word(18, 720) + para::alignment(1));
        document.paraRun(13, para::tabs({}, {{1440, 0x09}}) + para::word(22, 240));
        document.paraRun(30, para::alignment(2));
    }
    return document;
}

// Little-endian. The top byte is widened to unsigned before its shift, because a promoted int
// could not hold a value of 128 or more moved up 24 bits. Reads past the end throw
// std::out_of_range.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}
uint16_t u16At(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
void putU16At(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}
void putU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Where entry `page` of a formatting table keeps its block number.
size_t pageEntryAt(const std::vector<uint8_t>& stream, bool character, size_t page) {
    const size_t table = u32At(stream, character ? kCharBinPos : kParaBinPos);
    const size_t count = (u16At(stream, character ? kCharBinSize : kParaBinSize) - 4) / 6;
    if (page >= count) throw std::logic_error("no such formatting page");
    return table + 4 * (count + 1) + 2 * page;
}
uint16_t blockOf(const std::vector<uint8_t>& stream, bool character, size_t page) {
    return u16At(stream, pageEntryAt(stream, character, page));
}
// Byte `at` of a page, and the length byte of its first run's record.
uint8_t& pageByte(std::vector<uint8_t>& stream, bool character, size_t page, size_t at) {
    // Blocks are counted from the start of the stream in units of 128 bytes, so byte 127 of block
    // 5 is stream byte 767. The reference points into the vector and lasts only until that
    // reallocates.
    return stream.at(size_t{blockOf(stream, character, page)} * kPageBytes + at);
}
// Finds the record through the page's own run count, so the count must still be intact when this
// is called. With one run, the byte at 4 * 2 = 8 gives the record's place, and the record opens
// with its length.
uint8_t& firstRecordLength(std::vector<uint8_t>& stream, bool character, size_t page) {
    const size_t count = pageByte(stream, character, page, kCountByte);
    return pageByte(stream, character, page, pageByte(stream, character, page, 4 * (count + 1)));
}

struct Damage {
    const char* name;
    bool fe06;
    bool longText;
    bool character;  // which formatting it drops
    // Breaks the stream and gives what the tool says of it, after "... formatting dropped: ".
    std::function<std::string(std::vector<uint8_t>&)> apply;
    // Set when the text is damaged as well: no warning is then expected, and the string from apply
    // goes unused.
    bool textToo = false;
};

// Looks up the block number in the table as it stands now, so a case that overwrites the number
// reports the new one. It never reads the page itself and so works for a block outside the stream.
std::string atBlock(const std::vector<uint8_t>& stream, bool character, size_t page, const std::string& why) {
    return "damaged property page at block " + std::to_string(blockOf(stream, character, page)) + " (" + why + ")";
}

// No fault is injected into the container: it stays well formed, and the damage lies only in the
// bytes of its one stream.
std::vector<uint8_t> compoundFileOf(const std::vector<uint8_t>& stream) {
    return CompoundFileWriter().addStream("MN0", stream).build();
}

}  // namespace

std::vector<DamagedFormattingDocument> damagedFormattingDocuments() {
    // Reasons are compared as text, so the numbers in them must follow the bytes written. The bad
    // counts and lengths mostly sit one step outside the limit their message names, such as 61
    // against 60 or 2 against 3.
    const Damage damages[] = {
        // The second page: the fill that reaches it fails.
        {"char-count-0-fe04.wps", false, false, true,
         [](std::vector<uint8_t>& s) {
             pageByte(s, true, 1, kCountByte) = 0;
             return atBlock(s, true, 1, "a run count of 0");
         }},
        {"char-count-0-fe06.wps", true, false, true,
         [](std::vector<uint8_t>& s) {
             pageByte(s, true, 1, kCountByte) = 0;
             return atBlock(s, true, 1, "a run count of 0");
         }},
        // The first page: the open fails.
        {"char-count-61-fe04.wps", false, false, true,
         [](std::vector<uint8_t>& s) {
             pageByte(s, true, 0, kCountByte) = 61;
             return atBlock(s, true, 0, "a run count of 61, above 60");
         }},
        {"char-record-81-fe04.wps", false, false, true,
         [](std::vector<uint8_t>& s) {
             firstRecordLength(s, true, 2) = 81;
             return atBlock(s, true, 2, "a property record of 81 bytes, above 80");
         }},
        {"char-page-past-the-end-fe04.wps", false, false, true,
         [](std::vector<uint8_t>& s) {
             // Block 0x7FFF is 32767, which would start at byte 4,194,176. The message is built
             // after the write and therefore names block 32767.
             putU16At(s, pageEntryAt(s, true, 1), 0x7FFF);
             return atBlock(s, true, 1, "past the end of the stream, which holds " + std::to_string(s.size()) + " bytes");
         }},
        {"char-table-past-the-end-fe06.wps", true, false, true,
         [](std::vector<uint8_t>& s) {
             const uint32_t position = static_cast<uint32_t>(s.size()) + 4096;
             putU32At(s, kCharBinPos, position);
             // The message is put together here because atBlock would look for the block number
             // through the moved table and throw. The size field is left alone, so a 22-byte table
             // in a stream of 2048 bytes is reported as bytes 6144 to 6166 of 2048.
             return "its table lies past the end of the stream (bytes " + std::to_string(position) + " to " +
                    std::to_string(position + u16At(s, kCharBinSize)) + " of " + std::to_string(s.size()) + ")";
         }},
        {"para-record-2-fe04.wps", false, false, false,
         [](std::vector<uint8_t>& s) {
             firstRecordLength(s, false, 1) = 2;
             return atBlock(s, false, 1, "a property record of 2 bytes, below 3");
         }},
        {"para-record-0-fe06.wps", true, false, false,
         [](std::vector<uint8_t>& s) {
             firstRecordLength(s, false, 0) = 0;
             return atBlock(s, false, 0, "a property record of 0 bytes, below 3");
         }},
        {"para-page-past-the-end-fe06.wps", true, false, false,
         [](std::vector<uint8_t>& s) {
             putU16At(s, pageEntryAt(s, false, 2), 0x7FFF);
             return atBlock(s, false, 2, "past the end of the stream, which holds " + std::to_string(s.size()) + " bytes");
         }},
        // Text that runs past the end of the stream, besides a damaged page: it still fails.
        // A long document whose last character page is damaged: its fills before that page
        // have given their text already.
        {"char-count-0-late-fe04.wps", false, true, true,
         [](std::vector<uint8_t>& s) {
             // The long document leaves the number of runs per page to the builder, so the last
             // page is worked out from the table's size: 154 bytes mean 25 pages, the last being
             // 24.
             const size_t last = (u16At(s, kCharBinSize) - 4) / 6 - 1;
             pageByte(s, true, last, kCountByte) = 0;
             return atBlock(s, true, last, "a run count of 0");
         }},
        {"para-record-1-late-fe06.wps", true, true, false,
         [](std::vector<uint8_t>& s) {
             const size_t last = (u16At(s, kParaBinSize) - 4) / 6 - 1;
             firstRecordLength(s, false, last) = 1;
             return atBlock(s, false, last, "a property record of 1 byte, below 3");
         }},
        {"char-count-0-and-text-past-the-end-fe04.wps", false, false, true,
         [](std::vector<uint8_t>& s) {
             pageByte(s, true, 1, kCountByte) = 0;
             // Moves the end of the text 65,536 bytes further on, while the text itself is only 45
             // bytes long.
             putU32At(s, kTextEndField, u32At(s, kTextEndField) + 0x10000);
             return std::string();
         },
         true},
    };
    std::vector<DamagedFormattingDocument> documents;
    for (const Damage& damage : damages) {
        DamagedFormattingDocument document;
        document.name = damage.name;
        std::vector<uint8_t> stream = soundDocument(damage.fe06, true, true, damage.longText).stream();
        // Must be packed before apply runs, which changes the stream in place.
        document.unharmed = compoundFileOf(stream);
        const std::string why = damage.apply(stream);
        document.damaged = compoundFileOf(stream);
        // Keeps only the other kind of formatting: for character damage the arguments become false
        // and true, giving a document with paragraph runs alone.
        document.withoutDropped =
            soundDocument(damage.fe06, !damage.character, damage.character, damage.longText).compoundFile();
        document.textDamaged = damage.textToo;
        if (!damage.textToo)
            document.warnings.push_back(std::string(damage.character ? "character" : "paragraph") +
                                        " formatting dropped: " + why);
        documents.push_back(std::move(document));
    }
    return documents;
}

}  // namespace tarn::testing
