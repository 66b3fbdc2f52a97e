// SPDX-License-Identifier: MIT
// The documents Works wrote, taken apart and put together again with the testkit's builder: each
// real document stream is decoded into what the reader reads of it (the header fields, the text,
// the character and paragraph property pages, the fonts, the page, the header and footer ranges),
// a document is built from those values alone, and the reader must give the rebuilt document
// exactly the token streams it gives the real one (main text, header, footer). The rebuilt
// stream is decoded too and must hold the same structures, its property pages byte for byte and
// its header bytes but for the fields listed as beyond the builder. So a builder that writes a
// value in the wrong place, or lays out a page as no Works file does, fails here rather than
// agreeing with a reader that shares its mistake.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/little_endian.h"
#include "testkit/document_builder.h"
#include "testkit/temporary_file.h"
#include "host/document_session.h"
#include "host/token_stream.h"
#include "tests/support/reader_harness.h"
#include "tests/support/storage_test_support.h"
#include "tool/cfb_command.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSingleByteTextStart = 256;  // where the reader starts reading FE04 and FE06 text
constexpr size_t kTwoByteTextStart = 512;     // and two-byte text
constexpr size_t kPropertyPage = 128;

// A stream's bytes read with bounds checks: a field that does not lie inside them fails the test
// and reads as zero (or as no bytes), so a decoder mistake or an odd file never reads past them.
class CheckedBytes {
public:
    CheckedBytes(const std::vector<uint8_t>& bytes, std::string what)
        : view_{bytes.data(), bytes.size()}, what_(std::move(what)) {}

    size_t size() const { return view_.size; }
    uint8_t u8(size_t at) const { return fits(at, 1) ? view_.u8Or0(at) : 0; }
    uint16_t u16(size_t at) const { return fits(at, 2) ? view_.u16Or0(at) : 0; }
    uint32_t u32(size_t at) const { return fits(at, 4) ? view_.u32Or0(at) : 0; }
    std::string bytes(size_t at, size_t count) const {
        if (!fits(at, count)) return {};
        return std::string(reinterpret_cast<const char*>(view_.data) + at, count);
    }
    // The count bytes at `at`, as a view of their own named `what`.
    CheckedBytes part(size_t at, size_t count, const std::string& what) const {
        CheckedBytes sub = *this;
        sub.what_ = what_ + ", " + what;
        sub.view_ = fits(at, count) ? view_.sub(at, count) : ByteView{view_.data, 0};
        return sub;
    }

private:
    bool fits(size_t at, size_t count) const {
        if (view_.has(at, count)) return true;
        ADD_FAILURE() << what_ << ": " << count << " bytes at " << at << " lie outside its " << view_.size << " bytes";
        return false;
    }
    ByteView view_;
    std::string what_;
};

