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

void ParagraphGathering::runText(std::string_view utf8, const CharacterFormat& format) {
    // The controls a stream can still hold draw nothing; Pango would show them as boxes. They are
    // the bytes below 0x20 but the tab, DEL, and the C1 controls (U+0080 to U+009F, C2 80 to
    // C2 9F in UTF-8); every other byte stays as it is.
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
        if ((c < 0x20 && c != '\t') || c == 0x7F || c1) {
            text += ' ';
            i += c1;
        } else {
            text += static_cast<char>(c);
        }
    }
    append(text, format);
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
    if (host::fieldKind(field) == host::kFieldKindPageNumber) {
        content_.pageFields.push_back(static_cast<uint32_t>(content_.text.size()));
        append(std::string_view(&kPageFieldPlaceholder, 1), format);
    } else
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
