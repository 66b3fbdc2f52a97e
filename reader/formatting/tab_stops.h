// SPDX-License-Identifier: MIT
// A paragraph's tab stops arrive as change lists: positions to delete from the list in force,
// then stops to add, each with a type byte that also carries a leader code.
//
// Change list of d deletions and a additions (2 + 2d + 3a bytes):
//   byte 0            d
//   1 + 2j            u16 deleted position j
//   1 + 2d            a
//   2 + 2d + 2i       u16 position of added stop i
//   2 + 2d + 2a + i   type byte of added stop i: bits 0-1 type, bits 3-5 leader
#ifndef TARN_READER_FORMATTING_TAB_STOPS_H
#define TARN_READER_FORMATTING_TAB_STOPS_H

#include "common/little_endian.h"
#include "reader/core/para_run.h"

namespace tarn {

// Works numbers its tab types and paragraph alignments 0 to 3 with 1 and 2 the other way
// round from the host; both are exchanged the same way. Codes above 3 are not codes.
inline uint8_t hostCodeOf(uint8_t worksCode) {
    return worksCode == 1 ? 2 : worksCode == 2 ? 1 : worksCode;
}

// Applies one change list to run's tab stops: the added stops come first, in list order, then
// the surviving old stops in their old order (the list is not sorted). tabCount becomes the old
// count plus the additions less the deletions, at most 50 and possibly below the stops kept;
// the leader is that of the last added stop. A list whose counts need more bytes than it has
// changes nothing: no byte past its end is read, and half a list is not a list.
void mergeTabStops(ParaRun& run, ByteView changeList);

}  // namespace tarn

#endif
