// Reading the 512-byte document header, deciding the variant and loading the tables it names.
#ifndef TARN_READER_DOCUMENT_HEADER_PARSE_H
#define TARN_READER_DOCUMENT_HEADER_PARSE_H

#include "reader/core/context.h"

namespace tarn {

bool parseDocumentHeader(ReaderContext& context);

}  // namespace tarn

#endif
