// One decoded paragraph run of a paragraph property page, with its tab-stop list.
#ifndef TARN_COMMON_PARA_RUN_H
#define TARN_COMMON_PARA_RUN_H

#include <stdint.h>

namespace tarn {

enum { kMaxTabStops = 50 };

struct ParaRun {
    uint32_t fc;
    int16_t measure18;
    int16_t measure17;
    int16_t measure20;
    uint8_t alignment;
    uint8_t paraFlag;
    int16_t spacing22;
    int16_t spacing23;
    int32_t tabCount;
    uint8_t tabLeader;
    uint32_t tabPositions[kMaxTabStops];  // 0 marks an empty slot
    uint32_t tabTypes[kMaxTabStops];
};

}  // namespace tarn

#endif
