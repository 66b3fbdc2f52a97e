// SPDX-License-Identifier: MIT
// The calls a host makes after initialisation: fills, and the opening and closing of the header
// and footer sub-streams. Each fill runs exactly one pump once. Each call forgets the reason of
// the call before it and notes its own when it fails (reader/core/failure_note.h).
#include "reader/core/context.h"
#include "reader/core/failure_note.h"
#include "tarnwks/entry_points.h"
#include "reader/text/pumps.h"
#include "reader/text/sub_streams.h"

using tarn::ReaderContext;

namespace {

// The context of a call, its reason of the call before forgotten; null for a null handle.
ReaderContext* callContext(void* handle) {
    ReaderContext* context = static_cast<ReaderContext*>(handle);
    if (context) context->lastFailure = kTarnFailureNone;
    return context;
}

// Fills, opens and closes need a document: on a context whose init failed, or was never made,
// they fail without writing or calling anything.
bool ready(ReaderContext& context) {
    if (context.state == tarn::kContextReady) return true;
    return tarn::failWith(context, kTarnFailureNotInitialised);
}

uint32_t fill(ReaderContext& context, uint8_t* buffer, uint32_t* byteCount, int32_t* percent, uint32_t capacity) {
    if (!ready(context)) return kTarnFailed;
    context.ioWord = context.ioWordMain;
    // Without a buffer or result words there is nowhere to write; refusing is the only safe answer.
    if (!buffer || !byteCount || !percent) return tarn::refuseWith(context, kTarnFailureNoBuffer);
    const uint32_t room = capacity == 0 ? static_cast<uint32_t>(kTarnDefaultBufferCapacity) : capacity;
    if (room < kTarnMinimumBufferCapacity) return tarn::refuseWith(context, kTarnFailureBufferTooSmall);
    context.out = buffer;
    context.outEnd = buffer + room;
    context.outOverflow = 0;
    const bool converted = context.rawMode ? tarn::runHeaderStringPump(context, buffer, byteCount, percent)
                                           : tarn::runMainTextPump(context, buffer, byteCount, percent);
    return converted ? kTarnOk : kTarnFailed;
}

uint32_t openStream(ReaderContext& context, uint32_t which, uint32_t mode) {
    if (which != kTarnHeader && which != kTarnFooter) return kTarnOk;
    if (!ready(context)) return kTarnFailed;
    const bool opened = which == kTarnHeader ? tarn::openHeaderStream(&context, mode) : tarn::openFooterStream(&context, mode);
    return opened ? kTarnOk : kTarnFailed;
}

uint32_t closeStream(ReaderContext& context, uint32_t which) {
    if (which != kTarnHeader && which != kTarnFooter) return kTarnOk;
    if (!ready(context)) return kTarnFailed;
    return tarn::closeSubStream(context) ? kTarnOk : kTarnFailed;
}

}  // namespace

extern "C" {

// A pump fails only where a read or a page load failed, and those note their cause: a fill that
// fails with none noted is the reader's own fault (a token that found no room, which the room
// checks of reader/text/pump_rooms.h rule out). The page reloads of an open or a close note theirs.
TARN_EXPORT uint32_t TARN_STDCALL tarnFillBuffer(void* handle, uint8_t* buffer, uint32_t* byteCount,
                                                 int32_t* percent, uint32_t capacity) {
    ReaderContext* context = callContext(handle);
    if (!context) return kTarnFailed;
    return tarn::endCall(*context, fill(*context, buffer, byteCount, percent, capacity), kTarnFailureInternal);
}

TARN_EXPORT uint32_t TARN_STDCALL tarnOpenStream(void* handle, uint32_t which, uint32_t mode) {
    ReaderContext* context = callContext(handle);
    if (!context) return which == kTarnHeader || which == kTarnFooter ? kTarnFailed : kTarnOk;
    return tarn::endCall(*context, openStream(*context, which, mode), kTarnFailureInternal);
}

TARN_EXPORT uint32_t TARN_STDCALL tarnCloseStream(void* handle, uint32_t which) {
    ReaderContext* context = callContext(handle);
    if (!context) return kTarnFailed;
    return tarn::endCall(*context, closeStream(*context, which), kTarnFailureInternal);
}

}  // extern "C"
