// SPDX-License-Identifier: MIT
#include "convert/html_styles.h"

#include <algorithm>
#include <cstdio>

#include "convert/font_families.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::appendUtf8;
using host::charAttrBit;
using host::charAttrOn;
using host::colour;
using host::fontValues;
using host::holdsLayoutValues;
using host::isNoncharacter;
using host::kReplacementCharacter;
using host::PageLayoutValues;
using host::ParaIndentValues;
using host::ParaSpacingValues;
using host::TabStop;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

// Turns character and paragraph tokens into running formats, the formats into CSS declarations,
// and a page layout token into checked page measurements. The two apply functions each take one
// token, update the format they are given and say whether the token was theirs; the CSS functions
// then write out what the format holds at that moment. Lengths stay in twips until they are
// written as points. Tab stops take a separate path: a layout object copies them from a finished
// paragraph format, so it has to be built after that paragraph's tokens have been applied.
constexpr uint32_t kTwipsPerInch = 1440;
// 144000 twips, the largest width or height accepted; a page of exactly this size still passes.
constexpr uint32_t kLargestPage = 100 * kTwipsPerInch;

// A face name as a CSS string in single quotes: letters, digits, spaces, hyphens and
// everything beyond ASCII as they are; every other character as a hexadecimal escape, so that
// no quote, backslash, semicolon or markup character of a document's name reaches the style.
std::string cssString(std::u32string_view text) {
    std::string out = "'";
    for (char32_t c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '-' || (c >= 0xA0 && !isNoncharacter(c));
        if (plain) {
            appendUtf8(out, c);
            continue;
        }
        // The longest escape is a backslash, eight digits, a space and the terminator, 11 bytes.
        // The space ends the escape and is swallowed by the CSS parser: O'Brien becomes O\27
        // Brien, where without it the B would be read as another hexadecimal digit.
        char escape[16];
        // CSS forbids an escaped NUL; it becomes the replacement character.
        std::snprintf(escape, sizeof escape, "\\%X ", static_cast<unsigned>(c == 0 ? kReplacementCharacter : c));
        out += escape;
    }
    return out + "'";
}

// The separator goes before every declaration but the first, giving "font-size:12pt;color:#FF0000"
// with no semicolon at the end. The value is written as it is, so text from the document must go
// through cssString first.
void declare(std::string& css, const char* property, const std::string& value) {
    css += css.empty() ? "" : ";";
    css += property;
    css += ':';
    css += value;
}

// A zero length writes nothing, which leaves the element with whatever its surrounding style sets.
void declareLength(std::string& css, const char* property, int64_t twips) {
    if (twips != 0) declare(css, property, points(twips));
}

// Rounds towards negative infinity, where C++ division rounds towards zero: -100 by 720 gives 0
// from the division and -1 from here. The divisor must be positive.
int64_t floorDivide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

}  // namespace

// Red is the lowest byte of the word and blue the third, so 0x0000FF gives "#FF0000". The top byte
// is ignored, and masking each part keeps the text to the seven characters the buffer has room
// for.
std::string hexColor(uint32_t colorWord) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colorWord & 0xFF, (colorWord >> 8) & 0xFF,
                  (colorWord >> 16) & 0xFF);
    return text;
}

// False means the token is of another kind and the format is unchanged, so the caller can offer it
// elsewhere.
bool applyCharacterToken(CharacterFormat& format, const Token& token) {
    switch (token.tag) {
        case TokenTag::kFont:
            // Kept unchecked here; characterCss compares it with the number of faces before using
            // it as an index.
            format.font = fontValues(token).idLessOne;
            format.points = fontValues(token).points;
            return true;
        case TokenTag::kColor:
            // A colour set to 0 is black, the page's colour already: the run needs no colour.
            if (token.form == TokenForm::kColorSet && (colour(token) & 0xFFFFFF) != 0)
                format.color = colour(token) & 0xFFFFFF;
            else
                format.color.reset();
            return true;
        case TokenTag::kCharAttr: {
            const uint32_t bit = charAttrBit(token);
            // Only the token's own bit changes, so ending italic leaves bold as it was.
            format.attributes = charAttrOn(token) ? format.attributes | bit : format.attributes & ~bit;
            return true;
        }
        default: return false;
    }
}

