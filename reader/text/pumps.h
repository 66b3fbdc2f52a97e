// SPDX-License-Identifier: MIT
// The two pumps a fill runs: the main text pump (document text, or a header or footer range of
// it) and the header-string pump (a header or footer string stored apart from the text). Each
// converts at most one block, writing tokens from the context's output cursor, and stores the
// byte count and the percentage of its text consumed so far.
#ifndef TARN_READER_TEXT_PUMPS_H
#define TARN_READER_TEXT_PUMPS_H

#include "reader/core/context.h"

namespace tarn {

bool runMainTextPump(ReaderContext& context, uint8_t* bufferStart, uint32_t* byteCount, int32_t* percent);
bool runHeaderStringPump(ReaderContext& context, uint8_t* bufferStart, uint32_t* byteCount, int32_t* percent);

}  // namespace tarn

#endif
