// SPDX-License-Identifier: MIT
// The reason a call of the host fails, kept in the context for tarnLastFailure. The entry points
// forget it when a call starts; the place that meets the cause notes it, and the first note of a
// call stands: the innermost place knows the most (a read that failed while a table loaded is a
// failed read), and the callers above it that give up in turn add nothing. An entry point that
// fails with nothing noted notes a cause of its own knowledge when it returns.
#ifndef TARN_READER_CORE_FAILURE_NOTE_H
#define TARN_READER_CORE_FAILURE_NOTE_H

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"

namespace tarn {

inline void noteFailure(ReaderContext& context, uint32_t reason) {
    if (context.lastFailure == kTarnFailureNone) context.lastFailure = reason;
}

// Notes reason and gives false, for the many places that fail with a reason of their own.
inline bool failWith(ReaderContext& context, uint32_t reason) {
    noteFailure(context, reason);
    return false;
}

// The same for an entry point's own refusals: notes reason and gives the result 6.
inline uint32_t refuseWith(ReaderContext& context, uint32_t reason) {
    noteFailure(context, reason);
    return kTarnFailed;
}

// How an entry point ends: a result of 0 leaves no reason behind (a step that failed on the way
// and was gone around is no failure of the call); 1 or 6 keeps the noted one, or notes
// fallback when nothing was.
inline uint32_t endCall(ReaderContext& context, uint32_t result, uint32_t fallback) {
    if (result == kTarnOk) context.lastFailure = kTarnFailureNone;
    else noteFailure(context, fallback);
    return result;
}

}  // namespace tarn

#endif
