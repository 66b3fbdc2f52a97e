// SPDX-License-Identifier: MIT
// The text decodings: each encoding the stream carries, its damage, and runs fed in pieces.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/text_decoding.h"

namespace tarn::testing {
namespace {

// Copies as many bytes as the view counts, zero bytes included, so UTF-16 input must come from a
// std::string with its length given.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(TextDecodingTest, EachEncodingAndItsDamage) {
    enum Encoding { kWindows1252, kUtf16, kUtf8 };
    struct Case {
        const char* name;
        Encoding encoding;
        std::string bytes;
        std::u32string expected;
    };
    // The bad UTF-8 cases would decode to plausible numbers if only the bits were joined: C0 AF to
    // 0x2F, a slash; ED A0 80 to 0xD800, a surrogate; F4 90 80 80 to 0x110000, one past the last
    // character. The decoder must refuse them by range, with one U+FFFD for each byte.
    const Case cases[] = {
        {"code page: ASCII, the 0x80 row, Latin-1", kWindows1252, "A\x80\x9F\xA0\xE9\xFF", U"A\u20AC\u0178\u00A0\u00E9\u00FF"},
        {"code page: unassigned bytes as C1 controls", kWindows1252, "\x81\x8D\x8F\x90\x9D", U"\u0081\u008D\u008F\u0090\u009D"},
        {"UTF-16: a surrogate pair is one character", kUtf16, std::string("A\0\x3D\xD8\x00\xDE", 6), U"A\U0001F600"},
        {"UTF-16: a high surrogate before a letter", kUtf16, std::string("\x00\xD8" "A\0", 4), U"\uFFFD" U"A"},
        {"UTF-16: a low surrogate alone", kUtf16, std::string("\x00\xDC", 2), U"\uFFFD"},
        {"UTF-16: a pair in the wrong order", kUtf16, std::string("\x00\xDE\x3D\xD8", 4), U"\uFFFD\uFFFD"},
        {"UTF-16: a high surrogate last", kUtf16, std::string("B\0\x3D\xD8", 4), U"B\uFFFD"},
        {"UTF-16: an odd byte at the end", kUtf16, std::string("B\0C", 3), U"B\uFFFD"},
        {"UTF-8: well formed", kUtf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600"},
        {"UTF-8: an overlong slash", kUtf8, "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"UTF-8: an encoded surrogate", kUtf8, "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"UTF-8: beyond U+10FFFF", kUtf8, "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"UTF-8: a sequence cut short", kUtf8, "x\xE2\x82", U"x\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytesOf(c.bytes);
        // Picks the decoder by the case's encoding; what is neither code page nor UTF-16 goes to
        // the UTF-8 one, so a new encoding needs its own branch here.
        const std::u32string decoded = c.encoding == kWindows1252 ? host::decodeWindows1252(bytes)
                                       : c.encoding == kUtf16     ? host::decodeUtf16Le(bytes)
                                                                  : host::decodeUtf8Lossy(c.bytes);
        EXPECT_EQ(decoded, c.expected);
    }
    // The way back, from characters to UTF-8, with characters that take two, three and four bytes.
    EXPECT_EQ(host::toUtf8(U"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(host::toUtf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD") << "no surrogate is ever written";
}

// Runs of text go on across tokens and fills: decoded piece by piece wherever the pieces end,
// a run gives the characters it gives decoded whole.
TEST(TextDecodingTest, ARunInPiecesDecodesAsTheRunWhole) {
    // The B and D after a surrogate stand in literals of their own, since they are hex digits and
    // would otherwise be read as part of the escape before them.
    const std::string runs[] = {
        std::string("A\0\x3D\xD8\x00\xDE" "B\0", 8),        // a pair
        std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6),         // a lone high surrogate, then a pair
        std::string("\x00\xDC\x00\xD8", 4),                   // a lone low surrogate, a high one last
        std::string("C\0\x3D\xD8" "D", 5),                    // a high surrogate and an odd byte last
        std::string("\xE9\x00\x2D\x4E\x00", 5),              // text and an odd byte
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(::testing::PrintToString(run));
        const std::vector<uint8_t> bytes = bytesOf(run);
        const std::u32string whole = host::decodeUtf16Le(bytes);
        // Both cuts run up to the size itself, so empty first, middle and last pieces are fed as
        // well and must change nothing. Odd offsets part the two bytes of one unit.
        for (size_t first = 0; first <= bytes.size(); ++first) {
            for (size_t second = first; second <= bytes.size(); ++second) {
                host::TextRunDecoder decoder(true);
                std::u32string pieces;
                const std::span<const uint8_t> all(bytes);
                decoder.feed(all.first(first), pieces);
                decoder.feed(all.subspan(first, second - first), pieces);
                decoder.feed(all.subspan(second), pieces);
                // Ends the run, so that a unit or byte still waiting for its other half comes out
                // as U+FFFD, as it does in the whole decoding.
                decoder.finish(pieces);
                EXPECT_EQ(pieces, whole) << "cut at " << first << " and " << second;
            }
        }
        // The decoder is reused on purpose here, unlike in the loops above: finish has to clear
        // its state. In the run ending in D800 and starting with DC00, a leftover half would form
        // a false pair across the two passes.
        host::TextRunDecoder again(true);
        std::u32string twice;
        again.feed(bytes, twice);
        again.finish(twice);
        again.feed(bytes, twice);
        again.finish(twice);
        EXPECT_EQ(twice, whole + whole) << "a finished run leaves nothing for the next";
    }
}


// The bulk UTF-8 path against the character path (feed, then appendUtf8 of each character) as
// its oracle: ASCII runs of every length around the eight-byte words, every byte of the code
// page (the 0x80 row and its five unassigned bytes among them), and two-byte text with pairs,
// lone surrogates and odd bytes, each run cut into three pieces at every pair of places.
std::string bulkUtf8(bool twoByteText, std::span<const uint8_t> bytes, size_t first, size_t second) {
    host::TextRunDecoder decoder(twoByteText);
    std::vector<char> out(host::TextRunDecoder::utf8Room(bytes.size()) * 3 + host::TextRunDecoder::utf8Room(0));
    char* at = out.data();
    at = decoder.feedUtf8(bytes.first(first), at);
    at = decoder.feedUtf8(bytes.subspan(first, second - first), at);
    at = decoder.feedUtf8(bytes.subspan(second), at);
    at = decoder.finishUtf8(at);
    return std::string(out.data(), at);
}

std::string characterPathUtf8(bool twoByteText, std::span<const uint8_t> bytes) {
    host::TextRunDecoder decoder(twoByteText);
    std::u32string characters;
    decoder.feed(bytes, characters);
    decoder.finish(characters);
    return host::toUtf8(characters);
}

TEST(TextDecodingTest, BulkUtf8GivesTheCharacterPathsBytes) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    std::string highRow;
    for (int b = 0x80; b < 0xA0; ++b) highRow += std::string("ab") + static_cast<char>(b);
    const std::string ascii = "The quick brown fox jumps over the lazy dog";
    struct Case {
        const char* name;
        bool twoByteText;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"code page: every byte", false, everyByte},
        {"code page: every byte of the 0x80 row between letters", false, highRow},
        {"code page: ASCII only", false, ascii},
        {"code page: high bytes in a row", false, "\xE9\xE8\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xFF"},
        {"UTF-16: pairs, lone halves and an odd byte",
         true, std::string("A\0\x3D\xD8\x00\xDE" "B\0\x00\xDC" "C\0\x3D\xD8" "D\0E\0F\0G\0\x3D\xD8\x3D\xD8\x00\xDE" "x", 29)},
        {"UTF-16: every width of UTF-8",
         true, std::string("a\0b\0c\0d\0\xE9\0e\0f\0g\0\x2D\x4E" "h\0i\0j\0k\0\xAC\x20" "l\0", 30)},
        {"UTF-16: C1 controls and noncharacters", true, std::string("\x81\0\x9F\0\xFE\xFF\xFF\xFF" "a\0", 10)},
    };
    // An ASCII run of each length before and after a high byte, or a non-ASCII unit, so that the
    // byte falls at every place of an eight-byte word.
    for (size_t before = 0; before <= 17; ++before) {
        const std::string run = ascii.substr(0, before);
        cases.push_back({"code page: a run, a high byte, a run", false, run + "\x80" + run + "\xFF" + ascii.substr(0, 9)});
        std::string units;
        for (char c : run) units += std::string(1, c) + '\0';
        cases.push_back({"UTF-16: a run, a letter, a pair, a run", true,
                         units + std::string("\xE9\0\x3D\xD8\x00\xDE", 6) + units + std::string("z\0", 2)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytesOf(c.bytes);
        const std::string expected = characterPathUtf8(c.twoByteText, bytes);
        for (size_t first = 0; first <= bytes.size(); ++first)
            for (size_t second = first; second <= bytes.size(); ++second)
                ASSERT_EQ(bulkUtf8(c.twoByteText, bytes, first, second), expected) << "cut at " << first << " and " << second;
    }
}

// The way back, for writers that take code points: whatever UTF-8 the bulk path writes comes
// back as the characters it was made from.
TEST(TextDecodingTest, DecodedUtf8AppendsTheCharacters) {
    const std::u32string characters = U"ab\u0081\u00E9\u20AC\U0001F600 plain ASCII text\uFFFD\uFFFE";
    std::u32string decoded = U"kept ";
    host::appendDecodedUtf8(host::toUtf8(characters), decoded);
    EXPECT_EQ(decoded, U"kept " + characters);
    EXPECT_EQ(host::decodeUtf8Lossy("x\xC0\xAF" "yz"), U"x\uFFFD\uFFFDyz") << "damage between ASCII runs";
}

}  // namespace
}  // namespace tarn::testing
