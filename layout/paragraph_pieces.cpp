// SPDX-License-Identifier: MIT
#include "layout/paragraph_pieces.h"

#include <algorithm>
#include <string>

namespace tarn::layout {

namespace {

// How far past its length a piece looks for a space to end at, so that it does not end inside
// a word (whose line the next piece lays out again in any case).
constexpr uint32_t kWordEndSearch = 1024;

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the piece from from ends: bytes on, at a character's start, past the next space.
uint32_t pieceEnd(const std::string& text, uint32_t from, uint32_t bytes) {
    const auto size = static_cast<uint32_t>(text.size());
    if (size - from <= bytes) return size;
    uint32_t to = from + bytes;
    const uint32_t bound = std::min(size, to + kWordEndSearch);
    const size_t space = text.find(' ', to);
    if (space != std::string::npos && space < bound) return static_cast<uint32_t>(space) + 1;
    while (to < size && continuationByte(text[to])) ++to;
    return to;
}

}  // namespace

std::optional<uint32_t> ParagraphPiece::wholeByte(uint32_t at) const {
    uint32_t added = 0;  // the bytes the numbers before at add to the placeholders' one each
    for (const FilledField& field : fields) {
        if (field.at >= at) break;
        if (at < field.at + field.length) return std::nullopt;
        added += field.length - 1;
    }
    return from + at - added;
}

bool ParagraphPiece::fieldFrom(uint32_t at) const {
    return !fields.empty() && fields.back().at + fields.back().length > at;
}

ParagraphPiece::Cut ParagraphPiece::cut(const std::vector<uint32_t>& lineStarts) const {
    if (!last) {
        for (size_t i = lineStarts.size(); i-- > 1;)
            if (const std::optional<uint32_t> next = wholeByte(lineStarts[i])) return {i, *next};
    }
    // The last piece, or one whose text is a single line (or whose lines all begin inside
    // numbers): all of it is drawn.
    return {lineStarts.size(), to};
}

ParagraphPiece paragraphPiece(const ParagraphContent& whole, uint32_t from, uint32_t page, uint32_t bytes) {
    ParagraphPiece piece;
    piece.from = from;
    piece.to = pieceEnd(whole.text, from, bytes);
    piece.last = piece.to == whole.text.size();
    const uint32_t to = piece.to;
    ParagraphContent& content = piece.content;
    content.format = whole.format;
    content.leader = whole.leader;
    content.endFormat = whole.endFormat;
    content.endsAtPageBreak = whole.endsAtPageBreak;
    content.continued = from > 0 || whole.continued;
    content.followed = !piece.last;
    content.rightToLeft = whole.rightToLeft;

    // The text, each placeholder in it replaced by the number, and where each of the whole's
    // bytes lands in it (in order, as everything of a paragraph is noted).
    const std::string number = std::to_string(page);
    const auto firstField = std::lower_bound(whole.pageFields.begin(), whole.pageFields.end(), from);
    auto field = firstField;
    content.text.reserve(to - from + 8);
    for (uint32_t at = from; at < to;) {
        const uint32_t next = field != whole.pageFields.end() && *field < to ? *field : to;
        content.text.append(whole.text, at, next - at);
        at = next;
        if (at < to) {
            piece.fields.push_back({static_cast<uint32_t>(content.text.size()), static_cast<uint32_t>(number.size())});
            content.text += number;
            ++at;
            ++field;
        }
    }
    const auto placed = [&](uint32_t at) {
        uint32_t added = 0;
        const auto before = std::lower_bound(firstField, field, at);
        added = static_cast<uint32_t>(before - firstField) * (static_cast<uint32_t>(number.size()) - 1);
        return at - from + added;
    };

    const auto firstRun = std::upper_bound(whole.runs.begin(), whole.runs.end(), from,
                                           [](uint32_t at, const StyledRun& run) { return at < run.end; });
    for (auto run = firstRun; run != whole.runs.end() && run->start < to; ++run)
        content.runs.push_back({run->format, placed(std::max(run->start, from)), placed(std::min(run->end, to))});
    for (auto tab = std::lower_bound(whole.tabs.begin(), whole.tabs.end(), from); tab != whole.tabs.end() && *tab < to; ++tab)
        content.tabs.push_back(placed(*tab));
    const auto firstPicture = std::lower_bound(whole.pictures.begin(), whole.pictures.end(), from,
                                               [](const PlacedPicture& picture, uint32_t at) { return picture.at < at; });
    for (auto picture = firstPicture; picture != whole.pictures.end() && picture->at < to; ++picture)
        content.pictures.push_back({placed(picture->at), picture->picture});
    return piece;
}

}  // namespace tarn::layout
