// SPDX-License-Identifier: MIT
// The main stream's state, saved while the text pump reads a header or footer range.
#ifndef TARN_READER_CORE_MAIN_STREAM_SNAPSHOT_H
#define TARN_READER_CORE_MAIN_STREAM_SNAPSHOT_H

#include <stdint.h>

#include "reader/core/main_text_walk.h"

namespace tarn {

// Where the property runs stood: the run index of each kind and the page that was loaded (the
// page index minus one). Recorded where a header or footer range begins, so that the range can
// be read again later as a sub-stream with the formatting it had, and where the main stream
// stood when a sub-stream opened.
struct RangeResume {
    int32_t paraRunIdx;
    int32_t charRunIdx;
    int32_t loadedParaPage;
    int32_t loadedCharPage;
};

// A fill that ran out of room can leave the main stream inside a block, inside a range, right
// after one ended (its comparison requests still pending) or before objects further on: the
// whole walk is kept, so that the main text goes on exactly where it stopped and gives the same
// as if no sub-stream had been read. The runs are kept as positions and their pages loaded again
// at the close, since the sub-stream loads the pages of its own range.
//
// Not kept, on purpose: the section (a sub-stream closes the main text's, and the main text's
// next fill opens it again); the prologue flag (a sub-stream opened before the first fill leaves
// the prologue to the main stream); the ranges' lengths and run positions recorded by the main
// pass, the object counts among them (a sub-stream never begins a range); and the header-string
// pump's state, which is its own. The object count of the walk is kept: a sub-stream counts its
// range's marks from where the range began, and the main text goes on with its own count.
struct MainStreamSnapshot {
    MainTextWalk walk;
    RangeResume runs;
};

}  // namespace tarn

#endif
