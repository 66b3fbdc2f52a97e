#include "text/pumps.h"

namespace tarn {

// Stored strings are not converted yet: a fill writes nothing and reports the string as read.
bool runHeaderStringPump(ReaderContext& context, uint8_t* bufferStart, uint32_t* byteCount, int32_t* percent) {
    *byteCount = static_cast<uint32_t>(context.out - bufferStart);
    *percent = 100;
    return true;
}

}  // namespace tarn
