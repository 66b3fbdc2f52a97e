// SPDX-License-Identifier: MIT
// The calls a host makes after initialisation: fills, and the opening and closing of the header
// and footer sub-streams. Each fill runs exactly one pump once.
#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "reader/text/pumps.h"
#include "reader/text/sub_streams.h"

using tarn::ReaderContext;

namespace {

// Fills, opens and closes need a document: on a context whose init failed, or was never made,
// they fail without writing or calling anything.
ReaderContext* readyContext(void* handle) {
    ReaderContext* context = static_cast<ReaderContext*>(handle);
    return context && context->state == tarn::kContextReady ? context : nullptr;
}

}  // namespace

extern "C" {

TARN_EXPORT uint32_t TARN_STDCALL tarnFillBuffer(void* handle, uint8_t* buffer, uint32_t* byteCount,
                                                 int32_t* percent, uint32_t capacity) {
    ReaderContext* ready = readyContext(handle);
    if (!ready) return kTarnFailed;
    ReaderContext& context = *ready;
    context.ioWord = context.ioWordMain;
    // Without a buffer or result words there is nowhere to write; refusing is the only safe answer.
    if (!buffer || !byteCount || !percent) return kTarnFailed;
    const uint32_t room = capacity == 0 ? static_cast<uint32_t>(kTarnDefaultBufferCapacity) : capacity;
    if (room < kTarnMinimumBufferCapacity) return kTarnFailed;
    context.out = buffer;
    context.outEnd = buffer + room;
    context.outOverflow = 0;
    const bool converted = context.rawMode ? tarn::runHeaderStringPump(context, buffer, byteCount, percent)
                                           : tarn::runMainTextPump(context, buffer, byteCount, percent);
    return converted ? kTarnOk : kTarnFailed;
}

TARN_EXPORT uint32_t TARN_STDCALL tarnOpenStream(void* handle, uint32_t which, uint32_t mode) {
    ReaderContext* context = readyContext(handle);
    switch (which) {
        case kTarnHeader: return tarn::openHeaderStream(context, mode) ? kTarnOk : kTarnFailed;
        case kTarnFooter: return tarn::openFooterStream(context, mode) ? kTarnOk : kTarnFailed;
        default: return kTarnOk;
    }
}

TARN_EXPORT uint32_t TARN_STDCALL tarnCloseStream(void* handle, uint32_t which) {
    if (!handle) return kTarnFailed;
    if (which != kTarnHeader && which != kTarnFooter) return kTarnOk;
    ReaderContext* context = readyContext(handle);
    return context && tarn::closeSubStream(*context) ? kTarnOk : kTarnFailed;
}

}  // extern "C"
