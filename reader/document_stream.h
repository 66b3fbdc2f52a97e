// Reading the selected document stream through the storage library. Every structure is read the
// same way: seek to its position from the start and require exactly that position back, then
// read it whole and require exactly the count asked for.
#ifndef TARN_READER_DOCUMENT_STREAM_H
#define TARN_READER_DOCUMENT_STREAM_H

#include "reader/context.h"

namespace tarn {

// True when the document handle now stands at position.
bool seekDocumentTo(ReaderContext& context, uint32_t position);
// True when exactly count bytes were read into buffer.
bool readDocumentExactly(ReaderContext& context, void* buffer, uint32_t count);
// Both of the above.
bool readDocumentAt(ReaderContext& context, uint32_t position, void* buffer, uint32_t count);

}  // namespace tarn

#endif
