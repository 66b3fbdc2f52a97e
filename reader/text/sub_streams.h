// SPDX-License-Identifier: MIT
// Opening and closing the header and footer as sub-streams of their own.
#ifndef TARN_READER_TEXT_SUB_STREAMS_H
#define TARN_READER_TEXT_SUB_STREAMS_H

#include "reader/core/context.h"

namespace tarn {

bool openHeaderStream(ReaderContext* context, uint32_t mode);
bool openFooterStream(ReaderContext* context, uint32_t mode);
bool closeSubStream(ReaderContext& context);

}  // namespace tarn

#endif
