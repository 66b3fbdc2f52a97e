#include "document/header_parse.h"

namespace tarn {

// The header is not read yet: every document is accepted with no text.
bool parseDocumentHeader(ReaderContext&) { return true; }

}  // namespace tarn
