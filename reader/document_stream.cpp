/*
 * Turns the storage table's seek and read results into plain success or failure; a failed seek
 * stops readDocumentAt before it reads, so its buffer is left untouched.
 */
#include "reader/document_stream.h"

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

}  // namespace tarn
