// SPDX-License-Identifier: MIT
#include "layout/stream_writing.h"

namespace tarn::layout {

// Passes Cairo's bytes to the stream and reports the stream's state, so an earlier failure counts
// too.
cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace tarn::layout
