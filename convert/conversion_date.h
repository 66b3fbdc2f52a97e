// SPDX-License-Identifier: MIT
// The date a page gives for a document's date field when printed: the day it was converted, as
// YYYY-MM-DD in UTC, so that every machine writes the same page for the same moment. Builds and
// tests that want the same page every day set SOURCE_DATE_EPOCH (seconds since 1970), the
// variable reproducible builds agree on; a value that is not a number is ignored.
#ifndef TARN_CONVERT_CONVERSION_DATE_H
#define TARN_CONVERT_CONVERSION_DATE_H

#include <cstdint>
#include <string>

namespace tarn::convert {

std::string conversionDate();
// The UTC day of a moment in seconds since 1970 (before it too).
std::string utcDateOf(int64_t secondsSince1970);

}  // namespace tarn::convert

#endif
