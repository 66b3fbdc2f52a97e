// SPDX-License-Identifier: MIT
#include "host/text_decoding.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tarn::host {

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The UTF-8 of each byte from 0x80 on: two bytes, or three for the 0x80 row's punctuation above
// U+07FF. Four bytes a place, so that one copy of four bytes writes a character.
struct Utf8Bytes {
    char bytes[3];
    uint8_t length;
};
constexpr std::array<Utf8Bytes, 128> highBytesAsUtf8() {
    std::array<Utf8Bytes, 128> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const char32_t c = i < 32 ? char32_t{kWindows1252High[i]} : static_cast<char32_t>(0x80 + i);
        const auto bits = [](char32_t lead, char32_t value) { return static_cast<char>(lead | value); };
        if (c < 0x800)
            table[i] = {{bits(0xC0, c >> 6), bits(0x80, c & 0x3F), 0}, 2};
        else
            table[i] = {{bits(0xE0, c >> 12), bits(0x80, (c >> 6) & 0x3F), bits(0x80, c & 0x3F)}, 3};
    }
    return table;
}
constexpr std::array<Utf8Bytes, 128> kHighBytesAsUtf8 = highBytesAsUtf8();
static_assert(sizeof(Utf8Bytes) == 4);

// Eight bytes of text as one word, the first byte lowest: a byte's place is its bit offset / 8.
static_assert(std::endian::native == std::endian::little, "the bulk text paths read words little-endian");
uint64_t eightBytesAt(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}
constexpr uint64_t kHighBitOfEachByte = 0x8080808080808080u;
// Four UTF-16LE code units, each below U+0080, have none of these bits.
constexpr uint64_t kAboveAsciiUnitBits = 0xFF80FF80FF80FF80u;

// One code unit of UTF-16, a high surrogate held back in `high` until the unit after it says
// whether it ends a pair; each character goes to emit.
template <typename Emit>
void takeCodeUnit(std::optional<char32_t>& high, char32_t unit, Emit emit) {
    if (high) {
        const char32_t first = *high;
        high.reset();
        if (isLowSurrogate(unit)) {
            emit(combineSurrogates(first, unit));
            return;
        }
        emit(kReplacementCharacter);
    }
    if (isHighSurrogate(unit))
        high = unit;
    else
        emit(isLowSurrogate(unit) ? kReplacementCharacter : unit);
}


