// SPDX-License-Identifier: MIT
// The document's characters as Unicode: single-byte text is Windows-1252, the code page Works
// wrote on Western systems; two-byte text is UTF-16 little-endian. The converters work on code
// points and write UTF-8.
#ifndef TARN_HOST_TEXT_DECODING_H
#define TARN_HOST_TEXT_DECODING_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn::host {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// UTF-16's surrogates: a high one (U+D800 to U+DBFF) followed by a low one (U+DC00 to U+DFFF)
// stands for one code point above U+FFFF; either alone stands for no character.
constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr char32_t combineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Every byte is one character. The five bytes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the C1 controls of the same value, as Windows' own conversion
// makes them, so that no byte of the text is lost; a writer that cannot carry controls
// replaces them.
std::u32string decodeWindows1252(std::span<const uint8_t> bytes);

// Code units in pairs of bytes, low byte first. A surrogate pair is one character; a surrogate
// without its partner, and an odd byte left at the end, become U+FFFD.
std::u32string decodeUtf16Le(std::span<const uint8_t> bytes);

// One run of text that comes in pieces (a run goes on across text tokens and across fills),
// decoded as each piece comes: a code unit's first byte, or a high surrogate, is held back until
// the next piece or the run's end says what it is, so that the characters are those of the whole
// run decoded at once.
class TextRunDecoder {
public:
    explicit TextRunDecoder(bool twoByteText = false) : twoByteText_(twoByteText) {}
    // Appends the characters the bytes complete.
    void feed(std::span<const uint8_t> bytes, std::u32string& out);
    // The run ends: what was held back becomes U+FFFD. The decoder then starts a new run.
    void finish(std::u32string& out);

    // The same characters written straight as UTF-8 at out, byte for byte what appendUtf8 makes
    // of feed's and finish's: the text of a fill is converted in bulk (ASCII eight bytes, or
    // four code units, at a time; the rest of the code page by table), never a character at a
    // time through a 32-bit string. out must have room for utf8Room(bytes.size()) bytes; the
    // end of what was written is returned. A character is never cut: what the bytes leave
    // unfinished is held back as feed holds it.
    char* feedUtf8(std::span<const uint8_t> bytes, char* out);
    char* finishUtf8(char* out);  // room for utf8Room(0) bytes
    // The most bytes feedUtf8 writes for so many bytes of text (three for a byte of the code
    // page, or for a code unit; a surrogate held back that turns out alone adds one U+FFFD).
    static constexpr size_t utf8Room(size_t textBytes) { return 3 * textBytes + 8; }

private:
    void takeUnit(char32_t unit, std::u32string& out);
    char* takeUnitUtf8(char32_t unit, char* out);

    bool twoByteText_;
    std::optional<uint8_t> lowByte_;
    std::optional<char32_t> highSurrogate_;
};

// UTF-8 from outside (file names): each byte that does not begin a well-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included) becomes U+FFFD.
std::u32string decodeUtf8Lossy(std::string_view bytes);

// U+FDD0 to U+FDEF and the last two code points of every plane: never characters of a text.
bool isNoncharacter(char32_t codePoint);

// Writes the code point's UTF-8 (one to four bytes) at out and returns the end; a surrogate or a
// value above U+10FFFF is written as U+FFFD.
char* putUtf8(char32_t codePoint, char* out);
void appendUtf8(std::string& out, char32_t codePoint);
std::string toUtf8(std::u32string_view text);
// Appends the code points of UTF-8 text as decodeUtf8Lossy gives them, ASCII in bulk: the way
// back for a writer that takes text as code points.
void appendDecodedUtf8(std::string_view bytes, std::u32string& out);

}  // namespace tarn::host

#endif
