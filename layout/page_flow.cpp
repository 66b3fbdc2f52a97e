// SPDX-License-Identifier: MIT
#include "layout/page_flow.h"

#include <algorithm>
#include <optional>

#include "convert/office_paragraphs.h"
#include "layout/layout_context.h"
#include "layout/paragraph_pieces.h"

namespace tarn::layout {

using convert::DocumentContent;
using convert::PageGeometry;
using convert::StreamContent;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

// Where the header's top and the footer's bottom stand: half an inch from the page's edge, or
// half the margin when that is smaller.
constexpr uint32_t kMarginTextDistance = 720;

// The most of the first paragraph the PDF's title holds: a line's worth many times over, and
// less than the first piece of a paragraph (paragraph_pieces.h), which it is taken from.
constexpr size_t kTitleBytes = 1024;

// A header or a footer laid out for one page.
class MarginBlock : public ParagraphTaker {
public:
    MarginBlock(PangoContext* context, const std::vector<std::u32string>& faces, double textWidth, uint32_t page)
        : context_(context), faces_(faces), textWidth_(textWidth), page_(page) {}
    // A header's or footer's paragraph is laid out whole, all of it on the one page.
    void paragraph(ParagraphContent&& content) override {
        paragraphs_.push_back(std::make_unique<ParagraphLayout>(
            context_, paragraphPiece(content, 0, page_, UINT32_MAX).content, faces_, textWidth_));
    }
    void pageBreak() override {}

    double height() const {
        double h = 0;
        for (size_t i = 0; i < paragraphs_.size(); ++i)
            h += (i ? paragraphs_[i]->spaceBefore() : 0) + paragraphs_[i]->height() +
                 (i + 1 < paragraphs_.size() ? paragraphs_[i]->spaceAfter() : 0);
        return h;
    }
    void draw(cairo_t* cr, double left, double top) const {
        double y = top;
        for (size_t i = 0; i < paragraphs_.size(); ++i) {
            if (i) y += paragraphs_[i]->spaceBefore();
            for (size_t l = 0; l < paragraphs_[i]->lines().size(); ++l)
                paragraphs_[i]->drawLine(cr, l, left, y + paragraphs_[i]->lines()[l].top);
            y += paragraphs_[i]->height() + paragraphs_[i]->spaceAfter();
        }
    }

private:
    PangoContext* context_;
    const std::vector<std::u32string>& faces_;
    double textWidth_;
    uint32_t page_;
    std::vector<std::unique_ptr<ParagraphLayout>> paragraphs_;
};

class PageFlow : public ParagraphTaker {
public:
    PageFlow(PangoContext* context, PageCanvas& canvas, const DocumentContent& content, const std::string& date,
             PageGeometry page, FirstPage firstPage)
        : context_(context), canvas_(canvas), content_(content), date_(date), page_(page), firstPage_(firstPage),
          left_(page.left / kTwipsPerPoint), top_(page.top / kTwipsPerPoint),
          bottom_((page.height - page.bottom) / kTwipsPerPoint), textWidth_(page.textWidth() / kTwipsPerPoint) {}

    // The paragraph a piece at a time (paragraph_pieces.h), each line drawn on the page it falls
    // on, and its page-number fields filled with the number of that page. A long one comes in
    // parts: each is laid out but for its last two pieces' worth, which wait for what follows.
    void paragraph(ParagraphContent&& content) override {
        appendContent(held_, std::move(content));
        layOut(true);
        held_ = ParagraphContent();
    }
    bool takesParts() const override { return true; }
    void paragraphPart(ParagraphContent&& part) override {
        appendContent(held_, std::move(part));
        layOut(false);
    }
    void pageBreak() override { breakPending_ = true; }

    LaidOutDocument finish() {
        if (!open_ || breakPending_) {
            // An empty document still has its page; a break at the very end starts none.
            if (!open_) newPage();
        }
        endPage();
        return {number_, title_};
    }

private:
    // The title: the text of the paragraph's first kTitleBytes (to a character's end), tabs,
    // line breaks and pictures as spaces.
    static std::string titleOf(const std::string& text) {
        std::string title;
        size_t end = std::min(text.size(), kTitleBytes);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        for (size_t i = 0; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\t' || text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\uFFFC") == 0) {
                if (c != '\t') i += 2;
                if (!title.empty() && title.back() != ' ') title += ' ';
                continue;
            }
            title += text[i];
        }
        while (!title.empty() && title.back() == ' ') title.pop_back();
        const size_t start = title.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : title.substr(start);
    }

    // The context of a later piece of a paragraph that reads right to left or left to right.
    PangoContext* directed(bool rightToLeft) {
        if (!rightToLeft) return context_;
        if (!rightToLeft_) rightToLeft_ = layoutContext(PANGO_DIRECTION_RTL);
        return rightToLeft_.get();
    }

