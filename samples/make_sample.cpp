// Writes the bundled sample document: a short Works (FE04) document with paragraphs, tabs, a
// line break, a page break, and page-number and date fields, in a compound file.
//   build/bin/tarn_make_sample samples/sample.wps
#include <cstdio>
#include <exception>

#include "tests/support/document_builder.h"

namespace {

tarn::testing::DocumentBuilder sampleDocument() {
    using tarn::testing::DocumentBuilder;
    using tarn::testing::Variant;
    DocumentBuilder document(Variant::FE04);
    document.text("Field notes\r\n")
        .text("Written on \x03, page \x02.\r\n")
        .text("Bird\tCount\tWhere\r\n")
        .text("Heron\t3\tthe north pond\r\n")
        .text("Kingfisher\t1\tunder the bridge\x0B(seen twice)\r\n")
        .text("\x0C")
        .text("A second page, after a page break.\r\n")
        .pageSetup({15840, 12240, 1440, 1440, 1800, 1800, 0, 0, 0})
        .sectionWord(0x0802)
        .sectionValue(720);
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
