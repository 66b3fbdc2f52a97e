// SPDX-License-Identifier: MIT
#include "convert/xml_text.h"

#include "host/text_decoding.h"

namespace tarn::convert {

using host::appendUtf8;
using host::isSurrogate;
using host::kReplacementCharacter;

bool allowedInXml(char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
    return c >= 0x20 && !isSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

namespace {

// One character of either form: whether it was escaped. A character XML gives a meaning to is
// always one of the ASCII ones, so UTF-8 is escaped byte by byte.
bool appendEscaped(std::string& out, char32_t c, bool attribute) {
    switch (c) {
        case '&': out += "&amp;"; return true;
        case '<': out += "&lt;"; return true;
        case '>': out += "&gt;"; return true;
        default: break;
    }
    if (attribute) {
        switch (c) {
            case '"': out += "&quot;"; return true;
            case '\t': out += "&#9;"; return true;
            case '\n': out += "&#10;"; return true;
            case '\r': out += "&#13;"; return true;
            default: break;
        }
    } else if (c == '\r') {
        // A parser reads a literal carriage return as a line feed.
        out += "&#13;";
        return true;
    }
    return false;
}

void append(std::string& out, std::u32string_view text, bool attribute) {
    for (char32_t c : text) {
        if (appendEscaped(out, c, attribute)) continue;
        appendUtf8(out, allowedInXml(c) ? c : kReplacementCharacter);
    }
}

void append(std::string& out, std::string_view utf8, bool attribute) {
    for (char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (appendEscaped(out, c, attribute)) continue;
        if (c < 0x80 && !allowedInXml(c))
            appendUtf8(out, kReplacementCharacter);
        else
            out += byte;
    }
}

}  // namespace

void appendXmlText(std::string& out, std::u32string_view text) { append(out, text, false); }

void appendXmlAttribute(std::string& out, std::u32string_view text) { append(out, text, true); }

void appendXmlText(std::string& out, std::string_view utf8) { append(out, utf8, false); }

void appendXmlAttribute(std::string& out, std::string_view utf8) { append(out, utf8, true); }

}  // namespace tarn::convert
