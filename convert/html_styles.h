// SPDX-License-Identifier: MIT
// The formatting the token stream announces, as the HTML writer keeps it between tokens, and
// the CSS that says it. The stream announces only changes, so each format is the sum of the
// tokens so far.
#ifndef TARN_CONVERT_HTML_STYLES_H
#define TARN_CONVERT_HTML_STYLES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/token_stream.h"

namespace tarn::convert {

using host::TabStop;
using host::Token;

// TokCharAttr's bits, the contract's (tarnwks/token_stream.h).
enum CharacterAttribute : uint32_t {
    kBold = TARN_CHAR_ATTR_BOLD,
    kItalic = TARN_CHAR_ATTR_ITALIC,
    kStrikeThrough = TARN_CHAR_ATTR_STRIKE_THROUGH,
    kUnderline = TARN_CHAR_ATTR_UNDERLINE
};

struct CharacterFormat {
    std::optional<uint32_t> font;   // TokFont's number: the host font id minus 1
    uint32_t points = 0;            // 0: not announced
    std::optional<uint32_t> color;  // 0x00BBGGRR; none for the default colour
    uint32_t attributes = 0;        // CharacterAttribute bits switched on
    bool operator==(const CharacterFormat&) const = default;
};

// The format does not name its paragraph measurements. We read TokParaIndents' three as the
// left indent, the right indent and the first line's indent relative to the left one, and
// TokParaSpacing's two as the space before and after the paragraph: the document's opcodes
// for them (18, 17, 20; 22, 23) stand in the order those properties have in Microsoft's other
// word-processor formats of the time. Alignment codes and tab types have 1 and 2 exchanged
// from the document's values, so 1 is right and 2 centre; a header's usual stops, a centred
// one at 3 inches and a right one at 6, arrive as types 2 and 1.
struct ParagraphFormat {
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    int32_t firstLineIndent = 0;
    uint32_t alignment = 0;  // 0 left, 1 right, 2 centre, 3 justified; others taken as left
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    std::vector<TabStop> tabStops;  // as announced: unsorted, maybe with empty (0) slots
    bool operator==(const ParagraphFormat&) const = default;
};

// Applies a formatting token; false (and no change) for a token of another kind.
bool applyCharacterToken(CharacterFormat& format, const Token& token);
bool applyParagraphToken(ParagraphFormat& format, const Token& token);

// Declarations for a style attribute ("font-size:12pt;color:#FF0000"), empty when the format
// says nothing. Face names are looked up by TokFont's number (an unknown one is left out) and
// followed by the metric-compatible face and generic family of font_families.h.
std::string characterCss(const CharacterFormat& format, const std::vector<std::u32string>& fontFaces);
std::string paragraphCss(const ParagraphFormat& format);

// A colour word (red the low byte, blue the third) as "#RRGGBB", as CSS and ODF write it; DOCX
// takes the same digits without the "#".
std::string hexColor(uint32_t colorWord);

// A length in twips as CSS points: 1800 -> "90pt", -25 -> "-1.25pt".
std::string points(int64_t twips);

// Where a paragraph's tabs go when nothing can measure the text: its stops are sorted and empty
// slots dropped; the k-th tab of a line goes to the k-th stop to the right of where the line
// starts, and tabs beyond the last stop go on to default stops every half inch, the spacing a
// new document has. A page's script measures and does better (see html_writer.cpp): a tab goes
// to the first stop right of where the text before it ends.
class TabStopLayout {
public:
    enum class Alignment { kLeft, kRight, kCenter, kDecimal };
    struct Placement {
        int64_t position;  // twips from the paragraph's left indent
        Alignment alignment;
    };
    static constexpr int64_t kDefaultStopSpacing = 720;

    explicit TabStopLayout(const ParagraphFormat& format);
    bool hasStops() const { return !stops_.empty(); }
    Placement place(size_t tabOnLine, bool firstLine) const;
    // Where a line starts, from the left indent (the first line's indent, or 0).
    int64_t lineStart(bool firstLine) const { return firstLine ? firstLineIndent_ : 0; }
    // The left indent: where the paragraph's lines are measured from, in twips from the margin.
    int64_t leftIndent() const { return leftIndent_; }
    // The stops right of where a line starts, in order, placed as by place().
    std::vector<Placement> stopsAfterLineStart(bool firstLine) const;
    // The position of the last stop, from the left indent.
    int64_t lastStop() const { return stops_.back().position - leftIndent_; }

private:
    std::vector<TabStop> stops_;
    int64_t leftIndent_;
    int64_t firstLineIndent_;
};

// The page as TokPageLayout gives it (host/token_stream.h, PageLayoutValues): its size and its
// four margins, in twips.
struct PageGeometry {
    uint32_t height = 0, width = 0, top = 0, bottom = 0, left = 0, right = 0;
    uint32_t textWidth() const { return width - left - right; }
    // Wider than high: the page is printed turned on its side.
    bool landscape() const { return width > height; }
};
// None when the values are missing or cannot be a page (nothing, margins wider than the page,
// a page larger than 100 inches).
std::optional<PageGeometry> pageGeometry(const Token& pageLayout);

}  // namespace tarn::convert

#endif