// One run of a property page: where it starts, and the bytes of its record after the length byte
// (none when its offset byte is 0).
struct DecodedRun {
    uint32_t fc = 0;
    std::optional<std::string> record;
    bool operator==(const DecodedRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DecodedRun& run) {
    out << "run at " << run.fc;
    if (!run.record) return out << " without a record";
    out << ", record";
    for (unsigned char c : *run.record) out << " " << std::hex << static_cast<int>(c) << std::dec;
    return out;
}

struct DecodedPage {
    std::vector<DecodedRun> runs;
    std::vector<uint8_t> bytes;  // the 128 bytes as stored
};

// The pages a bin table lists. Its n + 1 positions are not read by the reader (the first run of
// each page, then the text end); they are kept to check that the builder writes what Works does.
struct DecodedPages {
    std::vector<uint32_t> binPositions;
    std::vector<DecodedPage> pages;
};

struct DecodedFont {
    uint8_t index = 0;
    uint8_t unread = 0;  // the entry's second byte, which the reader skips; 0 in both files, as the builder writes it
    std::string name;
    bool operator==(const DecodedFont&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DecodedFont& font) {
    return out << static_cast<int>(font.index) << "/" << static_cast<int>(font.unread) << " \"" << font.name << "\"";
}

// A stored header or footer string: its place, its length and its bytes.
struct DecodedString {
    uint32_t position = 0;
    uint16_t length = 0;
    std::string bytes;
    bool operator==(const DecodedString&) const = default;
};

// What the reader reads of a document stream, by the names the builder takes.
struct DecodedDocument {
    Variant variant = Variant::FE04;
    std::vector<uint8_t> stream;
    // The chunk variant: the text position its second "TEXT" entry gives, and the text the reader
    // reads (from 512, whatever the entry says, for the entry's length).
    uint32_t chunkTextPosition = 0;
    std::string twoByteText;
    // The single-byte variants: the text start and end the header states (the reader reads
    // end - 1 - start bytes from 256), and the bytes from 256 to the stated end, which in a Works
    // file are one more than the reader reads.
    uint32_t textStart = 0, textEnd = 0;
    std::string storedText;
    uint32_t headerCp = 0, footerCp = 0;
    uint16_t sectionWord = 0, sectionValue = 0;
    DecodedString headerString, footerString;
    WorksPage page;
    bool pageInBlock = false;  // FE06: a page-setup block rather than the header words
    uint16_t objectTableSize = 0;
    std::vector<DecodedFont> fonts;
    DecodedPages chars, paras;
    uint32_t headerEnd = 0, footerEnd = 0;  // FE06: the stored end-position pair
};

std::vector<uint8_t> documentStream(const fs::path& file, const std::string& streamName) {
    std::ostringstream out, err;
    EXPECT_EQ(tool::runCfbCommand({"cat", file.string(), streamName}, out, err), 0) << err.str();
    const std::string bytes = out.str();
    return {bytes.begin(), bytes.end()};
}

// A bin table at the header's position and size fields, and the pages it lists, each page's runs
// decoded as the reader decodes them.
DecodedPages decodePages(const CheckedBytes& stream, size_t positionField, size_t sizeField, const char* kind) {
    DecodedPages decoded;
    const uint16_t size = stream.u16(sizeField);
    if (size < 10) return decoded;  // a table that lists no page
    const CheckedBytes table = stream.part(stream.u32(positionField), size, std::string(kind) + " bin table");
    const size_t n = (size - 4) / 6;
    for (size_t i = 0; i <= n; ++i) decoded.binPositions.push_back(table.u32(4 * i));
    for (size_t i = 0; i < n; ++i) {
        const size_t number = table.u16(4 * (n + 1) + 2 * i);
        const std::string name = std::string(kind) + " page " + std::to_string(number);
        const CheckedBytes page = stream.part(number * kPropertyPage, kPropertyPage, name);
        DecodedPage out;
        const std::string bytes = page.bytes(0, page.size());
        out.bytes.assign(bytes.begin(), bytes.end());
        const size_t runs = page.u8(kPropertyPage - 1);
        for (size_t r = 0; r < runs; ++r) {
            DecodedRun run{page.u32(4 * r), std::nullopt};
            if (const uint8_t offset = page.u8(4 * (runs + 1) + r)) run.record = page.bytes(offset + 1u, page.u8(offset));
            out.runs.push_back(run);
        }
        decoded.pages.push_back(std::move(out));
    }
    return decoded;
}

// Entries of index, an unread byte, a name length and the name, to the table's end.
std::vector<DecodedFont> decodeFonts(const CheckedBytes& stream) {
    std::vector<DecodedFont> fonts;
    const uint16_t size = stream.u16(98);
    const CheckedBytes table = stream.part(stream.u32(94), size, "font table");
    for (size_t at = 0; size - at >= 3;) {
        const uint8_t length = table.u8(at + 2);
        if (3u + length > size - at) {
            ADD_FAILURE() << "a font name runs past the table at " << at;
            break;
        }
        fonts.push_back({table.u8(at), table.u8(at + 1), table.bytes(at + 3, length)});
        at += 3u + length;
    }
    return fonts;
}

DecodedString decodeString(const CheckedBytes& stream, size_t positionField, size_t lengthField) {
    DecodedString string{stream.u32(positionField), stream.u16(lengthField), {}};
    if (string.length) string.bytes = stream.bytes(string.position, string.length);
    return string;
}

// Works' page words in their order (top, bottom, left, right margin, height, width; value 6,
// which nothing reads; the two first-page flags), named as the builder names them.
WorksPage namedPage(const std::array<uint32_t, 9>& v) {
    return {.top = v[0], .bottom = v[1], .left = v[2], .right = v[3], .height = v[4], .width = v[5],
            .noHeaderOnFirstPage = v[7] != 0, .noFooterOnFirstPage = v[8] != 0};
}

DecodedDocument decodeDocument(std::vector<uint8_t> bytes, const std::string& what) {
    DecodedDocument d;
    d.stream = std::move(bytes);
    const CheckedBytes s(d.stream, what);
    if (s.bytes(0, 7) == "CHNKWKS" || s.bytes(0, 7) == "CHNKINK") {
        d.variant = Variant::Chunk;
        // The first "TEXT" tag of a pair arms the scan, the second carries position and length.
        bool armed = false;
        uint32_t length = 0;
        for (size_t at = 7; at + 4 <= kTwoByteTextStart; ++at) {
            if (s.bytes(at, 4) != "TEXT") continue;
            if (armed) {
                d.chunkTextPosition = s.u32(at + 4);
                length = s.u32(at + 8);
            }
            armed = !armed;
            at += 3;
        }
        d.twoByteText = s.bytes(kTwoByteTextStart, length);
        return d;
    }
    const uint16_t magic = s.u16(0);
    EXPECT_TRUE(magic == 0xFE04 || magic == 0xFE06) << what << ": magic " << std::hex << magic;
    d.variant = magic == 0xFE06 ? Variant::FE06 : Variant::FE04;
    d.headerCp = s.u32(26);
    d.footerCp = s.u32(30);
    d.textStart = s.u32(34);
    d.textEnd = s.u32(38);
    EXPECT_GE(d.textEnd, kSingleByteTextStart + 1) << what << ": a text end before the text";
    if (d.textEnd > kSingleByteTextStart) d.storedText = s.bytes(kSingleByteTextStart, d.textEnd - kSingleByteTextStart);
    d.chars = decodePages(s, 46, 50, "character");
    d.paras = decodePages(s, 52, 56, "paragraph");
    d.headerString = decodeString(s, 58, 62);
    d.footerString = decodeString(s, 64, 68);
    d.fonts = decodeFonts(s);
    std::array<uint32_t, 9> page{};
    d.pageInBlock = d.variant == Variant::FE06 && s.u16(156) != 0;
    if (d.pageInBlock) {
        const CheckedBytes block = s.part(s.u32(160), s.u16(158), "page-setup block");
        for (size_t n = 0; n < 6; ++n) page[n] = block.u32(4 * n);
        page[7] = block.u32(68);
        page[8] = block.u32(72);
    } else {
        for (size_t n = 0; n < 9; ++n) page[n] = s.u16(100 + 2 * n);
    }
    d.page = namedPage(page);
    d.objectTableSize = s.u16(132);
    d.sectionWord = s.u16(142);
    d.sectionValue = s.u16(144);
    if (d.variant == Variant::FE06) {
        const uint32_t pair = s.u32(170) + s.u16(174) - 16u;  // 32-bit arithmetic, as the reader's
        d.headerEnd = s.u32(pair);
        d.footerEnd = s.u32(pair + size_t{4});
    }
    return d;
}

// Runs added page by page, each real page begun anew, so that the builder lays out the same pages.
template <typename AddRun>
void addRuns(const DecodedPages& decoded, DocumentBuilder& builder, DocumentBuilder& (DocumentBuilder::*pageBreak)(),
             AddRun add) {
    for (size_t p = 0; p < decoded.pages.size(); ++p) {
        if (p > 0) (builder.*pageBreak)();
        for (const DecodedRun& run : decoded.pages[p].runs) add(static_cast<uint32_t>(run.fc - kSingleByteTextStart), run);
    }
}

DocumentBuilder rebuild(const DecodedDocument& d) {
    DocumentBuilder builder(d.variant);
    if (d.variant == Variant::Chunk) return builder.text16Bytes(d.twoByteText);
    // The stored text, and the length the header states. Works states a text end at the end of
    // the stored bytes, and its property pages and bin tables end their runs there; the reader
    // reads one byte less (in the header-and-footer file, the last line feed stays unread). So
    // the builder gets the stored bytes and the length the reader reads, and writes the same end.
    builder.text(d.storedText).statedTextLength(d.textEnd - 1 - static_cast<uint32_t>(kSingleByteTextStart));
    builder.headerRangeStart(d.headerCp).footerRangeStart(d.footerCp).sectionWord(d.sectionWord).sectionValue(d.sectionValue);
    if (d.variant == Variant::FE06) builder.rangeEnds(d.headerEnd, d.footerEnd);
    builder.page(d.page, d.pageInBlock ? FE06PageStore::kBlock : FE06PageStore::kHeaderWords);
    for (const DecodedFont& font : d.fonts) builder.font(font.index, font.name);
    addRuns(d.chars, builder, &DocumentBuilder::charPageBreak, [&](uint32_t offset, const DecodedRun& run) {
        if (run.record) builder.charRunBytes(offset, *run.record);
        else builder.charRunWithoutRecord(offset);
    });
    addRuns(d.paras, builder, &DocumentBuilder::paraPageBreak, [&](uint32_t offset, const DecodedRun& run) {
        if (run.record) builder.paraRunRecord(offset, *run.record);
        else builder.paraRunWithoutRecord(offset);
    });
    // A stored string goes where the real file has it (neither file has one).
    const DecodedString& header = d.headerString;
    const DecodedString& footer = d.footerString;
    if (header.length) builder.headerString(header.position, header.length).setBytes(header.position, header.bytes);
    if (footer.length) builder.footerString(footer.position, footer.length).setBytes(footer.position, footer.bytes);
    return builder;
}

// Header bytes of a real file that its rebuild does not hold, and why. Every other byte of the
// header (the first 256 bytes of a single-byte document, the 512 before two-byte text) is the
// same in both.
struct UnrebuiltField {
    size_t offset;
    size_t width;
    const char* what;
};

struct RealDocument {
    const char* file;
    const char* streamName;
    std::vector<UnrebuiltField> unrebuilt;
};

const RealDocument kRealDocuments[] = {
    {"fe06-header-footer.wps", "MN0",
     {
         // Words the reader never reads, which no builder method names.
         {2, 2, "a word after the magic (0x5001)"},
         {16, 6, "a u32 of 111408 and a word of 720"},
         {42, 4, "the stream's size (1018)"},
         {76, 4, "a position (660) with no size beside it"},
         {88, 4, "another such position (660)"},
         {112, 2, "page value 6 (1), which nothing reads and the named page has no place for"},
         {118, 10, "the page record's last words (720, 864, 0, 100, 0), which the reader does not read"},
         {128, 4, "the object table's position (660) beside its size 0: no table is read"},
         {164, 4, "the stream's size again"},
         // Placement: where the builder puts each table is its own (after the text, on 16-byte
         // and 128-byte boundaries); Works puts the pages inside the header's second half
         // (pages 3 and 4), the bin tables and the font table after them, and ends the stream
         // with a block of 340 bytes whose last 16 hold the range ends, where the builder's
         // block is 32 bytes with the same pair. The tables' contents are compared apart.
         {46, 4, "the character bin table's position"},
         {52, 4, "the paragraph bin table's position"},
         {94, 4, "the font table's position"},
         {170, 6, "the position and size of the block ending in the range ends"},
     }},
    {"chunk-wks.wps", "CONTENTS",
     {
         // The reader takes the text's length from the second "TEXT" tag and reads nothing
         // else of the header. Works writes a directory of 24-byte entries after the signature
         // (its text entry at 32, then FDPP, FDPC, STSH, SYID, SGP, INK, BTEP, BTEC, FONT, STRS,
         // PRNT, FRAM, TITL, DOP), whose chunks after the text (the fonts, styles, printer and
         // document properties) the builder cannot write and the reader never reads; the
         // builder writes the signature and the two tags alone, at 8 and 16.
         {7, 505, "the chunk directory"},
     }},
};

// The header bytes that differ, as offsets, apart from the listed fields.
std::vector<size_t> unlistedDifferences(const DecodedDocument& real, const DecodedDocument& rebuilt,
                                        const std::vector<UnrebuiltField>& listed) {
    const size_t headerEnd = real.variant == Variant::Chunk ? kTwoByteTextStart : kSingleByteTextStart;
    std::vector<size_t> differences;
    for (size_t at = 0; at < headerEnd; ++at) {
        bool isListed = false;
        for (const UnrebuiltField& field : listed) isListed = isListed || (at >= field.offset && at < field.offset + field.width);
        const int a = at < real.stream.size() ? real.stream[at] : -1;
        const int b = at < rebuilt.stream.size() ? rebuilt.stream[at] : -1;
        if (!isListed && a != b) differences.push_back(at);
    }
    return differences;
}

void expectSameStructures(const DecodedDocument& rebuilt, const DecodedDocument& real) {
    EXPECT_EQ(rebuilt.variant, real.variant);
    EXPECT_EQ(rebuilt.chunkTextPosition, real.chunkTextPosition);
    EXPECT_EQ(rebuilt.twoByteText, real.twoByteText);
    EXPECT_EQ(rebuilt.textStart, real.textStart);
    EXPECT_EQ(rebuilt.textEnd, real.textEnd);
    EXPECT_EQ(rebuilt.storedText, real.storedText);
    EXPECT_EQ(rebuilt.headerCp, real.headerCp);
    EXPECT_EQ(rebuilt.footerCp, real.footerCp);
    EXPECT_EQ(rebuilt.sectionWord, real.sectionWord);
    EXPECT_EQ(rebuilt.sectionValue, real.sectionValue);
    EXPECT_EQ(rebuilt.page.values(), real.page.values());
    EXPECT_EQ(rebuilt.pageInBlock, real.pageInBlock);
    EXPECT_EQ(rebuilt.fonts, real.fonts);
    for (const auto& [mine, theirs, kind] : {std::tuple{&rebuilt.chars, &real.chars, "character"},
                                             std::tuple{&rebuilt.paras, &real.paras, "paragraph"}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(mine->binPositions, theirs->binPositions);
        ASSERT_EQ(mine->pages.size(), theirs->pages.size());
        for (size_t p = 0; p < mine->pages.size(); ++p) {
            EXPECT_EQ(mine->pages[p].runs, theirs->pages[p].runs) << "page " << p;
            EXPECT_EQ(mine->pages[p].bytes, theirs->pages[p].bytes) << "page " << p << " laid out otherwise";
        }
    }
    EXPECT_EQ(rebuilt.headerString, real.headerString);
    EXPECT_EQ(rebuilt.footerString, real.footerString);
    EXPECT_EQ(rebuilt.headerEnd, real.headerEnd);
    EXPECT_EQ(rebuilt.footerEnd, real.footerEnd);
}

// The three streams a host reads of a document, each document in a session of its own so that
// both get the same font ids.
MergedStreams tokenStreams(const std::string& path) {
    host::DocumentSession session;
    host::Failure failure;
    EXPECT_TRUE(session.convert(path, &failure)) << path << ": " << host::failureText(failure);
    return mergedStreams(session.conversion());
}

std::string describe(const MergedStreams& streams) {
    std::ostringstream out;
    for (const auto& [name, bytes] : {std::pair{"main", &streams.main}, std::pair{"header", &streams.header},
                                      std::pair{"footer", &streams.footer}}) {
        out << name << ":\n";
        for (const host::Token& token : host::decodeTokens(*bytes, nullptr)) out << "  " << token << "\n";
    }
    return out.str();
}

TEST(RealDocumentsRebuiltTest, RebuiltDocumentReadsAsTheRealOne) {
    for (const RealDocument& document : kRealDocuments) {
        SCOPED_TRACE(document.file);
        const fs::path file = fs::path(TARN_SHARED_FIXTURES_DIR) / "works" / document.file;
        TARN_SKIP_WITHOUT_FIXTURE(file);
        const DecodedDocument real = decodeDocument(documentStream(file, document.streamName), document.file);
        // Tables this rebuild does not carry: neither file has one.
        ASSERT_EQ(real.objectTableSize, 0u) << "an object table, which this rebuild does not write";

        // The rebuilt compound file holds the document stream alone: the files' other streams
        // (MM beside the FE06 document, SPELLING and \x01CompObj beside the chunk one) the
        // reader never opens.
        const TemporaryFile rebuiltFile = rebuild(real).writeCompoundFile(document.streamName);
        const DecodedDocument rebuilt = decodeDocument(documentStream(rebuiltFile.path(), document.streamName), "rebuilt");
        expectSameStructures(rebuilt, real);
        EXPECT_EQ(unlistedDifferences(real, rebuilt, document.unrebuilt), std::vector<size_t>{})
            << "header bytes the rebuild holds otherwise than the real file";

        const MergedStreams realStreams = tokenStreams(file.string());
        const MergedStreams rebuiltStreams = tokenStreams(rebuiltFile.path());
        ASSERT_FALSE(realStreams.main.empty());
        EXPECT_EQ(rebuiltStreams, realStreams) << "rebuilt:\n" << describe(rebuiltStreams) << "real:\n" << describe(realStreams);
    }
}

}  // namespace
}  // namespace tarn::testing
