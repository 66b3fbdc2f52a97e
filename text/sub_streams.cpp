#include "text/sub_streams.h"

namespace tarn {

// Sub-streams are not read yet: opening succeeds on a live context and changes nothing.
bool openHeaderStream(ReaderContext* context, uint32_t) { return context != nullptr; }
bool openFooterStream(ReaderContext* context, uint32_t) { return context != nullptr; }

bool closeSubStream(ReaderContext& context) {
    context.rawMode = 0;
    return true;
}

}  // namespace tarn
