// SPDX-License-Identifier: MIT
// The layout of the document header: the first 512 bytes of the document stream. The single-
// byte variants (FE04, FE06) keep their fields in the first 256 bytes and their text right
// after them; the chunk variant (two-byte text) fills the whole 512 bytes with tagged chunks
// and its text follows the header. Every text position (runs, ranges, the current character)
// is an offset in the stream, so where the text starts is part of this layout.
//
// One statement for the three that read or write a header: the reader, the host's probe that
// says why a document cannot be read, and the test kit's document builder. Constants only.
#ifndef TARN_COMMON_DOCUMENT_HEADER_LAYOUT_H
#define TARN_COMMON_DOCUMENT_HEADER_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

namespace tarn {

constexpr uint32_t kDocumentHeaderSize = 512;
constexpr uint32_t kHeaderFieldsSize = 256;  // the fields of FE04 and FE06

// Where the text starts in each variant.
constexpr uint32_t kSingleByteVariantTextStart = kHeaderFieldsSize;
constexpr uint32_t kChunkVariantTextStart = kDocumentHeaderSize;

// The two-byte word at kMagic of the single-byte variants.
enum : uint16_t { kMagicFE04 = 0xFE04, kMagicFE06 = 0xFE06 };

// The FE04 and FE06 header fields by offset. Positions and ends are 32-bit, sizes and lengths
// 16-bit.
enum HeaderOffset : size_t {
    kMagic = 0,
    kHeaderCp = 26,
    kFooterCp = 30,
    kTextStartField = 34,
    kTextEndField = 38,
    kCharBinPos = 46,
    kCharBinSize = 50,
    kParaBinPos = 52,
    kParaBinSize = 56,
    kHeaderStringPos = 58,
    kHeaderStringLen = 62,
    kFooterStringPos = 64,
    kFooterStringLen = 68,
    kFontTablePos = 94,
    kFontTableSize = 98,
    kFE04PageSetupOffset = 100,  // the page values of FE04, 28 bytes of 16-bit words
    kObjectTablePos = 128,
    kObjectTableSize = 132,
    kSectionWord = 142,
    kSectionValue = 144,
    kPageSetupPresent = 156,  // FE06: whether a page-setup block exists, its size and position
    kPageSetupSize = 158,
    kPageSetupPos = 160,
    kEndBlockPos = 170,  // FE06: the block whose last 16 bytes hold the range ends
    kEndBlockSize = 174,
};
constexpr uint32_t kFE04PageSetupSize = 28;
// A header or footer start (kHeaderCp, kFooterCp) that names no range.
constexpr uint32_t kRangeAbsent = 0xFFFFFFFFu;
static_assert(kFE04PageSetupOffset + kFE04PageSetupSize <= kObjectTablePos, "the page values end before the object table");

// FE06: the header and footer range ends, two 32-bit words that begin 16 bytes before the end
// of the end block, counted from the single-byte variants' text start.
constexpr uint32_t kRangeEndsFromEndBlockEnd = 16;

// The chunk variant: a seven-byte signature, after which the chunks are scanned.
constexpr size_t kChunkSignatureSize = 7;

}  // namespace tarn

#endif
