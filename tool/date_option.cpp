// SPDX-License-Identifier: MIT
#include "tool/date_option.h"

namespace tarn::tool {

// The shape is checked first, then the ranges, so the later steps can rely on ten characters with
// digits in the eight number places.
bool isDate(const std::string& word) {
    if (word.size() != 10 || word[4] != '-' || word[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (word[i] < '0' || word[i] > '9') return false;
    // Only digits reach std::stoi here, so it cannot throw.
    const int year = std::stoi(word.substr(0, 4)), month = std::stoi(word.substr(5, 2)), day = std::stoi(word.substr(8, 2));
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be in range before it indexes kDays.
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 2024-02-29 passes (28 + 1); 1900-02-29 fails, as 1900 divides by 100 but not by 400.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

OptionRule dateOption(std::string* target) {
    // The rule keeps the pointer, so *target must outlive it.
    return {"--date", nullptr, true, [target](const std::string& value, std::string* problem) {
                if (isDate(value)) {
                    *target = value;
                    return true;
                }
                *problem = "--date wants a day as YYYY-MM-DD, not '" + value + "'";
                return false;
            }};
}

}  // namespace tarn::tool
