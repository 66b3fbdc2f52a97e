// SPDX-License-Identifier: MIT
#include "reader/core/document_stream.h"

namespace tarn {

bool seekDocumentTo(ReaderContext& context, uint32_t position) {
    return context.storage.seek(context.doc, position, kSeekFromStart) == position;
}

bool readDocumentExactly(ReaderContext& context, void* buffer, uint32_t count) {
    return context.storage.read(context.doc, buffer, count) == count;
}

bool readDocumentAt(ReaderContext& context, uint32_t position, void* buffer, uint32_t count) {
    return seekDocumentTo(context, position) && readDocumentExactly(context, buffer, count);
}

bool readTextBlock(ReaderContext& context, uint32_t* position, uint8_t* buffer, uint32_t count) {
    if (!readDocumentAt(context, *position, buffer, count)) return false;
    *position = context.storage.tell(context.doc);
    return true;
}

int32_t percentExamined(int32_t consumed, int32_t unexamined, int32_t total) {
    if (total <= 0) return 100;
    return static_cast<int32_t>((static_cast<int64_t>(consumed) - unexamined) * 100 / total);
}

}  // namespace tarn
