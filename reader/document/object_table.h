// SPDX-License-Identifier: MIT
// The embedded object table, and the object token written at each object mark of the text.
#ifndef TARN_READER_DOCUMENT_OBJECT_TABLE_H
#define TARN_READER_DOCUMENT_OBJECT_TABLE_H

#include "reader/core/context.h"

namespace tarn {

bool readObjectTable(ReaderContext& context);
// Writes the token of object nextObject and returns true, or writes nothing and returns false
// when there is no such object.
bool writeObjectMark(ReaderContext& context);
// An object mark inside a header or footer range that the main pass passes: the range's
// sub-stream writes its token, and the main pass only counts it, so that the marks after the
// range name the objects of their places. Moves nextObject on when the object exists, as a
// written mark does.
void passObjectMark(ReaderContext& context);

}  // namespace tarn

#endif
