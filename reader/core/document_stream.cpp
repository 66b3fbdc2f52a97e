// SPDX-License-Identifier: MIT
#include "reader/core/document_stream.h"

#include "reader/core/failure_note.h"

namespace tarn {

// Builds exact reads of the document in layers: seek, read, both at one position, then a block
// read that carries the caller's position forward. A separate calculation turns the walk's byte
// counts into progress.
bool seekDocumentTo(ReaderContext& context, uint32_t position) {
    if (context.storage.seek(context.doc, position, kSeekFromStart) == position) return true;
    return failWith(context, kTarnFailureStorageSeek);
}

// A count short of the one asked for is the stream's end: the part the header named runs past it.
bool readDocumentExactly(ReaderContext& context, void* buffer, uint32_t count) {
    const uint32_t got = context.storage.read(context.doc, buffer, count);
    if (got == count) return true;
    return failWith(context, got == kStorageIoFailure ? kTarnFailureStorageRead : kTarnFailureStreamTooShort);
}

bool readDocumentAt(ReaderContext& context, uint32_t position, void* buffer, uint32_t count) {
    // A failed seek skips the read, so buffer stays untouched and the seek's reason is the one
    // noted.
    return seekDocumentTo(context, position) && readDocumentExactly(context, buffer, count);
}

bool readTextBlock(ReaderContext& context, uint32_t* position, uint8_t* buffer, uint32_t count) {
    // On failure *position keeps its old value, though buffer may be partly overwritten.
    if (!readDocumentAt(context, *position, buffer, count)) return false;
    *position = context.storage.tell(context.doc);
    return true;
}

int32_t percentExamined(int32_t consumed, int32_t unexamined, int32_t total) {
    if (total <= 0) return 100;
    // Division drops the fraction: 4096 consumed, 1000 unexamined, total 8192 gives 309600 / 8192,
    // so 37.
    return static_cast<int32_t>((static_cast<int64_t>(consumed) - unexamined) * 100 / total);
}

}  // namespace tarn
