// SPDX-License-Identifier: MIT
// One decoded character run of a character property page.
#ifndef TARN_READER_CORE_CHAR_RUN_H
#define TARN_READER_CORE_CHAR_RUN_H

#include <stdint.h>

namespace tarn {

enum { kRunsPerPage = 60, kPropertyPageSize = 128 };

struct CharRun {
    uint32_t fc;          // stream position of the run's first character
    uint32_t fontIndex;   // document font index, mapped to a host font id through fontIds
    uint32_t sizePoints;  // whole points; 12 when the record gives no size
    uint32_t color;       // 0x00BBGGRR
    uint32_t flagBit0;
    uint32_t flagBit1;
    uint32_t flagBit2;
    uint32_t flagBit13;
};

}  // namespace tarn

#endif
