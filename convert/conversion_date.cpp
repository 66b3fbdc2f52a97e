// SPDX-License-Identifier: MIT
#include "convert/conversion_date.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tarn::convert {

// Formats a moment as its UTC day; conversionDate() takes that moment from SOURCE_DATE_EPOCH when
// it holds a whole decimal number, and from the system clock otherwise.
std::string utcDateOf(int64_t secondsSince1970) {
    // Floor rounds towards the past: -1 gives 1969-12-31, where a truncating cast would give
    // 1970-01-01.
    const auto day = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{secondsSince1970}});
    const std::chrono::year_month_day date{day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string conversionDate() {
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed && *fixed) {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        // Any character left after the digits, as in "12x", falls through to the clock.
        if (*end == '\0') return utcDateOf(seconds);
    }
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    return utcDateOf(now.time_since_epoch().count());
}

}  // namespace tarn::convert
