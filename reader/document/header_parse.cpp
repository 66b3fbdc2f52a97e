// SPDX-License-Identifier: MIT
#include "reader/document/header_parse.h"

#include <string.h>

#include "common/document_header_layout.h"
#include "common/little_endian.h"
#include "reader/document/font_table.h"
#include "reader/document/object_table.h"
#include "reader/document/page_setup.h"
#include "reader/core/document_stream.h"
#include "reader/core/failure_note.h"

namespace tarn {

namespace {


bool isChunkSignature(const uint8_t* header) {
    return memcmp(header, "CHNKWKS", kChunkSignatureSize) == 0 || memcmp(header, "CHNKINK", kChunkSignatureSize) == 0;
}

// The chunk variant finds its text length through "TEXT" tags: the first of a pair only arms
// the scan, the second carries a position and a length. A tag whose values would reach past the
// 512 header bytes is ignored, so the scan never reads outside the header.
void scanChunkText(ReaderContext& context, ByteView header) {
    constexpr size_t kTagRestSize = 3;  // "EXT" after the 'T'
    bool armed = false;
    size_t i = kChunkSignatureSize;
    while (i < header.size) {
        const uint8_t byte = header.data[i++];
        if (byte != 'T') continue;
        const ByteView rest = header.sub(i, kTagRestSize);
        if (rest.size != kTagRestSize || memcmp(rest.data, "EXT", kTagRestSize) != 0) continue;
        i += kTagRestSize;
        if (!armed) {
            armed = true;
            continue;
        }
        uint32_t length;
        if (header.has(i, 8) && header.u32(i + 4, &length)) {
            context.textTotal = static_cast<int32_t>(length);
            context.textRemaining = static_cast<int32_t>(length);
        }
        i += 4;  // past the position; the scan goes on with the length's first byte
        armed = false;
    }
}

// FE06 keeps the ends of the header and footer ranges in the last 16 bytes of a block. The
// stored ends count from the text start at offset 256, as the ranges of real documents show
// (their paragraph runs begin exactly there). Two stored values mark a range absent: 0xFFFFFF00,
// whose end would wrap to position 0, and 0xFFFFFE00, the marker counted from offset 512 that
// such documents also carry. Either one would otherwise announce a range that is not there.
bool isAbsentRangeEnd(uint32_t storedEnd) { return storedEnd == 0xFFFFFF00u || storedEnd == 0xFFFFFE00u; }

bool readRangeEnds(ReaderContext& context, ByteView header) {
    const uint32_t position = header.u32Or0(kEndBlockPos) + header.u16Or0(kEndBlockSize) - kRangeEndsFromEndBlockEnd;
    uint8_t pair[8];
    if (!readDocumentAt(context, position, pair, sizeof pair)) return false;
    const ByteView ends = viewOf(pair);
    const uint32_t headerEnd = ends.u32Or0(0), footerEnd = ends.u32Or0(4);
    context.headerEndCp = headerEnd + kSingleByteVariantTextStart;
    context.footerEndCp = footerEnd + kSingleByteVariantTextStart;
    if (isAbsentRangeEnd(headerEnd)) context.headerCp = kRangeAbsent;
    if (isAbsentRangeEnd(footerEnd)) context.footerCp = kRangeAbsent;
    return true;
}

}  // namespace

bool readDocumentHeader(ReaderContext& context) {
    context.pageSetupBuf = nullptr;
    if (!readDocumentAt(context, 0, context.docHeader, kDocumentHeaderSize)) return false;
    const ByteView header = viewOf(context.docHeader);

    context.twoByteText = 0;
    if (isChunkSignature(context.docHeader)) {
        context.twoByteText = 1;
        scanChunkText(context, header);
        return true;
    }
    context.isFE06 = 0;
    const uint16_t magic = header.u16Or0(kMagic);
    if (magic != kMagicFE04 && magic != kMagicFE06) return failWith(context, kTarnFailureNotWorksDocument);
    context.isFE06 = magic == kMagicFE06;

    context.headerCp = header.u32Or0(kHeaderCp);
    context.footerCp = header.u32Or0(kFooterCp);
    context.textStart = header.u32Or0(kTextStartField);
    const uint32_t textLength = header.u32Or0(kTextEndField) - 1u - context.textStart;
    context.textTotal = static_cast<int32_t>(textLength);
    context.textRemaining = static_cast<int32_t>(textLength);

    return true;
}

bool readDocumentTables(ReaderContext& context) {
    const ByteView header = viewOf(context.docHeader);
    context.headerStringPos = header.u32Or0(kHeaderStringPos);
    context.headerStringLen = header.u16Or0(kHeaderStringLen);
    context.footerStringPos = header.u32Or0(kFooterStringPos);
    context.footerStringLen = header.u16Or0(kFooterStringLen);

    context.fontTablePos = header.u32Or0(kFontTablePos);
    context.fontTableSize = header.u16Or0(kFontTableSize);
    if (!readFontTable(context, context.fontTablePos, context.fontTableSize)) return false;

    if (context.isFE06) {
        context.pageSetupPresent = header.u16Or0(kPageSetupPresent);
        if (context.pageSetupPresent) {
            context.pageSetupSize = header.u16Or0(kPageSetupSize);
            context.pageSetupPos = header.u32Or0(kPageSetupPos);
        }
    }
    if (!readPageSetup(context)) return false;

    context.objectTablePos = header.u32Or0(kObjectTablePos);
    context.objectTableSize = header.u16Or0(kObjectTableSize);
    if (context.objectTableSize != 0 && !readObjectTable(context)) return false;

    const uint16_t sectionWord = header.u16Or0(kSectionWord);
    context.sectionFlag = sectionWord & 1u;
    context.sectionCount = (sectionWord >> 1) & 0x0Fu;
    context.sectionOn = (sectionWord & 0x0800u) ? 1 : 0;
    context.sectionValue = header.u16Or0(kSectionValue);

    if (!context.isFE06) return true;
    return readRangeEnds(context, header);
}

}  // namespace tarn