bool applyParagraphToken(ParagraphFormat& format, const Token& token) {
    switch (token.tag) {
        case TokenTag::kParaIndents: {
            const ParaIndentValues indents = paraIndentValues(token);
            format.leftIndent = indents.left;
            format.rightIndent = indents.right;
            format.firstLineIndent = indents.firstLine;
            format.alignment = indents.alignment;
            return true;
        }
        case TokenTag::kParaSpacing: {
            const ParaSpacingValues spacing = paraSpacingValues(token);
            format.spaceBefore = spacing.before;
            format.spaceAfter = spacing.after;
            return true;
        }
        // The new list replaces the old one whole; stops of an earlier token do not carry over.
        case TokenTag::kTabStops: format.tabStops = token.tabStops; return true;
        default: return false;
    }
}

std::string characterCss(const CharacterFormat& format, const std::vector<std::u32string>& fontFaces) {
    std::string css;
    // A missing font, an index past the list and an empty name all leave the family out, so the
    // run inherits it.
    if (format.font && *format.font < fontFaces.size() && !fontFaces[*format.font].empty())
        declare(css, "font-family",
                cssString(fontFaces[*format.font]) + ", " + fallbackFontsOf(genericFamilyOf(fontFaces[*format.font])));
    if (format.points != 0) declare(css, "font-size", std::to_string(format.points) + "pt");
    if (format.color) declare(css, "color", hexColor(*format.color));
    if (format.attributes & kBold) declare(css, "font-weight", "bold");
    if (format.attributes & kItalic) declare(css, "font-style", "italic");
    // Both lines share one CSS property, and a second declaration of it would override the first,
    // so they are joined into a single value.
    const bool underline = format.attributes & kUnderline;
    const bool strike = format.attributes & kStrikeThrough;
    if (underline || strike)
        declare(css, "text-decoration-line",
                underline && strike ? "underline line-through" : underline ? "underline" : "line-through");
    return css;
}

std::string paragraphCss(const ParagraphFormat& format) {
    // Indexed by the paragraph's alignment. Entry 0 is null and, like a value past the end, writes
    // no text-align.
    static const char* const kAlignments[] = {nullptr, "right", "center", "justify"};
    std::string css;
    declareLength(css, "margin-left", format.leftIndent);
    declareLength(css, "margin-right", format.rightIndent);
    declareLength(css, "text-indent", format.firstLineIndent);
    if (format.alignment < std::size(kAlignments) && kAlignments[format.alignment])
        declare(css, "text-align", kAlignments[format.alignment]);
    declareLength(css, "margin-top", format.spaceBefore);
    declareLength(css, "margin-bottom", format.spaceAfter);
    return css;
}

std::string points(int64_t twips) {
    // A twip is a twentieth of a point, so two decimals say every value exactly.
    const uint64_t magnitude = twips < 0 ? 0 - static_cast<uint64_t>(twips) : static_cast<uint64_t>(twips);
    // The sign comes from the input and not from the quotient, which is 0 for small values: -5
    // twips must give "-0.25pt". The magnitude is unsigned so that even the lowest 64-bit value
    // can be negated.
    std::string text = (twips < 0 ? "-" : "") + std::to_string(magnitude / 20);
    const uint64_t hundredths = magnitude % 20 * 5;
    if (hundredths != 0) {
        text += '.';
        // The tenths digit is written even when it is 0, while a trailing 0 is dropped: 1 twip
        // gives "0.05pt", 30 give "1.5pt" and 225 give "11.25pt".
        text += static_cast<char>('0' + hundredths / 10);
        if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
    }
    return text + "pt";
}

TabStopLayout::TabStopLayout(const ParagraphFormat& format)
    : leftIndent_(format.leftIndent), firstLineIndent_(format.firstLineIndent) {
    for (const TabStop& stop : format.tabStops)
        if (stop.position != 0) stops_.push_back(stop);
    // Of two stops at one place the first announced wins.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
    // Removing neighbours works only on the sorted list, and the stable sort has kept equal
    // positions in announced order. What remains is strictly ascending, which the binary search
    // and the use of the last stop in place() depend on.
    stops_.erase(std::unique(stops_.begin(), stops_.end(),
                             [](const TabStop& a, const TabStop& b) { return a.position == b.position; }),
                 stops_.end());
}

