// SPDX-License-Identifier: MIT
// The page values of a document, numbered by their place in the source record.
#ifndef TARN_READER_CORE_PAGE_SETUP_VALUES_H
#define TARN_READER_CORE_PAGE_SETUP_VALUES_H

#include <stdint.h>

namespace tarn {

enum { kPageSetupValues = 9 };

struct PageSetup {
    uint32_t values[kPageSetupValues];
};

}  // namespace tarn

#endif
