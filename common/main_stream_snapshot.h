// The main stream's state, saved while the text pump reads a header or footer range.
#ifndef TARN_COMMON_MAIN_STREAM_SNAPSHOT_H
#define TARN_COMMON_MAIN_STREAM_SNAPSHOT_H

#include <stdint.h>

#include "common/char_run.h"
#include "common/para_run.h"

namespace tarn {

enum { kAttributeFlags = 4, kMainBlockSize = 2048 };

struct MainStreamSnapshot {
    uint32_t readPos;
    int32_t textTotal;
    int32_t textRemaining;
    uint32_t cp;
    int32_t textConsumed;
    int32_t bufIndex;
    int32_t bufSpent;
    int32_t charRunIdx;
    int32_t paraRunIdx;
    int32_t loadedParaPage;
    int32_t loadedCharPage;
    CharRun prevChar;
    ParaRun prevPara;
    uint8_t attrOn[kAttributeFlags];
    // A fill that ran out of room can leave the main stream inside a block; the block, its pending
    // text and its tab leader are kept so that the main text goes on exactly where it stopped.
    uint8_t textBuf[kMainBlockSize];
    int32_t pendingStart;
    uint8_t tabLeader;
    uint32_t lineFeedMayOpenBlock;
    // A sub-stream can be opened while the main pass is inside a range, right after one ended
    // (its comparison requests still pending) or before objects further on: none of that may
    // change what the main text gives once the sub-stream is closed.
    uint32_t inHeader;
    uint32_t inFooter;
    uint32_t forceParaCompare;
    uint32_t forceCharCompare;
    int32_t nextObject;
};

}  // namespace tarn

#endif