    // Lays out what is held of the paragraph (all of it when it has ended) and keeps the rest.
    void layOut(bool ended) {
        ParagraphContent& content = held_;
        const auto waiting = static_cast<uint32_t>(ended ? 0 : 2 * kPieceBytes);
        uint32_t at = 0;
        while (ended || content.text.size() - at > waiting) {
            const uint32_t page = open_ && !breakPending_ ? number_ : number_ + 1;
            const uint32_t bytes =
                content.pageFields.empty() ? kPieceBytes : std::clamp(2 * pageBytes_, kLeastPieceBytes, kPieceBytes);
            ParagraphPiece piece = paragraphPiece(content, at, page, bytes);
            const bool start = at == 0 && !content.continued;
            if (start && title_.empty()) title_ = titleOf(piece.content.text);
            PangoContext* context = content.continued || at > 0 ? directed(content.rightToLeft) : context_;
            const ParagraphLayout layout(context, std::move(piece.content), content_.fontFaces, textWidth_);
            if (start) content.rightToLeft = layout.rightToLeft();
            std::vector<uint32_t> starts;
            for (const ParagraphLayout::Line& line : layout.lines()) starts.push_back(line.start);
            const ParagraphPiece::Cut cut = piece.cut(starts);
            if (open_ && y_ > top_) y_ += layout.spaceBefore();
            std::optional<uint32_t> again;
            for (size_t i = 0; i < cut.lines && !again; ++i) {
                const double height = layout.lines()[i].height;
                if (!open_ || breakPending_ || (y_ + height > bottom_ && y_ > top_)) {
                    newPage();
                    // The line and those after it hold a field that now shows another number.
                    if (number_ != page && piece.fieldFrom(starts[i])) again = piece.wholeByte(starts[i]);
                    if (again) break;
                }
                if (cr_) layout.drawLine(cr_, i, left_, y_);
                y_ += height;
            }
            if (again) {
                pageBytes_ = std::max(pageBytes_, *again - at);
                at = *again;
                continue;
            }
            y_ += layout.spaceAfter();
            if (piece.last) return;
            at = cut.next;
        }
        dropFront(content, at);
        content.continued = content.continued || at > 0;
    }

    void endPage() {
        if (!open_) return;
        canvas_.endPage(number_);
        open_ = false;
        cr_ = nullptr;
    }

    void newPage() {
        endPage();
        ++number_;
        open_ = true;
        breakPending_ = false;
        y_ = top_;
        cr_ = canvas_.beginPage(number_);
        if (!cr_) return;
        const bool first = number_ == 1;
        if (content_.header && (!first || firstPage_.header)) {
            MarginBlock block = marginBlock(*content_.header);
            block.draw(cr_, left_, std::min(kMarginTextDistance, page_.top / 2) / kTwipsPerPoint);
        }
        if (content_.footer && (!first || firstPage_.footer)) {
            MarginBlock block = marginBlock(*content_.footer);
            const double bottom = (page_.height - std::min(kMarginTextDistance, page_.bottom / 2)) / kTwipsPerPoint;
            block.draw(cr_, left_, bottom - block.height());
        }
    }

    MarginBlock marginBlock(const StreamContent& stream) {
        MarginBlock block(context_, content_.fontFaces, textWidth_, number_);
        ParagraphGathering gathering(block, date_, nullptr, page_.textWidth());
        gathering.write(stream);
        return block;
    }

    PangoContext* context_;
    PageCanvas& canvas_;
    const DocumentContent& content_;
    const std::string& date_;
    PageGeometry page_;
    FirstPage firstPage_;
    double left_, top_, bottom_, textWidth_;
    uint32_t number_ = 0;
    bool open_ = false;
    bool breakPending_ = false;
    double y_ = 0;
    cairo_t* cr_ = nullptr;
    std::string title_;
    ContextHandle rightToLeft_{nullptr, g_object_unref};  // made when a paragraph needs it
    ParagraphContent held_;  // what is not yet laid out of a paragraph that comes in parts
    uint32_t pageBytes_ = 0;  // the most text of a paragraph with fields seen between two page breaks
};

}  // namespace

FirstPage firstPageParts(const convert::MainText& main) {
    // From what the first reading noted of the main text, not another walk of it.
    const convert::MainTextSurvey& survey = main.survey();
    if (!survey.pageLayout) return {true, true};
    const host::PageLayoutValues first = host::pageLayoutValues(*survey.pageLayout);
    return {first.headerKind != host::kHeaderFooterNone || survey.headerReferenced,
            first.footerKind != host::kHeaderFooterNone || survey.footerReferenced};
}

LaidOutDocument layOutDocument(const DocumentContent& content, PageCanvas& canvas, const std::string& date,
                               const std::vector<host::ObjectRead>* objects) {
    const auto context = layoutContext();
    const PageGeometry page = convert::documentPage(content.main);
    PageFlow flow(context.get(), canvas, content, date, page, firstPageParts(content.main));
    ParagraphGathering gathering(flow, date, objects, page.textWidth());
    gathering.write(content.main);
    return flow.finish();
}

}  // namespace tarn::layout
