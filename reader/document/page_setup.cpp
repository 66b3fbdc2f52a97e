// SPDX-License-Identifier: MIT
#include "reader/document/page_setup.h"

#include <string.h>

#include "common/little_endian.h"
#include "reader/core/document_stream.h"
#include "reader/core/failure_note.h"
#include "reader/core/host_memory.h"
#include "reader/core/tokens.h"

namespace tarn {

namespace {

// Where each page value comes from: FE04 keeps 16-bit words in the document header, FE06 32-bit
// words in a block of its own. Values 6 and beyond 8 are not used.
struct PageValueSource {
    uint8_t value;
    uint8_t fe04Offset;  // in the 28 header bytes from offset 100
    uint8_t fe06Offset;  // in the page-setup block
};
constexpr PageValueSource kPageValueSources[] = {
    {0, 0, 0}, {1, 2, 4}, {2, 4, 8}, {3, 6, 12}, {4, 8, 16}, {5, 10, 20}, {7, 14, 68}, {8, 16, 72},
};

// The 28 bytes of FE04 page values in the document header.
ByteView fe04PageValues(const ReaderContext& context) {
    return viewOf(context.docHeader).sub(kFE04PageSetupOffset, kFE04PageSetupSize);
}

void setFirstPageFlags(ReaderContext& context) {
    if (context.pageSetup.values[7] != 0) context.headerFirstPageOff = 1;
    if (context.pageSetup.values[8] != 0) context.footerFirstPageOff = 1;
}

void decodeFE04Values(PageSetup& setup, ByteView record) {
    for (const PageValueSource& source : kPageValueSources) setup.values[source.value] = record.u16Or0(source.fe04Offset);
}

void decodeFE04(ReaderContext& context, ByteView record) {
    decodeFE04Values(context.pageSetup, record);
    setFirstPageFlags(context);
}

// An FE06 document without a page-setup block keeps its page where FE04 does, in header bytes
// 100 to 127 (Works 4 writes exactly the words an FE04 file holds there). They are taken when
// they give the page a width and a height (values 5 and 4); otherwise the page stays all zero,
// as it is for a document that says nothing about its page.
void decodeFE06FromHeader(ReaderContext& context) {
    PageSetup fromHeader{};
    decodeFE04Values(fromHeader, fe04PageValues(context));
    if (fromHeader.values[4] == 0 || fromHeader.values[5] == 0) return;
    context.pageSetup = fromHeader;
    setFirstPageFlags(context);
}

// A block shorter than the 76 bytes that hold value 8 is accepted: a value whose word lies
// beyond the block reads as 0, and nothing outside the block is read.
void decodeFE06(ReaderContext& context, ByteView block) {
    for (const PageValueSource& source : kPageValueSources)
        context.pageSetup.values[source.value] = block.u32Or0(source.fe06Offset);
    setFirstPageFlags(context);
}

}  // namespace

bool readPageSetup(ReaderContext& context) {
    if (!context.isFE06) {
        context.pageSetupBuf = static_cast<uint8_t*>(hostAlloc(context, kFE04PageSetupSize));
        if (!context.pageSetupBuf) return false;
        const ByteView values = fe04PageValues(context);
        memcpy(context.pageSetupBuf, values.data, values.size);
        decodeFE04(context, ByteView{context.pageSetupBuf, kFE04PageSetupSize});
    } else if (context.pageSetupPresent) {
        if (context.pageSetupPos == 0 || context.pageSetupSize == 0) return failWith(context, kTarnFailureDamagedTables);
        context.pageSetupBuf = static_cast<uint8_t*>(hostAlloc(context, context.pageSetupSize));
        if (!context.pageSetupBuf) return false;
        // On a failed read the buffer stays in the context; freeing the context gives it back.
        if (!readDocumentAt(context, context.pageSetupPos, context.pageSetupBuf, context.pageSetupSize)) return false;
        decodeFE06(context, ByteView{context.pageSetupBuf, context.pageSetupSize});
    } else {
        decodeFE06FromHeader(context);
    }
    hostRelease(context, context.pageSetupBuf);
    return true;
}

uint32_t headerFooterKind(const ReaderContext& context, uint32_t which) {
    const bool header = which == 0;
    if (header ? context.headerFirstPageOff : context.footerFirstPageOff) return kKindNone;
    const uint32_t rangeStart = header ? context.headerCp : context.footerCp;
    if (context.isFE06) return rangeStart != 0xFFFFFFFFu ? kKindRange : kKindNone;
    const uint32_t stringLength = header ? context.headerStringLen : context.footerStringLen;
    const int32_t textLength = header ? context.headerTextLen : context.footerTextLen;
    if (stringLength != 0 && rangeStart == 0xFFFFFFFFu) return kKindString;
    if (textLength != 0) return kKindRange;
    return kKindNone;
}

void writePageLayout(ReaderContext& context) {
    const uint32_t* v = context.pageSetup.values;
    const uint32_t values[6] = {v[5], v[4], v[2], v[0], v[3], v[1]};
    writePageLayoutToken(context, values, headerFooterKind(context, 0), headerFooterKind(context, 1));
}

}  // namespace tarn
