#include "formatting/property_page.h"

#include "reader/document_stream.h"

namespace tarn {

namespace {

constexpr uint32_t kRunStartSize = 4;

}  // namespace

bool readPropertyPage(ReaderContext& context, const uint32_t* pages, int32_t pageCount, int32_t pageIdx,
                      uint8_t (&page)[kPropertyPageSize]) {
    if (!pages || pageIdx < 0 || pageIdx >= pageCount) return false;
    // Entries are page numbers: with 128-byte pages, entry 3 starts at byte 384.
    const uint32_t position = pages[pageIdx] * uint32_t{kPropertyPageSize};
    return readDocumentAt(context, position, page, kPropertyPageSize);
}

RunEntry runEntry(ByteView page, int32_t runCount, int32_t run) {
    // The offsets follow the n + 1 start positions. An offset byte inside the page implies that
    // the run's start position is inside it too, since the starts come first.
    const size_t offsetAt = kRunStartSize * (static_cast<size_t>(runCount) + 1) + static_cast<size_t>(run);
    RunEntry entry{false, 0, 0};
    if (!page.u8(offsetAt, &entry.recordOffset)) return entry;
    entry.inPage = page.u32(kRunStartSize * static_cast<size_t>(run), &entry.fc);
    return entry;
}

PropertyRecord recordAt(ByteView page, uint8_t offset) {
    PropertyRecord record{false, false, 0, ByteView{nullptr, 0}};
    record.hasLength = page.u8(offset, &record.length);
    if (!record.hasLength) return record;
    const size_t first = size_t{offset} + 1;
    if (!page.has(first, record.length)) return record;
    record.inPage = true;
    record.bytes = ByteView{page.data + first, record.length};
    return record;
}

}  // namespace tarn
