// SPDX-License-Identifier: MIT
// The XML of the office formats' parts (DOCX, ODT) written element by element: an element is
// opened, given its attributes, its content (text, child elements, a fragment written apart) and
// closed, so that every start tag has its end tag by construction and every value goes through
// xml_text's escaping. The writer appends to a string of its own and allocates nothing else once
// its stack of open elements is as deep as the part's deepest element.
//
// An element closed with nothing put in it is written "<name/>"; one given any content, even
// empty text or an empty fragment, gets its end tag, "<name></name>". The parts keep the forms
// they always had that way (an empty ODT paragraph is "<text:p ...></text:p>").
//
// A misuse (an attribute after content, a close with nothing open, a part or fragment taken with
// an element still open) is a fault of the writer that calls it, and throws std::logic_error.
#ifndef TARN_CONVERT_XML_ELEMENT_WRITER_H
#define TARN_CONVERT_XML_ELEMENT_WRITER_H

#include <charconv>
#include <concepts>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::convert {

class XmlElementWriter {
public:
    // The declaration that begins a part; only where nothing has been written yet.
    enum class Standalone { kNo, kYes };
    void declaration(Standalone standalone);

    // name is kept until the element is closed: the writers' names are string literals.
    void open(std::string_view name);
    // An attribute of the element just opened, before any content of it. The value is the
    // document's text as code points, or UTF-8 the writer made itself (a number, a member name,
    // one of the format's words); both are escaped.
    void attribute(std::string_view name, std::u32string_view value);
    void attribute(std::string_view name, std::string_view value);
    template <std::integral Number>
    void attribute(std::string_view name, Number value) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        attribute(name, std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
    }
    // A fixed set of attributes, in order: the namespaces of a part's root.
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };
    void attributes(std::span<const Attribute> list);
    // Character data of the innermost open element, or between elements at the top level (the
    // line feeds between a part's elements).
    void text(std::u32string_view content);
    void text(std::string_view content);
    // A fragment written apart (a paragraph's content, kept until its properties are known),
    // whole: every element in it closed.
    void append(const XmlElementWriter& fragment);
    // What a fragment written apart holds so far, moved to the end of this writer (and handed
    // over when that is due), the fragment left empty with its elements still open: what it
    // writes after continues the same markup, to be taken the same way.
    void takeFrom(XmlElementWriter& fragment);
    // Closes the innermost open element.
    void close();
    // An element with nothing in it: <name/>.
    void emptyElement(std::string_view name);

    // A part too long to hold: from now on what is written goes to take whenever an element
    // closes with at least kHandOverBytes written, and at handOver() and finish(); xml() then
    // holds only what is not yet handed over. Its open elements stay open across a hand-over.
    static constexpr size_t kHandOverBytes = size_t{1} << 16;
    void streamTo(std::function<void(std::string_view)> take);
    void handOver();

    // How many elements are open.
    size_t depth() const { return open_.size(); }
    const std::string& xml() const { return out_; }
    // The part as written, every element in it closed; the writer is left empty. A streamed
    // part hands its rest over and gives nothing.
    std::string finish();
    // Empties the writer for the next fragment, keeping what it holds room for.
    void clear();

private:
    void startTagEnds();
    // ' name="', in the start tag that is open.
    void attributeName(std::string_view name);

    std::string out_;
    std::vector<std::string_view> open_;
    std::function<void(std::string_view)> take_;
    // The innermost element's start tag is still open: attributes may follow, or "/>".
    bool inStartTag_ = false;
};

}  // namespace tarn::convert

#endif
