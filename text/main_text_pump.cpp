#include "text/pumps.h"

namespace tarn {

// No text is converted yet: a fill writes nothing and reports the text as read.
bool runMainTextPump(ReaderContext& context, uint8_t* bufferStart, uint32_t* byteCount, int32_t* percent) {
    *byteCount = static_cast<uint32_t>(context.out - bufferStart);
    *percent = 100;
    return true;
}

}  // namespace tarn
