// SPDX-License-Identifier: MIT
#include "testkit/negative_run_start_documents.h"

namespace tarn::testing {

namespace {
constexpr uint32_t kText = 256;  // where single-byte text starts
// The text offsets that put a run's start at these stream positions.
constexpr uint32_t kAtSignBit = 0x80000000u - kText;
constexpr uint32_t kAtTop = 0xFFFFFFFFu - kText;
}  // namespace

DocumentBuilder charRunsWithANegativeStartOnOnePage() {
    return DocumentBuilder(Variant::FE04)
        .text("abcdefgh\r")
        .charRun(0)
        .charRun(kAtSignBit, {.bold = true})
        .charRun(4, {.italic = true});
}

DocumentBuilder charRunsWithANegativeStartAcrossPages() {
    return DocumentBuilder(Variant::FE04)
        .text("abcdefghij\r")
        .charRunsPerPage(2)
        .charRun(0)
        .charRun(2, {.bold = true})
        .charRun(kAtTop, {.italic = true})
        .charRun(4, {.underline = true})
        .charRun(6, {.strikeout = true})
        .charRun(8);
}

DocumentBuilder paraRunsWithANegativeStartOnOnePage() {
    return DocumentBuilder(Variant::FE04)
        .text("ab\rcd\r")
        .paraRun(0, para::word(18, 10))
        .paraRun(kAtSignBit, para::word(18, 20))
        .paraRun(3, para::word(18, 30));
}

DocumentBuilder paraRunsWithANegativeStartAcrossPages() {
    return DocumentBuilder(Variant::FE04)
        .text("p1\rp2\rp3\rp4\r")
        .paraRunsPerPage(2)
        .paraRun(0, para::word(18, 10))
        .paraRun(3, para::word(18, 20))
        .paraRun(kAtTop, para::word(18, 99))
        .paraRun(6, para::word(18, 30))
        .paraRun(9, para::word(18, 40));
}

std::vector<std::pair<std::string, DocumentBuilder>> negativeRunStartDocuments() {
    return {
        {"negative-char-run-one-page-fe04.wps", charRunsWithANegativeStartOnOnePage()},
        {"negative-char-run-across-pages-fe04.wps", charRunsWithANegativeStartAcrossPages()},
        {"negative-para-run-one-page-fe04.wps", paraRunsWithANegativeStartOnOnePage()},
        {"negative-para-run-across-pages-fe04.wps", paraRunsWithANegativeStartAcrossPages()},
    };
}

}  // namespace tarn::testing
