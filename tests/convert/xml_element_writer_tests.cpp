// SPDX-License-Identifier: MIT
// The element writer the DOCX and ODT writers make their parts with: start and end tags that
// balance, the self-closing form of an element given nothing, values and text escaped in both
// their forms, fragments written apart, and the misuses it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "convert/xml_element_writer.h"

namespace tarn::testing {
namespace {

using convert::XmlElementWriter;

TEST(XmlElementWriterTest, ElementsNestAndCloseInnermostFirst) {
    XmlElementWriter xml;
    xml.declaration(XmlElementWriter::Standalone::kYes);
    xml.open("w:document");
    xml.attribute("xmlns:w", "urn:w");
    xml.text("\n");
    xml.open("w:p");
    xml.open("w:r");
    xml.open("w:t");
    xml.attribute("xml:space", "preserve");
    xml.text(U"x");
    EXPECT_EQ(xml.depth(), 4u);
    xml.close();
    xml.open("w:tab");
    xml.close();
    xml.close();
    xml.close();
    xml.text("\n");
    xml.close();
    EXPECT_EQ(xml.depth(), 0u);
    EXPECT_EQ(xml.finish(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<w:document xmlns:w=\"urn:w\">\n<w:p><w:r><w:t xml:space=\"preserve\">x</w:t><w:tab/></w:r></w:p>\n"
              "</w:document>");
    EXPECT_EQ(xml.xml(), "") << "finish leaves the writer empty";

    xml.declaration(XmlElementWriter::Standalone::kNo);
    EXPECT_EQ(xml.finish(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

// An element given nothing closes itself; any content, even none, gives it its end tag.
TEST(XmlElementWriterTest, AnElementGivenNothingClosesItself) {
    const XmlElementWriter emptyFragment;
    struct Case {
        const char* name;
        void (*fill)(XmlElementWriter&, const XmlElementWriter&);
        const char* expected;
    };
    const Case cases[] = {
        {"nothing", [](XmlElementWriter&, const XmlElementWriter&) {}, "<a/>"},
        {"attributes only",
         [](XmlElementWriter& xml, const XmlElementWriter&) {
             xml.attribute("k", "v");
             xml.attribute("n", 7);
         },
         "<a k=\"v\" n=\"7\"/>"},
        {"empty text", [](XmlElementWriter& xml, const XmlElementWriter&) { xml.text(U""); }, "<a></a>"},
        {"empty UTF-8 text", [](XmlElementWriter& xml, const XmlElementWriter&) { xml.text(""); }, "<a></a>"},
        {"empty fragment", [](XmlElementWriter& xml, const XmlElementWriter& f) { xml.append(f); }, "<a></a>"},
        {"an empty child",
         [](XmlElementWriter& xml, const XmlElementWriter&) {
             xml.open("b");
             xml.close();
         },
         "<a><b/></a>"},
    };
    for (const Case& c : cases) {
        XmlElementWriter xml;
        xml.open("a");
        c.fill(xml, emptyFragment);
        xml.close();
        EXPECT_EQ(xml.finish(), c.expected) << c.name;
    }
}

TEST(XmlElementWriterTest, ValuesAndTextAreEscapedInBothForms) {
    struct Case {
        const char* name;
        std::u32string value;
        const char* attribute;  // as the value of an attribute
        const char* text;       // as character data
    };
    const Case cases[] = {
        {"markup", U"a&b<c>d\"e'", "a&amp;b&lt;c&gt;d&quot;e'", "a&amp;b&lt;c&gt;d\"e'"},
        // Attribute normalisation would turn these into spaces; a parser reads a literal
        // carriage return in text as a line feed.
        {"white space", U"\t\n\r", "&#9;&#10;&#13;", "\t\n&#13;"},
        {"forbidden controls", U"\x01x\x1F", "\xEF\xBF\xBDx\xEF\xBF\xBD", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {"beyond ASCII", U"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        // The UTF-8 form of the same value: the code points above encoded by hand.
        std::string utf8;
        for (char32_t ch : c.value) {
            if (ch < 0x80) {
                utf8 += static_cast<char>(ch);
            } else if (ch < 0x800) {
                utf8 += static_cast<char>(0xC0 | ch >> 6);
                utf8 += static_cast<char>(0x80 | (ch & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | ch >> 12);
                utf8 += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        for (bool codePoints : {true, false}) {
            XmlElementWriter xml;
            xml.open("a");
            if (codePoints)
                xml.attribute("v", std::u32string_view(c.value));
            else
                xml.attribute("v", std::string_view(utf8));
            if (codePoints)
                xml.text(std::u32string_view(c.value));
            else
                xml.text(std::string_view(utf8));
            xml.close();
            EXPECT_EQ(xml.finish(), std::string("<a v=\"") + c.attribute + "\">" + c.text + "</a>")
                << c.name << (codePoints ? " as code points" : " as UTF-8");
        }
    }
    // A code point XML forbids that UTF-8 cannot say by one byte: a lone surrogate of two-byte text.
    XmlElementWriter xml;
    xml.open("a");
    xml.attribute("v", std::u32string_view(U"\xD800\xFFFE"));
    xml.close();
    EXPECT_EQ(xml.finish(), "<a v=\"\xEF\xBF\xBD\xEF\xBF\xBD\"/>");
}

// UTF-8 is looked through eight bytes at a time: a byte that is escaped or replaced is found at
// every place of a stretch longer than a word, next to another or alone, and one that is not
// (a #, an apostrophe in an attribute, the 0xEF of a character XML allows) goes over as it is.
TEST(XmlElementWriterTest, EveryCharacterThatNeedsALookIsFoundWhereverItStands) {
    struct Character {
        const char* utf8;
        const char* attribute;
        const char* text;
    };
    const Character characters[] = {
        {"&", "&amp;", "&amp;"}, {"<", "&lt;", "&lt;"}, {">", "&gt;", "&gt;"}, {"\"", "&quot;", "\""},
        {"'", "'", "'"}, {"#", "#", "#"}, {"\x01", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}, {"\n", "&#10;", "\n"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}, {"\xEF\xBC\x81", "\xEF\xBC\x81", "\xEF\xBC\x81"},
        {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
    };
    for (const Character& c : characters)
        for (size_t at = 1; at < 20; ++at)
            for (size_t count : {1, 2, 9}) {
                SCOPED_TRACE(std::string(c.attribute) + " at " + std::to_string(at) + ", " + std::to_string(count));
                std::string value(24, 'a'), attribute(24, 'a'), text(24, 'a');
                for (size_t k = 0; k < count; ++k) {
                    value.insert(at, c.utf8);
                    attribute.insert(at, c.attribute);
                    text.insert(at, c.text);
                }
                XmlElementWriter xml;
                xml.open("a");
                xml.attribute("v", std::string_view(value));
                xml.text(std::string_view(value));
                xml.close();
                EXPECT_EQ(xml.finish(), "<a v=\"" + attribute + "\">" + text + "</a>");
            }
}

TEST(XmlElementWriterTest, NumbersAsAttributes) {
    XmlElementWriter xml;
    xml.open("n");
    xml.attribute("zero", 0);
    xml.attribute("negative", int32_t{-1440});
    xml.attribute("large", std::numeric_limits<uint64_t>::max());
    xml.attribute("least", std::numeric_limits<int64_t>::min());
    xml.close();
    EXPECT_EQ(xml.finish(),
              "<n zero=\"0\" negative=\"-1440\" large=\"18446744073709551615\" least=\"-9223372036854775808\"/>");
}

// A paragraph's content written apart, then put in the paragraph once its properties are known;
// the fragment writer is emptied for the next paragraph.
TEST(XmlElementWriterTest, FragmentsGoInWhole) {
    XmlElementWriter part;
    XmlElementWriter body;
    part.open("body");
    for (const char32_t* text : {U"one", U"two"}) {
        body.open("r");
        body.text(std::u32string_view(text));
        body.close();
        part.open("p");
        part.open("pPr");
        part.close();
        part.append(body);
        part.close();
        body.clear();
    }
    part.close();
    EXPECT_EQ(part.finish(), "<body><p><pPr/><r>one</r></p><p><pPr/><r>two</r></p></body>");
}

TEST(XmlElementWriterTest, MisusesAreRefused) {
    struct Case {
        const char* name;
        void (*misuse)(XmlElementWriter&);
    };
    const Case cases[] = {
        {"close with nothing open", [](XmlElementWriter& xml) { xml.close(); }},
        {"close once too often",
         [](XmlElementWriter& xml) {
             xml.open("a");
             xml.close();
             xml.close();
         }},
        {"finish with an element open",
         [](XmlElementWriter& xml) {
             xml.open("a");
             xml.open("b");
             xml.close();
             xml.finish();
         }},
        {"attribute after text",
         [](XmlElementWriter& xml) {
             xml.open("a");
             xml.text("x");
             xml.attribute("k", "v");
         }},
        {"attribute after a child closed",
         [](XmlElementWriter& xml) {
             xml.open("a");
             xml.open("b");
             xml.close();
             xml.attribute("k", "v");
         }},
        {"attribute at the top level", [](XmlElementWriter& xml) { xml.attribute("k", 1); }},
        {"a fragment with an element open",
         [](XmlElementWriter& xml) {
             XmlElementWriter fragment;
             fragment.open("r");
             xml.open("p");
             xml.append(fragment);
         }},
        {"a declaration after content",
         [](XmlElementWriter& xml) {
             xml.text("\n");
             xml.declaration(XmlElementWriter::Standalone::kNo);
         }},
    };
    for (const Case& c : cases) {
        XmlElementWriter xml;
        EXPECT_THROW(c.misuse(xml), std::logic_error) << c.name;
    }
}

}  // namespace
}  // namespace tarn::testing
