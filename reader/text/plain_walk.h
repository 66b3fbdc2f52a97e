// SPDX-License-Identifier: MIT
// The plain walk through the main text, kept as the oracle of the fast one. The pump passes
// stretches of ordinary text at once and walks single-byte text in a lane of its own; the plain
// walk takes every character one at a time through all the pump's steps, and both must write
// the same bytes in every fill. Only the reader's test build (compiled with TARN_WALK_ORACLE,
// the tarnwks_oracle_core library) has the switch: the shipped library has neither the field
// nor the test for it. A context of the test build walks the fast way until switched.
#ifndef TARN_READER_TEXT_PLAIN_WALK_H
#define TARN_READER_TEXT_PLAIN_WALK_H

#include "reader/core/context.h"

#if TARN_WALK_ORACLE

namespace tarn {

// context is what tarnAllocateContext returned; switch before the first fill.
inline void selectPlainWalk(void* context) { static_cast<ReaderContext*>(context)->plainWalk = 1; }

}  // namespace tarn

#endif

#endif
