// SPDX-License-Identifier: MIT
// Documents whose formatting the reader cannot load, one for each way a formatting table or
// page is damaged: a character page with a run count of 0 or above 60, or a record longer than
// 80 bytes; a paragraph page with a record shorter than 3 bytes; a page or a whole table past
// the end of the stream. Each is a sound document (text, character and paragraph runs on pages
// of their own) with one thing broken after it was built, in its first page (the reader's open
// fails) or a later one (a fill fails), so that the tool must give its text without that
// formatting, and say so. One more has damaged text besides, which nothing gives back.
//
// The tool's tests, the web page's test and the Windows differential test (through
// tarn_make_test_documents) convert them.
#ifndef TARN_TESTKIT_DAMAGED_FORMATTING_DOCUMENTS_H
#define TARN_TESTKIT_DAMAGED_FORMATTING_DOCUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::testing {

struct DamagedFormattingDocument {
    std::string name;  // a file name: "char-count-0-fe04.wps"
    // Compound files: the damaged document; the same before it was damaged; and the same built
    // without the formatting that the damage makes the tool drop, whose outputs the damaged
    // document's must be, byte for byte.
    std::vector<uint8_t> damaged;
    std::vector<uint8_t> unharmed;
    std::vector<uint8_t> withoutDropped;
    // What tarn says of the damaged one after "tarn: FILE: warning: ", one line each; none for
    // the document whose text is damaged too, which fails whatever is dropped.
    std::vector<std::string> warnings;
    bool textDamaged = false;
};

std::vector<DamagedFormattingDocument> damagedFormattingDocuments();

}  // namespace tarn::testing

#endif
