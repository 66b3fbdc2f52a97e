// SPDX-License-Identifier: MIT
#include "bench/bench_documents.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "common/little_endian.h"
#include "testkit/document_builder.h"

namespace tarn::bench {

namespace {

using testing::CharProps;
using testing::DocumentBuilder;
using testing::Variant;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint32_t kRunSpacing = 16;

// The format's limits on property pages (see the header).
constexpr uint64_t kPageSize = 128;
constexpr uint64_t kLargestPageNumber = 0xFFFF;
constexpr uint64_t kLargestBinTablePages = (0xFFFF - 4) / 6;  // 10,921
// A page of n runs holds n + 1 positions, n offset bytes, its records (a length byte and the
// bytes each) and the count byte.
uint64_t runsPerPage(uint64_t recordBytes) { return (kPageSize - 4 - 1 - recordBytes) / 5; }

// Header fields the check of the written pages reads.
constexpr size_t kCharBinPosField = 46, kCharBinSizeField = 50;
constexpr size_t kParaBinPosField = 52, kParaBinSizeField = 56;

// The two records the run-dense kinds alternate, so that every run start writes tokens.
const std::string& plainCharRecord() {
    static const std::string record = testing::charPropertyBytes(CharProps{});
    return record;
}
const std::string& boldCharRecord() {
    static const std::string record = testing::charPropertyBytes(CharProps{.bold = true});
    return record;
}
// An indented paragraph with two tab stops (a dotted one at one inch, a plain one at two), and
// a paragraph that is not indented. The tab stops make each of their runs take a tab-stop
// block from the host while its page is decoded: the one allocation the pump may cause.
const std::string& tabbedParaEntries() {
    static const std::string entries = testing::para::word(18, 720) + testing::para::tabs({}, {{1440, 0x09}, {2880, 0x00}});
    return entries;
}
const std::string& flatParaEntries() {
    static const std::string entries = testing::para::word(18, 0);
    return entries;
}

// What the records of a kind take on a page: a length byte and the record for each of the two.
uint64_t recordBytesOnPage(DocumentKind kind) {
    constexpr uint64_t kParaRecordPrefix = 3;
    if (kind == DocumentKind::CharacterRuns) return 2 + plainCharRecord().size() + boldCharRecord().size();
    return 2 + 2 * kParaRecordPrefix + tabbedParaEntries().size() + flatParaEntries().size();
}

bool isRunDense(DocumentKind kind) { return kind == DocumentKind::CharacterRuns || kind == DocumentKind::ParagraphRuns; }

// A text tile repeated to the size asked for: one pattern per kind, built once.
std::string tile(DocumentKind kind) {
    static const char* const kWords[] = {"the", "reader", "turns", "documents", "into", "tokens", "with", "their",
                                         "formatting", "a", "page", "of", "text", "is", "read", "in", "blocks"};
    std::string text;
    uint32_t seed = 12345;
    auto nextWord = [&] {
        seed = seed * 1103515245u + 12345u;
        return std::string_view(kWords[(seed >> 16) % std::size(kWords)]);
    };
    switch (kind) {
        case DocumentKind::DenseControls:
            // Three tabs, a page-number field, a line break, a date field and a paragraph end
            // in 33 bytes: a token-writing character every five bytes or so.
            for (int i = 0; i < 2048; ++i) text += "Name\tValue\tTotal\tPage \x02 of\x0Bon \x03\r\n";
            return text;
        case DocumentKind::DateFields:
            // 87 bytes of tokens for each byte of text.
            for (int paragraph = 0; paragraph < 128; ++paragraph) text += std::string(1022, '\x03') + "\r\n";
            return text;
        case DocumentKind::TwoByteText: {
            // Paragraphs of 255 characters and a carriage return with its line feed, in
            // UTF-16LE; one word in eight is Greek, so that high bytes are not all zero.
            static const std::u16string_view kGreek[] = {u"λόγος", u"κείμενο", u"σελίδα"};
            std::u16string units;
            for (int paragraph = 0; paragraph < 128; ++paragraph) {
                std::u16string line;
                for (int w = 0; line.size() < 254; ++w) {
                    if (w % 8 == 7) line += kGreek[w % 3];
                    else for (char c : nextWord()) line += static_cast<char16_t>(c);
                    line += u' ';
                }
                line.resize(254);
                units += line + u"\r\n";
            }
            for (char16_t unit : units) {
                text += static_cast<char>(unit & 0xFF);
                text += static_cast<char>(unit >> 8);
            }
            return text;
        }
        case DocumentKind::OneParagraph:
            // Words without a paragraph end; buildDocument ends the text with one.
            while (text.size() < 65536) (text += nextWord()) += ' ';
            return text;
        default:
            // Paragraphs of 510 bytes of words and a carriage return with its line feed.
            for (int paragraph = 0; paragraph < 128; ++paragraph) {
                std::string line;
                while (line.size() < 510) (line += nextWord()) += ' ';
                line.resize(510);
                text += line + "\r\n";
            }
            return text;
    }
}

std::string textOf(DocumentKind kind, uint64_t bytes) {
    const std::string pattern = tile(kind);
    std::string text;
    text.reserve(bytes);
    while (text.size() + pattern.size() <= bytes) text += pattern;
    text.append(pattern, 0, bytes - text.size());
    return text;
}

DocumentBuilder buildDocument(DocumentKind kind, uint64_t textBytes) {
    DocumentBuilder builder(kind == DocumentKind::TwoByteText ? Variant::Chunk : Variant::FE04);
    std::string text = textOf(kind, textBytes);
    if (kind == DocumentKind::OneParagraph && text.size() >= 2) text.replace(text.size() - 2, 2, "\r\n");
    builder.text(text);
    if (kind == DocumentKind::CharacterRuns) {
        for (uint64_t at = 0, n = 0; at < textBytes; at += kRunSpacing, ++n)
            builder.charRunBytes(static_cast<uint32_t>(at), n % 2 ? boldCharRecord() : plainCharRecord());
    } else if (kind == DocumentKind::ParagraphRuns) {
        for (uint64_t at = 0, n = 0; at < textBytes; at += kRunSpacing, ++n)
            builder.paraRun(static_cast<uint32_t>(at), n % 2 ? flatParaEntries() : tabbedParaEntries());
    }
    if (kind != DocumentKind::TwoByteText) builder.font(0, "Times New Roman");
    return builder;
}

// The builder stores page numbers in 16 bits without a word: a page beyond 8 MiB would come out
// as a small number pointing into the text. The pages of a written stream must all lie after
// the text, in order.
void checkPagesLieAfterText(const std::vector<uint8_t>& stream, uint64_t textEnd, size_t posField, size_t sizeField) {
    const ByteView bytes{stream.data(), stream.size()};
    const uint32_t tablePos = bytes.u32Or0(posField);
    const uint16_t tableSize = bytes.u16Or0(sizeField);
    if (tableSize < 10) return;
    if (!bytes.has(tablePos, tableSize)) throw std::runtime_error("bin table outside the stream");
    const uint32_t pages = (tableSize - 4u) / 6u;
    uint64_t previous = 0;
    for (uint32_t i = 0; i < pages; ++i) {
        const uint64_t page = bytes.u16Or0(tablePos + 4 * (pages + 1) + 2 * i);
        if (page * kPageSize < textEnd || page <= previous)
            throw std::runtime_error("a property page the format cannot address: the document is too large for its runs");
        previous = page;
    }
}

}  // namespace

std::string sizeLabel(uint64_t bytes) {
    char label[32];
    if (bytes % kMiB == 0) std::snprintf(label, sizeof label, "%llumib", static_cast<unsigned long long>(bytes / kMiB));
    else std::snprintf(label, sizeof label, "%.2fmib", static_cast<double>(bytes) / kMiB);
    return label;
}

// A function's static rather than a global: the benchmarks register themselves from the table
// while the program's globals are being initialised.
const std::vector<DocumentKindInfo>& documentKinds() {
    static const std::vector<DocumentKindInfo> kinds = {
        {DocumentKind::PlainText, "plain", 256},
        {DocumentKind::CharacterRuns, "char-runs", 256},
        {DocumentKind::ParagraphRuns, "para-runs", 256},
        {DocumentKind::DenseControls, "controls", 256},
        {DocumentKind::TwoByteText, "two-byte", 512},
        {DocumentKind::DateFields, "dates", 256, false},
        {DocumentKind::OneParagraph, "one-paragraph", 256, false},
    };
    return kinds;
}

const DocumentKindInfo& kindInfo(DocumentKind kind) {
    const std::vector<DocumentKindInfo>& kinds = documentKinds();
    return *std::find_if(kinds.begin(), kinds.end(), [&](const DocumentKindInfo& info) { return info.kind == kind; });
}

uint64_t maxTextBytes(DocumentKind kind) {
    // Without runs only the reader's signed 32-bit text length bounds the text.
    if (!isRunDense(kind)) return 0x7FFFFFFFu;
    // Every page must be addressable and listed. The text comes first: it ends at
    // 256 + text, and the pages follow it up to page number 65,535.
    const uint64_t perPage = runsPerPage(recordBytesOnPage(kind));
    uint64_t runs = kLargestBinTablePages * perPage;
    for (;;) {
        const uint64_t text = runs * kRunSpacing;
        const uint64_t firstPage = (256 + text + kPageSize - 1) / kPageSize;
        const uint64_t pages = (runs + perPage - 1) / perPage;
        if (firstPage + pages - 1 <= kLargestPageNumber) return text;
        runs -= perPage;
    }
}

std::vector<uint64_t> measuredTextSizes(DocumentKind kind) {
    if (isRunDense(kind)) return {kMiB, maxTextBytes(kind)};
    if (kind == DocumentKind::DateFields) return {kMiB / 4, kMiB, 8 * kMiB};
    if (kind == DocumentKind::OneParagraph) return {kMiB, 16 * kMiB};
    return {kMiB, 16 * kMiB, 64 * kMiB, 256 * kMiB};
}

std::string documentFileName(DocumentKind kind, uint64_t textBytes) {
    return std::string(kindInfo(kind).name) + "-" + sizeLabel(textBytes) + ".wps";
}

BenchDocument writeBenchDocument(const std::string& folder, DocumentKind kind, uint64_t textBytes) {
    if (textBytes > maxTextBytes(kind)) throw std::runtime_error("a text larger than its kind can have");
    const std::string path = (std::filesystem::path(folder) / documentFileName(kind, textBytes)).string();
    if (std::filesystem::exists(path)) return {kind, textBytes, path};
    const DocumentBuilder builder = buildDocument(kind, textBytes);
    const std::vector<uint8_t> stream = builder.stream();
    const uint64_t textEnd = kindInfo(kind).textStart + textBytes;
    checkPagesLieAfterText(stream, textEnd, kCharBinPosField, kCharBinSizeField);
    checkPagesLieAfterText(stream, textEnd, kParaBinPosField, kParaBinSizeField);
    // Written under a temporary name and renamed, so that an interrupted run leaves no file that
    // a later one would take for complete.
    const std::string partial = path + ".partial";
    testing::CompoundFileWriter().addStream("MN0", stream).writeTo(partial);
    std::filesystem::rename(partial, path);
    return {kind, textBytes, path};
}

}  // namespace tarn::bench