// The length of the well-formed UTF-8 sequence at the start of bytes and its code point, or 0
// when the first byte does not begin one.
size_t utf8Sequence(std::string_view bytes, char32_t* codePoint) {
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    // The input must not be empty; the loop in decodeUtf8Lossy sees to that.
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
    // Leads 0x80 to 0xC1 and 0xF5 upward fit no row and end in the final return of 0.
    static const Form kForms[] = {{0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
    for (const Form& form : kForms) {
        if (lead < form.leadFrom || lead > form.leadTo) continue;
        if (bytes.size() < form.length) return 0;
        // The shift leaves the lead's payload bits: 0x0F for length 3. E2 82 AC thus grows from
        // 0x2 to 0x82 to 0x20AC.
        char32_t value = lead & (0x7F >> form.length);
        for (size_t i = 1; i < form.length; ++i) {
            if ((byteAt(i) & 0xC0) != 0x80) return 0;
            value = value << 6 | (byteAt(i) & 0x3F);
        }
        const bool surrogate = isSurrogate(value);
        // The lead alone does not settle validity: E0 80 80 gives 0, below the minimum of 0x800,
        // and F4 90 80 80 gives 0x110000.
        if (value < form.minimum || value > 0x10FFFF || surrogate) return 0;
        *codePoint = value;
        return form.length;
    }
    return 0;
}

}  // namespace

std::u32string decodeWindows1252(std::span<const uint8_t> bytes) {
    std::u32string text;
    // No finish is needed, since single-byte text holds nothing back.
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
    // A byte held from the last piece is the low half of this unit: 0x41 held, then 0x00, gives
    // U+0041. An empty piece leaves it held.
    if (lowByte_ && !bytes.empty()) {
        takeUnit(static_cast<char32_t>(*lowByte_ | bytes[0] << 8), out);
        lowByte_.reset();
        i = 1;
    }
    // Comparing i + 1 with the size, rather than i with size - 1, avoids unsigned wraparound on an
    // empty piece.
    for (; i + 1 < bytes.size(); i += 2) takeUnit(static_cast<char32_t>(bytes[i] | bytes[i + 1] << 8), out);
    if (i < bytes.size()) lowByte_ = bytes[i];
}

void TextRunDecoder::takeUnit(char32_t unit, std::u32string& out) {
    takeCodeUnit(highSurrogate_, unit, [&](char32_t c) { out += c; });
}

char* TextRunDecoder::takeUnitUtf8(char32_t unit, char* out) {
    takeCodeUnit(highSurrogate_, unit, [&](char32_t c) { out = putUtf8(c, out); });
    return out;
}

void TextRunDecoder::finish(std::u32string& out) {
    // Both may be held at once, when a high surrogate is followed by one odd byte; that gives two
    // U+FFFD.
    if (highSurrogate_) out += kReplacementCharacter;
    if (lowByte_) out += kReplacementCharacter;
    highSurrogate_.reset();
    lowByte_.reset();
}

char* TextRunDecoder::feedUtf8(std::span<const uint8_t> bytes, char* out) {
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    if (!twoByteText_) {
        while (p != end) {
            // ASCII as it is, eight bytes at a time up to the first byte from 0x80 on (the word
            // is copied whole; only its ASCII bytes are kept).
            while (end - p >= 8) {
                const uint64_t high = eightBytesAt(p) & kHighBitOfEachByte;
                std::memcpy(out, p, 8);
                const int ascii = high ? std::countr_zero(high) / 8 : 8;
                out += ascii;
                p += ascii;
                if (high) break;
            }
            for (; p != end && *p < 0x80; ++p) *out++ = static_cast<char>(*p);
            for (; p != end && *p >= 0x80; ++p) {
                const Utf8Bytes& utf8 = kHighBytesAsUtf8[*p - 0x80];
                std::memcpy(out, &utf8, sizeof utf8);
                out += utf8.length;
            }
        }
        return out;
    }
    if (lowByte_ && p != end) {
        out = takeUnitUtf8(static_cast<char32_t>(*lowByte_ | *p << 8), out);
        lowByte_.reset();
        ++p;
    }
    while (end - p >= 2) {
        // Four code units below U+0080 at a time are four bytes of UTF-8; a high surrogate held
        // back first needs the unit after it.
        if (!highSurrogate_) {
            for (; end - p >= 8 && (eightBytesAt(p) & kAboveAsciiUnitBits) == 0; p += 8, out += 4) {
                out[0] = static_cast<char>(p[0]);
                out[1] = static_cast<char>(p[2]);
                out[2] = static_cast<char>(p[4]);
                out[3] = static_cast<char>(p[6]);
            }
            if (end - p < 2) break;
        }
        out = takeUnitUtf8(static_cast<char32_t>(p[0] | p[1] << 8), out);
        p += 2;
    }
    if (p != end) lowByte_ = *p;
    return out;
}

char* TextRunDecoder::finishUtf8(char* out) {
    if (highSurrogate_) out = putUtf8(kReplacementCharacter, out);
    if (lowByte_) out = putUtf8(kReplacementCharacter, out);
    highSurrogate_.reset();
    lowByte_.reset();
    return out;
}

void appendDecodedUtf8(std::string_view bytes, std::u32string& out) {
    while (!bytes.empty()) {
        size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<uint8_t>(bytes[ascii]) < 0x80) ++ascii;
        out.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ascii));
        bytes.remove_prefix(ascii);
        if (bytes.empty()) return;
        char32_t codePoint = kReplacementCharacter;
        const size_t length = utf8Sequence(bytes, &codePoint);
        out += length ? codePoint : kReplacementCharacter;
        bytes.remove_prefix(length ? length : 1);
    }
}

std::u32string decodeUtf8Lossy(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    appendDecodedUtf8(bytes, text);
    return text;
}

bool isNoncharacter(char32_t codePoint) {
    // The mask ignores the plane and the lowest bit, so 0xFFFE, 0xFFFF and 0x1FFFF all match.
    return (codePoint & 0xFFFE) == 0xFFFE || (codePoint >= 0xFDD0 && codePoint <= 0xFDEF);
}

char* putUtf8(char32_t codePoint, char* out) {
    if (codePoint > 0x10FFFF || isSurrogate(codePoint)) codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
        return out;
    }
    static const uint8_t kLeadBits[] = {0, 0xC0, 0xE0, 0xF0};
    const int continuation = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    *out++ = static_cast<char>(kLeadBits[continuation] | (codePoint >> (6 * continuation)));
    for (int i = continuation - 1; i >= 0; --i) *out++ = static_cast<char>(0x80 | ((codePoint >> (6 * i)) & 0x3F));
    return out;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
        return;
    }
    char bytes[4];
    out.append(bytes, putUtf8(codePoint, bytes));
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t codePoint : text) appendUtf8(out, codePoint);
    return out;
}

}  // namespace tarn::host
