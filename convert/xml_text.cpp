// SPDX-License-Identifier: MIT
#include "convert/xml_text.h"

#include <cstdint>

#include "convert/utf8_text.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::appendUtf8;
using host::isSurrogate;
using host::kReplacementCharacter;

bool allowedInXml(char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
    // Noncharacters other than these two pass, U+FDD0 for example.
    return c >= 0x20 && !isSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

namespace {

// The escaped form of a character XML gives a meaning to, or that attribute normalisation or a
// parser's line-end handling would change; null for one copied as it is. Each is one of the ASCII
// ones, so UTF-8 is escaped byte by byte.
const char* escapeOf(char32_t c, bool attribute) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        // A parser reads a literal carriage return as a line feed.
        case '\r': return "&#13;";
        default: break;
    }
    if (!attribute) return nullptr;
    switch (c) {
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        default: return nullptr;
    }
}

// Whether an ASCII character goes out as it is: neither escaped nor forbidden.
bool plainAscii(char32_t c, bool attribute) {
    if (c >= 0x20) return c != '&' && c != '<' && c != '>' && (!attribute || c != '"');
    return !attribute && (c == '\t' || c == '\n');
}

// Code points to UTF-8 through a buffer on the stack, handed to out a piece at a time: one
// append per piece rather than per character.
void append(std::string& out, std::u32string_view text, bool attribute) {
    // The longest a character becomes: "&quot;".
    constexpr size_t kLongest = 6;
    char piece[4096];
    size_t used = 0;
    for (char32_t c : text) {
        if (used > sizeof piece - kLongest) {
            out.append(piece, used);
            used = 0;
        }
        if (c < 0x80 && plainAscii(c, attribute)) {
            piece[used++] = static_cast<char>(c);
            continue;
        }
        if (const char* escaped = escapeOf(c, attribute)) {
            for (; *escaped; ++escaped) piece[used++] = *escaped;
            continue;
        }
        if (!allowedInXml(c)) c = kReplacementCharacter;
        if (c < 0x80) {
            piece[used++] = static_cast<char>(c);
        } else if (c < 0x800) {
            piece[used++] = static_cast<char>(0xC0 | (c >> 6));
            piece[used++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            piece[used++] = static_cast<char>(0xE0 | (c >> 12));
            piece[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            piece[used++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            piece[used++] = static_cast<char>(0xF0 | (c >> 18));
            piece[used++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            piece[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            piece[used++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.append(piece, used);
}

// Whether the UTF-8 at utf8[at] is U+FFFE or U+FFFF (EF BF BE, EF BF BF), the only characters
// above ASCII that well-formed UTF-8 can hold and XML forbids.
bool forbiddenAboveAscii(std::string_view utf8, size_t at) {
    return utf8.size() - at >= 3 && static_cast<unsigned char>(utf8[at + 1]) == 0xBF &&
           (static_cast<unsigned char>(utf8[at + 2]) & 0xFE) == 0xBE;
}

// Where the stretch of bytes that go out as they are, starting at utf8[from], ends (at most a
// few bytes short of it: the bytes after are looked at one by one). Eight bytes at a time: a
// word without a control, " # & ' (0x22, 0x23, 0x26, 0x27), < > (0x3C, 0x3E) or the 0xEF that
// starts U+FFFE and U+FFFF goes over whole.
size_t plainXmlEnd(std::string_view utf8, size_t from) {
    return firstWordThatStops(utf8, from, [](uint64_t word) {
        // hasByteBelow leaves out the bytes above 0x7F, which go over.
        return hasByteBelow(word, 0x20) || hasZeroByte((word & ~(kEachByte * 0x05)) ^ (kEachByte * 0x22)) ||
               hasZeroByte((word & ~(kEachByte * 0x02)) ^ (kEachByte * 0x3C)) || hasZeroByte(word ^ (kEachByte * 0xEF));
    });
}

// UTF-8 copied in spans between the bytes that need escaping or replacing.
void append(std::string& out, std::string_view utf8, bool attribute) {
    size_t from = 0;
    for (size_t at = 0; at < utf8.size(); ++at) {
        at = plainXmlEnd(utf8, at);
        if (at == utf8.size()) break;
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c == 0xEF && forbiddenAboveAscii(utf8, at)) {
            out.append(utf8.data() + from, at - from);
            appendUtf8(out, kReplacementCharacter);
            at += 2;
            from = at + 1;
            continue;
        }
        if (c >= 0x80 || plainAscii(c, attribute)) continue;
        out.append(utf8.data() + from, at - from);
        from = at + 1;
        if (const char* escaped = escapeOf(c, attribute))
            out += escaped;
        else if (allowedInXml(c))
            out += static_cast<char>(c);
        else
            appendUtf8(out, kReplacementCharacter);
    }
    out.append(utf8.data() + from, utf8.size() - from);
}

}  // namespace

void appendXmlText(std::string& out, std::u32string_view text) { append(out, text, false); }

void appendXmlAttribute(std::string& out, std::u32string_view text) { append(out, text, true); }

void appendXmlText(std::string& out, std::string_view utf8) { append(out, utf8, false); }

void appendXmlAttribute(std::string& out, std::string_view utf8) { append(out, utf8, true); }

}  // namespace tarn::convert
