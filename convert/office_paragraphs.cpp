// SPDX-License-Identifier: MIT
#include "convert/office_paragraphs.h"

#include <algorithm>

namespace tarn::convert {

using host::tabLeader;
using host::TabStop;
using host::Token;
using host::TokenForm;
using host::TokenTag;

void OfficeParagraphs::write(const TokenSource& stream) {
    // Only the main text is surveyed; a header or footer is short and held.
    if (const auto* main = dynamic_cast<const MainText*>(&stream)) longParagraphs_ = &main->survey().longParagraphs;
    stream.replay(*this);
    endContent();
}

void OfficeParagraphs::endContent() {
    if (open_) endParagraphHere();
}

const LongParagraph* OfficeParagraphs::longParagraph() {
    if (!longParagraphs_) return nullptr;
    const std::vector<LongParagraph>& list = *longParagraphs_;
    while (nextLong_ < list.size() && list[nextLong_].index < paragraphIndex_) ++nextLong_;
    return nextLong_ < list.size() && list[nextLong_].index == paragraphIndex_ ? &list[nextLong_] : nullptr;
}

void OfficeParagraphs::boundHeld() {
    if (!open_ || heldBytes() < kHeldBytes) return;
    if (startedEarly_) {
        handOnHeld();
        return;
    }
    if (!wholeParagraph_) return;
    const LongParagraph* found = longParagraph();
    if (!found || (found->pageBreak && pageBreakEndsParagraph())) return;
    // The leader is that of the first tab with one: the first reading's, unless one came already.
    if (leader_ == 0) leader_ = found->leader;
    startEarly(paragraph_, leader_);
    startedEarly_ = true;
    handOnHeld();
}

void OfficeParagraphs::open() {
    if (open_) return;
    // A copy, so that a paragraph format announced after the first content changes the next
    // paragraph and not this one.
    paragraph_ = announced_;
    leader_ = 0;
    open_ = true;
}

void OfficeParagraphs::endParagraphHere() {
    if (!open_) return;
    paragraph(paragraph_, leader_);
    open_ = false;
    startedEarly_ = false;
    // Until its TokParaEnd, what follows is the rest of a paragraph a page break ended.
    wholeParagraph_ = false;
}

void OfficeParagraphs::textUtf8(std::string_view utf8) {
    open();
    runText(utf8, character_);
    boundHeld();
}

void OfficeParagraphs::text(std::u32string_view characters) { textUtf8(host::toUtf8(characters)); }

void OfficeParagraphs::token(const Token& token) {
    if (applyCharacterToken(character_, token) || applyParagraphToken(announced_, token)) return;
    switch (token.tag) {
        case TokenTag::kTab:
            open();
            // One leader holds for the whole paragraph; the first tab that has one says it.
            if (leader_ == 0) leader_ = tabLeader(token);
            tab(character_);
            break;
        case TokenTag::kLineBreak:
            open();
            lineBreak(character_);
            break;
        case TokenTag::kPageBreak:
            open();
            pageBreak(character_);
            break;
        case TokenTag::kParaEnd:
            open();
            endParagraphHere();
            announced_.tabStops.clear();
            ++paragraphIndex_;
            wholeParagraph_ = true;
            break;
        case TokenTag::kSpecial:
            if (token.form != TokenForm::kField) break;
            open();
            field(token, character_);
            break;
        case TokenTag::kObject:
            open();
            object(token, objects_++, character_);
            break;
        // The page layout is the section's, read before the streams are written; section
        // formats, the paragraph flag and the header and footer references change nothing here.
        default: break;
    }
    boundHeld();
}

TabAlignment tabAlignment(const TabStop& stop) {
    switch (stop.type) {
        case 1: return TabAlignment::kRight;
        case 2: return TabAlignment::kCenter;
        case 3: return TabAlignment::kDecimal;
        default: return TabAlignment::kLeft;
    }
}

std::vector<TabStop> orderedTabStops(const ParagraphFormat& format) {
    std::vector<TabStop> stops;
    for (const TabStop& stop : format.tabStops)
        if (stop.position != 0) stops.push_back(stop);
    // The sort must be stable for the first announced of two equal stops to survive unique: a left
    // stop at 720, one at 1440 and a right stop at 720 give the left one at 720, then 1440.
    std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
    stops.erase(std::unique(stops.begin(), stops.end(),
                            [](const TabStop& a, const TabStop& b) { return a.position == b.position; }),
                stops.end());
    return stops;
}

PageGeometry documentPage(const MainText& main) {
    const std::optional<PageGeometry> page =
        main.survey().pageLayout ? pageGeometry(*main.survey().pageLayout) : std::nullopt;
    return page ? *page : PageGeometry{15840, 12240, 1440, 1440, 1440, 1440};
}

}  // namespace tarn::convert
