// SPDX-License-Identifier: MIT
// What a StorageHandle points at: a reference to the shared document, the handle's own stream
// and position, and the reason of its last failure.
#ifndef BRINDLIO_STORAGE_HANDLE_H
#define BRINDLIO_STORAGE_HANDLE_H

#include <stdint.h>

#include "tarnwks/brindlio_api.h"
#include "storage/document.h"
#include "storage/stream_cursor.h"

namespace brindlio {

struct HandleState {
    // Handles arrive as untyped words; the tag turns a null, foreign or already closed handle
    // into a refused call where it can be told apart, instead of a wild access.
    static constexpr uint32_t kLiveTag = 0x6272646Cu;  // "brdl"

    HandleState(Document* owner, bool second) : document(owner), isSecond(second) {}

    uint32_t tag = kLiveTag;
    Document* document;
    bool isSecond;
    StreamCursor cursor;
    uint32_t lastStatus = kBrindlioOk;

    // Records a failure and gives back whether the operation succeeded.
    bool note(BrindlioStatus status) {
        if (status != kBrindlioOk) lastStatus = status;
        return status == kBrindlioOk;
    }
};

// The state of a live handle, or null.
HandleState* handleState(StorageHandle handle);
// A new handle on the document, holding a reference to it; null when memory is short.
HandleState* createHandle(Document* document, bool second);
// Closes a handle and drops its reference on the document.
void destroyHandle(HandleState* handle);

}  // namespace brindlio

#endif
