// SPDX-License-Identifier: MIT
// Allocating and freeing a context, and the host's table of entry points.
#include <string.h>

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "reader/core/host_memory.h"

using tarn::ReaderContext;

namespace {

const char* selectedStreamName(uint32_t selected) {
    switch (selected) {
        case tarn::kSelectedMN0: return "MN0";
        case tarn::kSelectedCONTENTS: return "CONTENTS";
        default: return nullptr;
    }
}

}  // namespace

extern "C" {

TARN_EXPORT void TARN_STDCALL tarnGetReaderInterface(ReaderInterface* table) {
    if (!table) return;
    table->allocateContext = &tarnAllocateContext;
    table->freeContext = &tarnFreeContext;
    table->initDoc = &tarnInitDoc;
    table->fillBuffer = &tarnFillBuffer;
    // Slots 4 and 5 belong to the host and keep what it put there.
    table->openStream = &tarnOpenStream;
    table->closeStream = &tarnCloseStream;
}

TARN_EXPORT void* TARN_STDCALL tarnAllocateContext(TarnWord hostCookie, HostCallbackFn hostCallback,
                                                   uint32_t* status, HostServices* host, TarnWord) {
    if (status) *status = 0;
    // The allocation goes through the host's table, and the context goes back through it when it
    // is freed: a host without both functions is refused before anything is taken.
    if (!host || !host->allocator.alloc || !host->allocator.free) {
        if (status) *status = kTarnFailed;
        return nullptr;
    }
    void* block = host->allocator.alloc(&host->allocator, static_cast<uint32_t>(sizeof(ReaderContext)));
    if (!block) return nullptr;
    memset(block, 0, sizeof(ReaderContext));
    ReaderContext* context = static_cast<ReaderContext*>(block);
    context->host = host;
    context->hostCookie = hostCookie;
    context->hostCallback = hostCallback;
    return context;
}

TARN_EXPORT uint32_t TARN_STDCALL tarnFreeContext(void* handle) {
    if (!handle) return 0;
    ReaderContext& context = *static_cast<ReaderContext*>(handle);
    context.ioWord = context.ioWordMain;

    tarn::hostRelease(context, context.pageSetupBuf);
    tarn::hostRelease(context, context.charBinBuf);
    tarn::hostRelease(context, context.charPages);
    tarn::hostRelease(context, context.paraPages);
    tarn::hostRelease(context, context.objects);

    if (context.doc) {
        // A host that did not close a storage object leaves its second handle open; it holds the
        // document open inside the storage library, so it is closed here before the document.
        if (context.objectHandle) {
            context.storage.closeSecondHandle(context.objectHandle);
            context.objectHandle = nullptr;
        }
        if (const char* name = selectedStreamName(context.selectedStream))
            context.storage.releaseStream(context.doc, name);
        context.storage.closeDocument(context.doc);
        context.doc = nullptr;
    }
    if (context.storageLib && context.host->releaseLibrary) {
        context.host->releaseLibrary(context.host, context.storageLib);
        context.storageLib = nullptr;
    }
    HostServices* host = context.host;
    host->allocator.free(&host->allocator, handle);
    return 0;
}

}  // extern "C"
