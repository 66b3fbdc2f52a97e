// SPDX-License-Identifier: MIT
#include "convert/xml_element_writer.h"

#include <stdexcept>
#include <string>

#include "convert/xml_text.h"

namespace tarn::convert {

namespace {

// An empty name leaves out the angle brackets as well, so a message reads either "close with no
// element open" or "attribute outside a start tag: <p>".
[[noreturn]] void misuse(const char* what, std::string_view name) {
    throw std::logic_error(std::string("XML writer: ") + what + (name.empty() ? "" : " <") + std::string(name) +
                           (name.empty() ? "" : ">"));
}

}  // namespace

void XmlElementWriter::declaration(Standalone standalone) {
    if (!out_.empty()) misuse("declaration after content", {});
    out_ += standalone == Standalone::kYes ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                           : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

// Everything that puts content into an element calls this first, even for empty content. That
// clears inStartTag_, which is how close() later knows to write a full end tag.
void XmlElementWriter::startTagEnds() {
    if (!inStartTag_) return;
    out_ += '>';
    inStartTag_ = false;
}

// The parent's start tag has to end before the child's begins: opening a and then b gives "<a><b",
// with only b still taking attributes.
void XmlElementWriter::open(std::string_view name) {
    startTagEnds();
    out_ += '<';
    out_ += name;
    open_.push_back(name);
    inStartTag_ = true;
}

void XmlElementWriter::attributeName(std::string_view name) {
    if (!inStartTag_) misuse("attribute outside a start tag:", name);
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
}

void XmlElementWriter::attribute(std::string_view name, std::u32string_view value) {
    attributeName(name);
    appendXmlAttribute(out_, value);
    out_ += '"';
}

void XmlElementWriter::attribute(std::string_view name, std::string_view value) {
    attributeName(name);
    appendXmlAttribute(out_, value);
    out_ += '"';
}

void XmlElementWriter::attributes(std::span<const Attribute> list) {
    for (const Attribute& each : list) attribute(each.name, each.value);
}

void XmlElementWriter::text(std::u32string_view content) {
    startTagEnds();
    appendXmlText(out_, content);
}

void XmlElementWriter::text(std::string_view content) {
    startTagEnds();
    appendXmlText(out_, content);
}

void XmlElementWriter::append(const XmlElementWriter& fragment) {
    // Checked before anything is written, so a throw leaves this writer as it was.
    if (!fragment.open_.empty()) misuse("fragment appended with an element open:", fragment.open_.back());
    startTagEnds();
    out_ += fragment.out_;
}

// Unlike append(), this accepts open elements: the fragment keeps open_ and inStartTag_, so its
// later output carries on exactly where the moved text stopped, even inside a start tag.
void XmlElementWriter::takeFrom(XmlElementWriter& fragment) {
    startTagEnds();
    out_ += fragment.out_;
    fragment.out_.clear();
    if (take_ && out_.size() >= kHandOverBytes) handOver();
}

void XmlElementWriter::close() {
    if (open_.empty()) misuse("close with no element open", {});
    if (inStartTag_) {
        out_ += "/>";
        inStartTag_ = false;
    } else {
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    // Popped only now, because the end tag above reads the name from open_.back().
    open_.pop_back();
    if (take_ && out_.size() >= kHandOverBytes) handOver();
}

void XmlElementWriter::streamTo(std::function<void(std::string_view)> take) {
    take_ = std::move(take);
    // Whatever was written before streaming began goes out at once, ahead of all later output.
    handOver();
}

// Works at any point of the markup, since the state needed to continue is in open_ and
// inStartTag_, not in out_. The view given to take_ is good only during the call, as out_ is
// cleared right after.
void XmlElementWriter::handOver() {
    if (!take_ || out_.empty()) return;
    take_(out_);
    out_.clear();
}

void XmlElementWriter::emptyElement(std::string_view name) {
    open(name);
    close();
}

std::string XmlElementWriter::finish() {
    if (!open_.empty()) misuse("part finished with an element open:", open_.back());
    handOver();
    std::string part = std::move(out_);
    clear();
    return part;
}

// take_ stays set, so a streaming writer goes on streaming after finish() or clear().
void XmlElementWriter::clear() {
    out_.clear();
    open_.clear();
    inStartTag_ = false;
}

}  // namespace tarn::convert
