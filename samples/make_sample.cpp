// SPDX-License-Identifier: MIT
// Writes the bundled sample document: a short Works (FE04) document with paragraphs, tabs, a
// line break, a page break, and page-number and date fields, in a compound file. It has two
// fonts, a bold title in the second, a red word, an indented paragraph and a table whose tab
// stops have a dotted leader.
//   build/bin/tarn_make_sample samples/sample.wps
#include <cstdio>
#include <exception>
#include <string>

#include "testkit/document_builder.h"

namespace {

using tarn::testing::CharProps;
using tarn::testing::DocumentBuilder;
namespace para = tarn::testing::para;

constexpr uint8_t kTimes = 0;
constexpr uint8_t kArial = 1;
constexpr CharProps kBody{.font = kTimes, .halfPoints = 24};
constexpr CharProps kTitle{.font = kArial, .halfPoints = 32, .bold = true};
constexpr CharProps kRed{.font = kTimes, .halfPoints = 24, .colorIndex = 6};

// Appends text and states where runs begin in it, by the offset the text has reached.
class SampleText {
public:
    explicit SampleText(DocumentBuilder& document) : document_(document) {}
    SampleText& paragraph(const std::string& entries) {
        document_.paraRun(offset(), entries);
        return *this;
    }
    SampleText& plainParagraph() {
        document_.paraRunWithoutRecord(offset());
        return *this;
    }
    SampleText& characters(const CharProps& props) {
        document_.charRun(offset(), props);
        return *this;
    }
    SampleText& text(const std::string& bytes) {
        document_.text(bytes);
        length_ += static_cast<uint32_t>(bytes.size());
        return *this;
    }

private:
    uint32_t offset() const { return length_; }
    DocumentBuilder& document_;
    uint32_t length_ = 0;
};

DocumentBuilder sampleDocument() {
    DocumentBuilder document(tarn::testing::Variant::FE04);
    document.font(kTimes, "Times New Roman").font(kArial, "Arial");
    // The title has alignment 1 (opcode 5) and spacing 240 (opcode 23); the next paragraph an
    // indent of 720 (opcode 18); each table row stops at 2880 and 5040 with a dotted leader.
    const std::string title = para::alignment(1) + para::word(23, 240);
    const std::string indented = para::word(18, 720);
    const std::string table = para::tabs({}, {{2880, 0x08}, {5040, 0x08}});
    SampleText(document)
        .paragraph(title).characters(kTitle).text("Field notes\r\n")
        .paragraph(indented).characters(kBody).text("Written on \x03, page \x02.\r\n")
        .paragraph(table).text("Bird\tCount\tWhere\r\n")
        .paragraph(table).text("Heron\t").characters(kRed).text("3").characters(kBody).text("\tthe north pond\r\n")
        .paragraph(table).text("Kingfisher\t1\tunder the bridge\x0B(seen twice)\r\n")
        .plainParagraph().text("\x0C")
        .text("A second page, after a page break.\r\n");
    document.page({}).sectionWord(0x0802).sectionValue(720);
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn_make_sample OUTPUT.wps\n");
        return 2;
    }
    try {
        const auto bytes = sampleDocument().compoundFile();
        std::FILE* out = std::fopen(argv[1], "wb");
        const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out && std::fclose(out) != 0) return 1;
        if (!written) {
            std::fprintf(stderr, "tarn_make_sample: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn_make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
