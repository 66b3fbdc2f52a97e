// SPDX-License-Identifier: MIT
#include "host/text_decoding.h"

namespace tarn::host {

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};


// The length of the well-formed UTF-8 sequence at the start of bytes and its code point, or 0
// when the first byte does not begin one.
size_t utf8Sequence(std::string_view bytes, char32_t* codePoint) {
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byteAt(0);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    // Lead byte ranges, the sequence length and the smallest code point the length may carry.
    struct Form {
        uint8_t leadFrom, leadTo;
        size_t length;
        char32_t minimum;
    };
    static const Form kForms[] = {{0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
    for (const Form& form : kForms) {
        if (lead < form.leadFrom || lead > form.leadTo) continue;
        if (bytes.size() < form.length) return 0;
        char32_t value = lead & (0x7F >> form.length);
        for (size_t i = 1; i < form.length; ++i) {
            if ((byteAt(i) & 0xC0) != 0x80) return 0;
            value = value << 6 | (byteAt(i) & 0x3F);
        }
        const bool surrogate = isSurrogate(value);
        if (value < form.minimum || value > 0x10FFFF || surrogate) return 0;
        *codePoint = value;
        return form.length;
    }
    return 0;
}

}  // namespace

std::u32string decodeWindows1252(std::span<const uint8_t> bytes) {
    std::u32string text;
    TextRunDecoder(false).feed(bytes, text);
    return text;
}

std::u32string decodeUtf16Le(std::span<const uint8_t> bytes) {
    std::u32string text;
    TextRunDecoder run(true);
    run.feed(bytes, text);
    run.finish(text);
    return text;
}

void TextRunDecoder::feed(std::span<const uint8_t> bytes, std::u32string& out) {
    if (!twoByteText_) {
        out.reserve(out.size() + bytes.size());
        for (uint8_t byte : bytes) out += byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte};
        return;
    }
    out.reserve(out.size() + bytes.size() / 2 + 1);
    size_t i = 0;
    if (lowByte_ && !bytes.empty()) {
        takeUnit(static_cast<char32_t>(*lowByte_ | bytes[0] << 8), out);
        lowByte_.reset();
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2) takeUnit(static_cast<char32_t>(bytes[i] | bytes[i + 1] << 8), out);
    if (i < bytes.size()) lowByte_ = bytes[i];
}

void TextRunDecoder::takeUnit(char32_t unit, std::u32string& out) {
    if (highSurrogate_) {
        const char32_t high = *highSurrogate_;
        highSurrogate_.reset();
        if (isLowSurrogate(unit)) {
            out += combineSurrogates(high, unit);
            return;
        }
        out += kReplacementCharacter;
    }
    if (isHighSurrogate(unit))
        highSurrogate_ = unit;
    else
        out += isLowSurrogate(unit) ? kReplacementCharacter : unit;
}

void TextRunDecoder::finish(std::u32string& out) {
    if (highSurrogate_) out += kReplacementCharacter;
    if (lowByte_) out += kReplacementCharacter;
    highSurrogate_.reset();
    lowByte_.reset();
}

std::u32string decodeUtf8Lossy(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t codePoint = kReplacementCharacter;
        const size_t length = utf8Sequence(bytes, &codePoint);
        text += length ? codePoint : kReplacementCharacter;
        bytes.remove_prefix(length ? length : 1);
    }
    return text;
}

bool isNoncharacter(char32_t codePoint) {
    return (codePoint & 0xFFFE) == 0xFFFE || (codePoint >= 0xFDD0 && codePoint <= 0xFDEF);
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || isSurrogate(codePoint)) codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
        return;
    }
    static const uint8_t kLeadBits[] = {0, 0xC0, 0xE0, 0xF0};
    const int continuation = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    out += static_cast<char>(kLeadBits[continuation] | (codePoint >> (6 * continuation)));
    for (int i = continuation - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((codePoint >> (6 * i)) & 0x3F));
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t codePoint : text) appendUtf8(out, codePoint);
    return out;
}

}  // namespace tarn::host
