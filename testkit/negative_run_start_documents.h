// SPDX-License-Identifier: MIT
// Documents with a character or paragraph run whose start is 0x80000000 or above: negative as a
// signed 32-bit value, so that a page sorts it before every other run. Such a run starts at the
// first character the walk reaches, as a run before the text does, and every run after it
// starts where it says. The reader's tests state the tokens each must give; the Windows
// differential test (through tarn_make_test_documents) converts them too.
#ifndef TARN_TESTKIT_NEGATIVE_RUN_START_DOCUMENTS_H
#define TARN_TESTKIT_NEGATIVE_RUN_START_DOCUMENTS_H

#include <string>
#include <utility>
#include <vector>

#include "testkit/document_builder.h"

namespace tarn::testing {

// FE04, text "abcdefgh\r" with plain, bold and italic character runs at 256, 0x80000000 and
// 260 on one page.
DocumentBuilder charRunsWithANegativeStartOnOnePage();
// FE04, text "abcdefghij\r" with character runs two to a page on three pages: plain at 'a',
// bold at 'c'; italic at 0xFFFFFFFF, underline at 'e'; strikeout at 'g', plain at 'i'.
DocumentBuilder charRunsWithANegativeStartAcrossPages();
// FE04, paragraphs "ab", "cd" with paragraph runs (first indents 10, 20, 30) at 256, 0x80000000
// and 259 on one page.
DocumentBuilder paraRunsWithANegativeStartOnOnePage();
// FE04, paragraphs "p1" to "p4" with paragraph runs two to a page on three pages: indents 10 at
// "p1", 20 at "p2"; 99 at 0xFFFFFFFF, 30 at "p3"; 40 at "p4".
DocumentBuilder paraRunsWithANegativeStartAcrossPages();

// All of them with a file name each.
std::vector<std::pair<std::string, DocumentBuilder>> negativeRunStartDocuments();

}  // namespace tarn::testing

#endif
