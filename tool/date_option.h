// SPDX-License-Identifier: MIT
// --date YYYY-MM-DD, for every command that writes date fields: the day they show, so that the
// same document and day give the same output. Without it the rendering takes the day of the
// conversion (convert/conversion_date.h).
#ifndef TARN_TOOL_DATE_OPTION_H
#define TARN_TOOL_DATE_OPTION_H

#include <string>

#include "tool/command_options.h"

namespace tarn::tool {

// A day as YYYY-MM-DD that the calendar has.
bool isDate(const std::string& word);

// "--date YYYY-MM-DD" or "--date=YYYY-MM-DD" into *target; a day the calendar lacks is bad usage.
OptionRule dateOption(std::string* target);

// What each command's help says of --date, in one place.
#define TARN_DATE_OPTION_HELP                                                                 \
    "  --date YYYY-MM-DD\n"                                                                   \
    "                  the day the date fields show, as YYYY-MM-DD (default: the day of the\n" \
    "                  conversion in UTC, or SOURCE_DATE_EPOCH's), for the same output on\n"   \
    "                  any day\n"

}  // namespace tarn::tool

#endif
