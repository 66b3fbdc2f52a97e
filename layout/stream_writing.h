// SPDX-License-Identifier: MIT
// Cairo's write callback onto a C++ stream: the PDF surface and the PNG writer hand their
// bytes here as they make them.
#ifndef TARN_LAYOUT_STREAM_WRITING_H
#define TARN_LAYOUT_STREAM_WRITING_H

#include <cairo.h>

#include <ostream>

namespace tarn::layout {

// closure is the std::ostream; a stream that fails is Cairo's write error.
cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length);

}  // namespace tarn::layout

#endif
