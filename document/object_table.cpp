#include "document/object_table.h"

namespace tarn {

// Objects are not read yet: no document has one, so an object mark writes nothing.
bool readObjectTable(ReaderContext&) { return true; }
bool writeObjectMark(ReaderContext&) { return false; }

}  // namespace tarn
