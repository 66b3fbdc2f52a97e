// SPDX-License-Identifier: MIT
// Reading the selected document stream through the storage library. Every structure is read the
// same way: seek to its position from the start and require exactly that position back, then
// read it whole and require exactly the count asked for. A seek or read that does not is noted
// here as the call's failure (a failed seek, a failed read, or a stream that ends too soon), so
// the tables and pumps above need say nothing of it.
#ifndef TARN_READER_CORE_DOCUMENT_STREAM_H
#define TARN_READER_CORE_DOCUMENT_STREAM_H

#include "reader/core/context.h"

namespace tarn {

// True when the document handle now stands at position.
bool seekDocumentTo(ReaderContext& context, uint32_t position);
// True when exactly count bytes were read into buffer.
bool readDocumentExactly(ReaderContext& context, void* buffer, uint32_t count);
// Both of the above.
bool readDocumentAt(ReaderContext& context, uint32_t position, void* buffer, uint32_t count);

// Reads the next block of a text that the pumps walk: count bytes from *position, which then
// stands where the stream's tell says the read ended.
bool readTextBlock(ReaderContext& context, uint32_t* position, uint8_t* buffer, uint32_t count);

// The share of a text examined so far, in whole percent: bytes read less those of the current
// block not yet examined (a fill that ran out of room stops inside a block), so 100 comes only
// with the last byte. A text of length 0, or one whose stored length wrapped below zero, has
// nothing to read and reports 100. The product is formed in 64 bits: texts over 21 MB would
// overflow 32.
int32_t percentExamined(int32_t consumed, int32_t unexamined, int32_t total);

}  // namespace tarn

#endif
