// The embedded object table, and the object token written at each object mark of the text.
#ifndef TARN_DOCUMENT_OBJECT_TABLE_H
#define TARN_DOCUMENT_OBJECT_TABLE_H

#include "reader/context.h"

namespace tarn {

bool readObjectTable(ReaderContext& context);
// Writes the token of object nextObject and returns true, or writes nothing and returns false
// when there is no such object.
bool writeObjectMark(ReaderContext& context);

}  // namespace tarn

#endif
