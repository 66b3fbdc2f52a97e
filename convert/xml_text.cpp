/*
 * Escapes text in one pass: a character with a reference is written and skips the rest of the
 * loop, while the others reach the check for forbidden code points and go out as UTF-8.
 */
#include "convert/xml_text.h"

#include "host/text_decoding.h"

namespace tarn::host {

bool allowedInXml(char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
    // Noncharacters other than these two pass, U+FDD0 for example.
    return c >= 0x20 && !isSurrogate(c) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

namespace {

void append(std::string& out, std::u32string_view text, bool attribute) {
    for (char32_t c : text) {
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            default: break;
        }
        if (attribute) {
            switch (c) {
                case '"': out += "&quot;"; continue;
                case '\t': out += "&#9;"; continue;
                case '\n': out += "&#10;"; continue;
                case '\r': out += "&#13;"; continue;
                default: break;
            }
        } else if (c == '\r') {
            // A parser reads a literal carriage return as a line feed.
            out += "&#13;";
            continue;
        }
        // The check comes before encoding because a surrogate has no valid UTF-8 form: a lone
        // U+D800 goes out as U+FFFD.
        appendUtf8(out, allowedInXml(c) ? c : kReplacementCharacter);
    }
}

}  // namespace

void appendXmlText(std::string& out, std::u32string_view text) { append(out, text, false); }

void appendXmlAttribute(std::string& out, std::u32string_view text) { append(out, text, true); }

}  // namespace tarn::host
