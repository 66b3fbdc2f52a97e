// SPDX-License-Identifier: MIT
// Where the main text pump stands in the text it walks: the position, the block being walked
// and its pending text, the ranges being passed, and what the host has been told of the
// formatting so far. A formatted header or footer sub-stream is walked by the same pump over
// the same state, so the main text's walk is saved whole when one opens and put back whole when
// it closes (reader/core/main_stream_snapshot.h).
#ifndef TARN_READER_CORE_MAIN_TEXT_WALK_H
#define TARN_READER_CORE_MAIN_TEXT_WALK_H

#include <stdint.h>

#include "reader/core/char_run.h"
#include "reader/core/para_run.h"

namespace tarn {

enum { kAttributeFlags = 4, kTextBlockSize = 2048 };

struct MainTextWalk {
    // The text still to be read from the stream, and how much of it the walk has.
    uint32_t readPos;
    int32_t textTotal;
    int32_t textRemaining;
    int32_t textConsumed;

    // The current character's stream position, and the block it lies in: bufIndex is its
    // index there, bufSpent the bytes of the block used up (the whole block once walked).
    uint32_t cp;
    int32_t bufIndex;
    int32_t bufSpent;
    uint8_t textBuf[kTextBlockSize];
    // A fill that ran out of room ends inside a block; the next one goes on from bufIndex with
    // the text examined but not yet written still pending from pendingStart.
    int32_t pendingStart;
    // The tab leader of the paragraph being converted, kept from one fill to the next so that a
    // tab's leader never depends on where a fill happened to end.
    uint8_t tabLeader;
    // The last block ended in a carriage return: a line feed opening the next block is its pair.
    uint32_t lineFeedMayOpenBlock;

    // The header and footer ranges the main pass is inside.
    uint32_t inHeader;
    uint32_t inFooter;

    // What the host has been told of the formatting: the runs last written, the character
    // attributes switched on, and whether the next run start is compared with the empty state
    // rather than with them (after a range, or at a sub-stream's start).
    CharRun prevChar;
    ParaRun prevPara;
    uint8_t attrOn[kAttributeFlags];
    uint32_t forceParaCompare;
    uint32_t forceCharCompare;

    // The object the next object mark names.
    int32_t nextObject;
};

}  // namespace tarn

#endif
