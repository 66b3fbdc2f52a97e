// SPDX-License-Identifier: MIT
#include "layout/paragraph_content.h"

#include <algorithm>

#include "convert/document_content.h"
#include "host/text_decoding.h"

namespace tarn::layout {

// Turns the calls made while a stream is read into one paragraph's text and the byte offsets of
// its runs, tabs, pictures and page fields, then moves the result to the taker. Text enters only
// through append, so an offset noted just before that call is where the new text lands. When a
// part is handed on early, gathering starts again from offset 0 and startedEarly_ makes sure the
// paragraph's end is still reported. The two free functions cut and join gathered content and keep
// its offsets in step with its text.
ParagraphGathering::ParagraphGathering(ParagraphTaker& taker, std::string date,
                                       const std::vector<host::ObjectRead>* objects, uint32_t textWidth)
    : taker_(taker), date_(std::move(date)), objects_(objects), textWidth_(textWidth) {}

void ParagraphGathering::append(std::string_view utf8, const CharacterFormat& format) {
    // Kept even when the text is empty, because an empty paragraph takes its endFormat from here.
    lastFormat_ = format;
    if (utf8.empty()) return;
    const auto start = static_cast<uint32_t>(content_.text.size());
    content_.text += utf8;
    const auto end = static_cast<uint32_t>(content_.text.size());
    // Touching text of equal format extends the last run: "ab" then "cd" gives one run 0 to 4, or
    // 0 to 2 and 2 to 4 when the formats differ.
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
        // The second byte decides: C2 85 is a control, while C2 A0, the no-break space, is kept.
        const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
        if ((c < 0x20 && c != '\t') || c == 0x7F || c1) {
            text += ' ';
            // Skips the second byte of a C1 control, so that its two bytes become one space.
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
    // breaking_ must be set while the paragraph ends, since paragraph() reads it, and the taker
    // must have the text before it hears of the break.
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
            // The offset is taken before append adds the three bytes of U+FFFC, which the layout
            // covers with the picture's shape.
            content_.pictures.push_back({static_cast<uint32_t>(content_.text.size()),
                                         std::make_shared<const Picture>(std::move(*picture))});
            append("\uFFFC", format);
            return;
        }
    }
    append(host::toUtf8(convert::objectPlaceholder(object)), format);
}

// The format and leader are needed before the paragraph ends, as each part carries them;
// handOnHeld copies them from the part to what follows it.
void ParagraphGathering::startEarly(const ParagraphFormat& format, uint32_t leader) {
    content_.format = format;
    content_.leader = leader;
    startedEarly_ = true;
}

void ParagraphGathering::handOnHeld() {
    ParagraphContent part = std::move(content_);
    part.endFormat = lastFormat_;
    content_ = ParagraphContent();
    content_.format = part.format;
    content_.leader = part.leader;
    taker_.paragraphPart(std::move(part));
}

void ParagraphGathering::paragraph(const ParagraphFormat& format, uint32_t leader) {
    const bool empty = content_.text.empty();
    // The rest of a paragraph that went on in parts ends it, however little of it is left.
    if (!(breaking_ && empty) || startedEarly_) {
        content_.format = format;
        content_.leader = leader;
        content_.endFormat = lastFormat_;
        content_.endsAtPageBreak = breaking_;
        taker_.paragraph(std::move(content_));
    }
    content_ = ParagraphContent();
    startedEarly_ = false;
}

// With bytes 10, tabs at 4, 10 and 15 become 0 and 5, and runs 0 to 6, 6 to 14 and 14 to 20 become
// 0 to 4 and 4 to 10. The formats and flags stay as they were.
void dropFront(ParagraphContent& content, uint32_t bytes) {
    content.text.erase(0, bytes);
    const auto shifted = [bytes](std::vector<uint32_t>& places) {
        places.erase(places.begin(), std::lower_bound(places.begin(), places.end(), bytes));
        for (uint32_t& at : places) at -= bytes;
    };
    shifted(content.tabs);
    shifted(content.pageFields);
    content.runs.erase(content.runs.begin(),
                       std::upper_bound(content.runs.begin(), content.runs.end(), bytes,
                                        [](uint32_t at, const StyledRun& run) { return at < run.end; }));
    for (StyledRun& run : content.runs) {
        // A run cut in the middle starts at 0; the plain subtraction would wrap below zero.
        run.start = run.start > bytes ? run.start - bytes : 0;
        run.end -= bytes;
    }
    content.pictures.erase(content.pictures.begin(),
                           std::lower_bound(content.pictures.begin(), content.pictures.end(), bytes,
                                            [](const PlacedPicture& picture, uint32_t at) { return picture.at < at; }));
    for (PlacedPicture& picture : content.pictures) picture.at -= bytes;
}

void appendContent(ParagraphContent& content, ParagraphContent&& part) {
    if (content.text.empty()) {
        // Most paragraphs come whole: taken as they are, keeping only what the held one knew.
        const bool continued = content.continued, rightToLeft = content.rightToLeft;
        content = std::move(part);
        content.continued = continued;
        content.rightToLeft = rightToLeft;
        return;
    }
    // Taken before the text grows, as the part's offsets count from its own start.
    const auto shift = static_cast<uint32_t>(content.text.size());
    content.text += part.text;
    for (const StyledRun& run : part.runs) {
        // A run split between two parts is joined again: 0 to 3 held and 0 to 2 in the part become
        // 0 to 5.
        if (!content.runs.empty() && content.runs.back().end == run.start + shift && content.runs.back().format == run.format)
            content.runs.back().end = run.end + shift;
        else
            content.runs.push_back({run.format, run.start + shift, run.end + shift});
    }
    for (uint32_t at : part.tabs) content.tabs.push_back(at + shift);
    for (uint32_t at : part.pageFields) content.pageFields.push_back(at + shift);
    for (PlacedPicture& picture : part.pictures) content.pictures.push_back({picture.at + shift, std::move(picture.picture)});
    content.format = std::move(part.format);
    content.leader = part.leader;
    content.endFormat = part.endFormat;
    content.endsAtPageBreak = part.endsAtPageBreak;
}

}  // namespace tarn::layout
