// SPDX-License-Identifier: MIT
#include "layout/paragraph_content.h"

#include "convert/document_content.h"
#include "host/text_decoding.h"

namespace tarn::layout {

ParagraphGathering::ParagraphGathering(ParagraphTaker& taker, std::string date,
                                       const std::vector<host::ObjectRead>* objects, uint32_t textWidth)
    : taker_(taker), date_(std::move(date)), objects_(objects), textWidth_(textWidth) {}

void ParagraphGathering::append(std::string_view utf8, const CharacterFormat& format) {
    lastFormat_ = format;
    if (utf8.empty()) return;
    const auto start = static_cast<uint32_t>(content_.text.size());
    content_.text += utf8;
    const auto end = static_cast<uint32_t>(content_.text.size());
    if (!content_.runs.empty() && content_.runs.back().end == start && content_.runs.back().format == format)
        content_.runs.back().end = end;
    else
        content_.runs.push_back({format, start, end});
}

void ParagraphGathering::runText(std::u32string_view characters, const CharacterFormat& format) {
    std::string utf8;
    utf8.reserve(characters.size());
    for (char32_t c : characters) {
        // The controls a stream can still hold draw nothing; Pango would show them as boxes.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = c == '\t' ? c : U' ';
        host::appendUtf8(utf8, c);
    }
    append(utf8, format);
}

void ParagraphGathering::tab(const CharacterFormat& format) {
    content_.tabs.push_back(static_cast<uint32_t>(content_.text.size()));
    append("\t", format);
}

void ParagraphGathering::lineBreak(const CharacterFormat& format) { append("\u2028", format); }

void ParagraphGathering::pageBreak(const CharacterFormat& format) {
    lastFormat_ = format;
    // The text before the break is laid out on its page as a paragraph of its own, the text
    // after it goes on in the same format on the next.
    breaking_ = true;
    endParagraphHere();
    breaking_ = false;
    taker_.pageBreak();
}

void ParagraphGathering::field(const host::Token& field, const CharacterFormat& format) {
    if (host::fieldKind(field) == host::kFieldKindPageNumber)
        append(std::to_string(taker_.pageNumber()), format);
    else
        append(date_, format);
}

void ParagraphGathering::object(const host::Token& object, size_t index, const CharacterFormat& format) {
    if (objects_ && index < objects_->size() && (*objects_)[index].whole()) {
        if (std::optional<Picture> picture = makePicture((*objects_)[index].bytes, textWidth_)) {
            content_.pictures.push_back({static_cast<uint32_t>(content_.text.size()),
                                         std::make_shared<const Picture>(std::move(*picture))});
            append("\uFFFC", format);
            return;
        }
    }
    append(host::toUtf8(convert::objectPlaceholder(object)), format);
}

void ParagraphGathering::paragraph(const ParagraphFormat& format, uint32_t leader) {
    const bool empty = content_.text.empty();
    if (!(breaking_ && empty)) {
        content_.format = format;
        content_.leader = leader;
        content_.endFormat = lastFormat_;
        content_.endsAtPageBreak = breaking_;
        taker_.paragraph(std::move(content_));
    }
    content_ = ParagraphContent();
}

}  // namespace tarn::layout
