// SPDX-License-Identifier: MIT
#include "convert/font_families.h"

#include <algorithm>
#include <iterator>

namespace tarn::convert {

namespace {

// Sorts a document's face name into serif, sans-serif or monospace, and gives the CSS fallback
// list for each of the three. A name is first reduced to a bare lower-case key, which a binary
// search then looks up in a sorted constant table. A name that yields no key or has no entry comes
// out as serif, so a lookup has no failure to report. There is no mutable state, and the two
// public functions can be called in any order.
struct KnownFace {
    const char* name;  // lower case, without spaces
    GenericFamily family;
};

// The faces Windows and the printers of Works's time brought, and their look-alikes. Sorted by
// name for the search.
constexpr KnownFace kKnownFaces[] = {
    {"andalemono", GenericFamily::kMonospace},
    {"arial", GenericFamily::kSansSerif},
    {"arialnarrow", GenericFamily::kSansSerif},
    {"avantgarde", GenericFamily::kSansSerif},
    {"bookantiqua", GenericFamily::kSerif},
    {"bookmanoldstyle", GenericFamily::kSerif},
    {"calibri", GenericFamily::kSansSerif},
    {"cambria", GenericFamily::kSerif},
    {"centurygothic", GenericFamily::kSansSerif},
    {"centuryschoolbook", GenericFamily::kSerif},
    {"consolas", GenericFamily::kMonospace},
    {"courier", GenericFamily::kMonospace},
    {"couriernew", GenericFamily::kMonospace},
    {"dejavusans", GenericFamily::kSansSerif},
    {"dejavusansmono", GenericFamily::kMonospace},
    {"dejavuserif", GenericFamily::kSerif},
    {"franklingothic", GenericFamily::kSansSerif},
    {"garamond", GenericFamily::kSerif},
    {"geneva", GenericFamily::kSansSerif},
    {"georgia", GenericFamily::kSerif},
    {"gillsans", GenericFamily::kSansSerif},
    {"helvetica", GenericFamily::kSansSerif},
    {"liberationmono", GenericFamily::kMonospace},
    {"liberationsans", GenericFamily::kSansSerif},
    {"liberationserif", GenericFamily::kSerif},
    {"lucidaconsole", GenericFamily::kMonospace},
    {"lucidasans", GenericFamily::kSansSerif},
    {"lucidasanstypewriter", GenericFamily::kMonospace},
    {"lucidasansunicode", GenericFamily::kSansSerif},
    {"monaco", GenericFamily::kMonospace},
    {"mssansserif", GenericFamily::kSansSerif},
    {"msserif", GenericFamily::kSerif},
    {"newcenturyschoolbook", GenericFamily::kSerif},
    {"palatino", GenericFamily::kSerif},
    {"palatinolinotype", GenericFamily::kSerif},
    {"segoeui", GenericFamily::kSansSerif},
    {"tahoma", GenericFamily::kSansSerif},
    {"times", GenericFamily::kSerif},
    {"timesnewroman", GenericFamily::kSerif},
    {"timesroman", GenericFamily::kSerif},
    {"trebuchetms", GenericFamily::kSansSerif},
    {"univers", GenericFamily::kSansSerif},
    {"verdana", GenericFamily::kSansSerif},
};

// A face name in the table's form; empty when it holds a character no known name has.
std::string keyOf(std::u32string_view face) {
    std::string key;
    for (char32_t c : face) {
        // Skipped characters leave no trace, so "Courier New", "courier-new" and "Courier_New" all
        // give "couriernew".
        if (c == ' ' || c == '-' || c == '_') continue;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        // The test runs on the full 32-bit character, before the cast below, so a character beyond
        // ASCII cannot be cut down to a letter that happens to match.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
        key += static_cast<char>(c);
    }
    return key;
}

}  // namespace

GenericFamily genericFamilyOf(std::u32string_view face) {
    const std::string key = keyOf(face);
    // The search needs the table in ascending byte order of its names; a new entry put in the
    // wrong place can make itself or others unfindable.
    const auto found = std::lower_bound(std::begin(kKnownFaces), std::end(kKnownFaces), key,
                                        [](const KnownFace& known, const std::string& k) { return k > known.name; });
    // The search returns the first entry not below the key, which on a miss is a neighbour or the
    // end. "bodoni" lands on "bookantiqua", for instance, so the names must be compared before the
    // family is taken.
    return found != std::end(kKnownFaces) && key == found->name ? found->family : GenericFamily::kSerif;
}

const char* fallbackFontsOf(GenericFamily family) {
    switch (family) {
        case GenericFamily::kSansSerif: return "\"Liberation Sans\", sans-serif";
        case GenericFamily::kMonospace: return "\"Liberation Mono\", monospace";
        case GenericFamily::kSerif: break;
    }
    // Serif leaves the switch to arrive here, as would a value outside the enumeration, so the
    // result is never null. The list has no leading comma; the caller puts one after the face.
    return "\"Liberation Serif\", serif";
}

}  // namespace tarn::convert
