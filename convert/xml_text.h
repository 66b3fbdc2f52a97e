// SPDX-License-Identifier: MIT
// Text inside the XML parts of the office formats (DOCX, ODT). XML 1.0 allows tab, line feed,
// carriage return and the code points from U+0020 on, less the surrogates and U+FFFE and U+FFFF;
// a document's text may hold any of the others (a control byte of single-byte text, a lone
// surrogate of two-byte text), and one of them anywhere in a part makes the whole part
// unreadable to every client.
#ifndef TARN_CONVERT_XML_TEXT_H
#define TARN_CONVERT_XML_TEXT_H

#include <string>
#include <string_view>

namespace tarn::convert {

// Whether XML 1.0 lets the code point stand in a document at all.
bool allowedInXml(char32_t c);

// Character data as UTF-8: &, < and > escaped, every code point XML forbids replaced by U+FFFD,
// so the reader of the file still sees that a character stood there.
void appendXmlText(std::string& out, std::u32string_view text);
// The value of an attribute in double quotes: also '"' escaped, and tab, line feed and carriage
// return as character references, which attribute normalisation would otherwise turn into spaces.
void appendXmlAttribute(std::string& out, std::u32string_view text);
// The same for well-formed UTF-8: a document's text as a ContentDecoder gives it, and what the
// writers make themselves (numbers, member names, the formats' own words, face names already
// encoded). The same characters escaped, a control byte and U+FFFE and U+FFFF replaced by U+FFFD;
// the bytes of other characters are copied as they are.
void appendXmlText(std::string& out, std::string_view utf8);
void appendXmlAttribute(std::string& out, std::string_view utf8);

}  // namespace tarn::convert

#endif