namespace {

TabStopLayout::Alignment alignmentOf(const TabStop& stop) {
    using Alignment = TabStopLayout::Alignment;
    switch (stop.type) {
        case TARN_TAB_STOP_RIGHT: return Alignment::kRight;
        case TARN_TAB_STOP_CENTER: return Alignment::kCenter;
        case TARN_TAB_STOP_DECIMAL: return Alignment::kDecimal;  // the decimal point on the stop
        default: return Alignment::kLeft;
    }
}

}  // namespace

// Lists the paragraph's own stops beyond the start of the line, with positions made relative to
// the left indent. With both the indent and the start at 720, a stop at 720 is passed over and one
// at 1440 is given as 720.
std::vector<TabStopLayout::Placement> TabStopLayout::stopsAfterLineStart(bool firstLine) const {
    // Stops are measured from the page's left margin, like the indents.
    const int64_t start = leftIndent_ + lineStart(firstLine);
    std::vector<Placement> after;
    for (const TabStop& stop : stops_)
        if (stop.position > start) after.push_back({stop.position - leftIndent_, alignmentOf(stop)});
    return after;
}

// tabOnLine counts from 0. The tab takes the stop of that rank after the line start, whatever the
// width of the text between tabs; once the paragraph's own stops run out, evenly spaced default
// stops follow.
TabStopLayout::Placement TabStopLayout::place(size_t tabOnLine, bool firstLine) const {
    const int64_t start = leftIndent_ + lineStart(firstLine);
    const auto firstAfterStart = std::upper_bound(stops_.begin(), stops_.end(), start,
                                                  [](int64_t at, const TabStop& stop) { return at < stop.position; });
    const size_t stopsAfterStart = static_cast<size_t>(stops_.end() - firstAfterStart);
    if (tabOnLine < stopsAfterStart) {
        const TabStop& stop = *(firstAfterStart + static_cast<ptrdiff_t>(tabOnLine));
        return {stop.position - leftIndent_, alignmentOf(stop)};
    }
    const int64_t lastStop = stopsAfterStart == 0 ? start : int64_t{stops_.back().position};
    // With two own stops after the start, tab 2 passes no default stop and tab 3 passes one.
    const int64_t defaultsPassed = static_cast<int64_t>(tabOnLine - stopsAfterStart);
    // Picks the first multiple of the spacing strictly beyond the last stop: from 2.5 spacings it
    // is the third, and from exactly 2 also the third. Rounding down matters for a negative start:
    // from -0.5 spacings the next stop is 0, which rounding towards zero would skip.
    const int64_t position = (floorDivide(lastStop, kDefaultStopSpacing) + 1 + defaultsPassed) * kDefaultStopSpacing;
    return {position - leftIndent_, Alignment::kLeft};
}

std::optional<PageGeometry> pageGeometry(const Token& pageLayout) {
    // The tag and the presence of the values are checked before the values are read.
    if (pageLayout.tag != TokenTag::kPageLayout || !holdsLayoutValues(pageLayout)) return std::nullopt;
    const PageLayoutValues values = pageLayoutValues(pageLayout);
    PageGeometry page;
    page.width = values.width;
    page.height = values.height;
    page.left = values.left;
    page.top = values.top;
    page.right = values.right;
    page.bottom = values.bottom;
    const bool sizeFits = page.width > 0 && page.height > 0 && page.width <= kLargestPage && page.height <= kLargestPage;
    // The margins are added in 64 bits so that a large pair cannot wrap round to a small sum. They
    // must leave some room: a width of 12240 with 1800 on each side leaves 8640, while margins
    // that add up to the full width are refused.
    if (!sizeFits || uint64_t{page.left} + page.right >= page.width || uint64_t{page.top} + page.bottom >= page.height)
        return std::nullopt;
    return page;
}

}  // namespace tarn::convert
