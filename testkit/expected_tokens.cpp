// SPDX-License-Identifier: MIT
#include "testkit/expected_tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tarn::testing {

namespace {

// Encodes token streams through chained calls and takes finished streams apart again for
// comparison and failure messages. The builder methods pack a payload and hand it to token(),
// which appends a tag byte, a 32-bit little-endian length and the payload to bytes_, so the order
// of calls is the order in the stream. The length counts its own five header bytes. Page number
// and date fields are followed by filler that their length leaves out, so the functions that walk
// a stream must step over it separately.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Bytes past the end count as zero, so a header cut short still gives a number: a stream ending in
// 09 00 where a length should be reads as 9.
uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | (at + i < in.size() ? in[at + i] : 0);
    return value;
}

}  // namespace

ExpectedTokens& ExpectedTokens::token(uint8_t tag, const std::vector<uint8_t>& payload) {
    bytes_.push_back(tag);
    // An empty payload therefore has length 5, the smallest a whole token can have; the walkers
    // take anything less as the end of what they can follow.
    put32(bytes_, static_cast<uint32_t>(5 + payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
}

// The payload carries its own byte count before the text, so "abc" has count 3 and token length 5
// + 4 + 3 = 12.
ExpectedTokens& ExpectedTokens::text(std::string_view bytes) {
    std::vector<uint8_t> payload;
    put32(payload, static_cast<uint32_t>(bytes.size()));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return token(0, payload);
}

// Each unit goes in low byte first, so U+20AC becomes AC 20. The count that text() writes is then
// in bytes, twice the number of units, and a surrogate pair takes four.
ExpectedTokens& ExpectedTokens::text16(std::u16string_view units) {
    std::string bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return text(bytes);
}

ExpectedTokens& ExpectedTokens::tab(uint8_t leader) { return token(3, {leader}); }
ExpectedTokens& ExpectedTokens::lineBreak() { return token(14, {}); }
ExpectedTokens& ExpectedTokens::pageBreak() { return token(12, {}); }
ExpectedTokens& ExpectedTokens::paraEnd() { return token(13, {}); }

ExpectedTokens& ExpectedTokens::pageNumberField() {
    token(10, {3, 0});
    // Added behind token() so that the length stays 7 while the field takes 27 bytes; passing
    // these bytes as payload would change the length.
    bytes_.insert(bytes_.end(), 20, 0x0B);
    return *this;
}

ExpectedTokens& ExpectedTokens::dateField() {
    token(10, {5, 0});
    bytes_.insert(bytes_.end(), 80, 0x0B);
    return *this;
}

// Six payload bytes make the length 11. The same tag with length 7 is a field, so tokenSpan() adds
// no filler here even when which is 3.
ExpectedTokens& ExpectedTokens::reference(uint8_t which) { return token(10, {which, 2, 2, 0, 0, 0}); }

ExpectedTokens& ExpectedTokens::pageLayout(std::array<uint32_t, 6> values, uint32_t headerKind, uint32_t footerKind) {
    std::vector<uint8_t> payload{2};
    for (uint32_t v : values) put32(payload, v);
    put32(payload, headerKind);
    put32(payload, footerKind);
    return token(16, payload);
}

ExpectedTokens& ExpectedTokens::sectionOpen(uint32_t count, uint8_t flag, uint32_t value) {
    std::vector<uint8_t> payload;
    put32(payload, count);
    payload.push_back(flag);
    put32(payload, value);
    return token(7, payload);
}

// Shares its tag with sectionOpen(); the two differ in length, 9 here against 14 there.
ExpectedTokens& ExpectedTokens::sectionClose() { return token(7, {0, 0, 0, 0}); }
ExpectedTokens& ExpectedTokens::textEncoding() { return token(27, {51, 0, 0, 0}); }

ExpectedTokens& ExpectedTokens::font(uint32_t idMinusOne, uint32_t points) {
    std::vector<uint8_t> payload;
    put32(payload, idMinusOne);
    put32(payload, points);
    return token(15, payload);
}

ExpectedTokens& ExpectedTokens::color(uint32_t colorWord) {
    std::vector<uint8_t> payload{0};
    put32(payload, colorWord);
    return token(19, payload);
}

ExpectedTokens& ExpectedTokens::colorReset() { return token(19, {2}); }

ExpectedTokens& ExpectedTokens::charAttr(uint32_t code) {
    std::vector<uint8_t> payload;
    put32(payload, code);
    return token(4, payload);
}

ExpectedTokens& ExpectedTokens::paraIndents(int32_t first, int32_t second, int32_t third, uint8_t alignment) {
    std::vector<uint8_t> payload;
    // Negative values keep their two's complement bits: -360 is written as 98 FE FF FF.
    put32(payload, static_cast<uint32_t>(first));
    put32(payload, static_cast<uint32_t>(second));
    put32(payload, static_cast<uint32_t>(third));
    payload.push_back(alignment);
    return token(1, payload);
}

ExpectedTokens& ExpectedTokens::paraSpacing(int32_t first, int32_t second) {
    std::vector<uint8_t> payload;
    put32(payload, static_cast<uint32_t>(first));
    put32(payload, static_cast<uint32_t>(second));
    return token(5, payload);
}

ExpectedTokens& ExpectedTokens::paraFlag(uint8_t flag) { return token(18, {flag}); }

ExpectedTokens& ExpectedTokens::tabStops(const std::vector<std::pair<uint8_t, uint32_t>>& stops) {
    std::vector<uint8_t> payload;
    // The number of stops comes first, then five bytes for each, so two stops give a payload of 14
    // and a length of 19.
    put32(payload, static_cast<uint32_t>(stops.size()));
    for (const auto& [type, position] : stops) {
        payload.push_back(type);
        put32(payload, position);
    }
    return token(2, payload);
}

ExpectedTokens& ExpectedTokens::object(uint32_t index, uint32_t valueAt10, uint32_t valueAt12) {
    std::vector<uint8_t> payload;
    // The index is stored as decimal digits ended by a zero byte, the form objectNames() reads
    // back: 12 becomes 31 32 00. The token's length thus grows with the number of digits.
    for (char digit : std::to_string(index)) payload.push_back(static_cast<uint8_t>(digit));
    payload.push_back(0);
    for (uint32_t word : {valueAt10, valueAt12, 2u, 0u, 100u, 100u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 180u, 0u, 180u, 0u})
        put32(payload, word);
    payload.insert(payload.end(), {0xFF, 0, 0, 0, 0});
    return token(20, payload);
}

namespace {

// The bytes a token takes in the stream, its uncounted field reservation included.
size_t tokenSpan(const std::vector<uint8_t>& stream, size_t at) {
    const uint32_t length = get32(stream, at + 1);
    // A length below 5 could stall a walk or leave it inside a header, so the rest of the stream
    // counts as one token.
    size_t span = length < 5 ? stream.size() - at : length;
    // The first payload byte tells the fields apart: 3 has 20 filler bytes, others 80. The sum can
    // reach past a truncated stream, which is why callers cap it.
    if (stream[at] == 10 && length == 7 && at + 5 < stream.size()) span += stream[at + 5] == 3 ? 20 : 80;
    return span;
}

}  // namespace

std::vector<uint8_t> mergeAdjacentText(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    size_t openText = SIZE_MAX;  // where in out the TokText being extended starts
    for (size_t at = 0; at < stream.size();) {
        const size_t span = std::min(tokenSpan(stream, at), stream.size() - at);
        // Nine bytes are the header and the text count. A shorter text token has no whole count to
        // update, so it is copied unchanged and ends the run.
        if (stream[at] == 0 && span >= 9) {
            if (openText == SIZE_MAX) {
                openText = out.size();
                out.insert(out.end(), stream.begin() + at, stream.begin() + at + span);
            } else {
                out.insert(out.end(), stream.begin() + at + 9, stream.begin() + at + span);
                // Counted from what out now holds, not from the counts in the stream. Merging "ab"
                // and "cd" leaves 13 bytes, so n is 4 and the length 13. Both numbers are
                // rewritten in place after each addition, and openText is an index because growing
                // out may move its storage.
                const uint32_t n = static_cast<uint32_t>(out.size() - openText - 9);
                for (int i = 0; i < 4; ++i) {
                    out[openText + 1 + i] = static_cast<uint8_t>((n + 9) >> (8 * i));
                    out[openText + 5 + i] = static_cast<uint8_t>(n >> (8 * i));
                }
            }
        } else {
            openText = SIZE_MAX;
            out.insert(out.end(), stream.begin() + at, stream.begin() + at + span);
        }
        at += span;
    }
    return out;
}

std::vector<std::string> objectNames(const std::vector<uint8_t>& stream) {
    constexpr uint8_t kObjectTag = 20;
    std::vector<std::string> names;
    for (size_t at = 0; at < stream.size();) {
        const size_t span = std::min(tokenSpan(stream, at), stream.size() - at);
        if (stream[at] == kObjectTag && span > 5) {
            std::string name;
            // A name without its zero byte stops at the end of the token instead of running into
            // the next one.
            for (size_t i = at + 5; i < at + span && stream[i] != 0; ++i) name += static_cast<char>(stream[i]);
            names.push_back(name);
        }
        at += span;
    }
    return names;
}

std::string renderTokens(const std::vector<uint8_t>& stream) {
    std::string out;
    size_t at = 0;
    while (at < stream.size()) {
        const uint8_t tag = stream[at];
        const uint32_t length = get32(stream, at + 1);
        char line[64];
        std::snprintf(line, sizeof line, "@%zu tag %u len %u", at, tag, length);
        out += line;
        if (tag == 0 && length >= 9) {
            out += " \"";
            for (size_t i = at + 9; i < at + length && i < stream.size(); ++i) {
                const uint8_t b = stream[i];
                if (b >= 0x20 && b < 0x7F) out += static_cast<char>(b);
                else {
                    // Two-byte text shows byte by byte: U+20AC appears as \xac followed by a
                    // space, since its high byte 0x20 is printable.
                    std::snprintf(line, sizeof line, "\\x%02x", b);
                    out += line;
                }
            }
            out += "\"";
        }
        out += "\n";
        // The line for the bad token is already in the output, so a failure message shows where
        // the stream stops making sense.
        if (length < 5) break;
        at += length;
        if (tag == 10 && length == 7 && at - 5 < stream.size()) at += stream[at - 2] == 3 ? 20 : 80;
    }
    return out;
}

}  // namespace tarn::testing
