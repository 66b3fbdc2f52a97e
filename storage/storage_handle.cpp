// SPDX-License-Identifier: MIT
#include "storage/storage_handle.h"

namespace brindlio {

HandleState* handleState(StorageHandle handle) {
    auto* state = static_cast<HandleState*>(handle);
    return state && state->tag == HandleState::kLiveTag ? state : nullptr;
}

HandleState* createHandle(Document* document, bool second) {
    HandleState* handle = document->memory().create<HandleState>(document, second);
    // Retained only once the handle exists, so a failed creation leaves the document's count
    // unchanged.
    if (handle) document->retain();
    return handle;
}

void destroyHandle(HandleState* handle) {
    // Kept in a local because the handle's memory goes first; the document, which supplies that
    // memory's allocator, is released last.
    Document* document = handle->document;
    handle->tag = 0;
    document->memory().destroy(handle);
    document->release();
}

}  // namespace brindlio
