// SPDX-License-Identifier: MIT
// A second look at a document, apart from the reader, at what its own header says: whether it
// is a document the reader can open at all, and what the header costs it. The reader does
// exactly what the header says, and a document whose header is damaged can convert
// "successfully" to nothing; the tool says so beside the conversion, so that a user does not
// take a silent, empty result for the document's content:
//   - the text length the header gives is zero or wraps below zero (a text end before the text
//     start, or 2 GiB and more past it), while the stream holds bytes after the text start;
//   - a header or footer range starts inside the text and never ends (an FE04 range without a
//     carriage return after its start, an FE06 end position past the text), so the text after
//     its start is kept out of the body.
// tarn convert also asks first whether the document can be opened, so that one that cannot
// makes no output folder. For a document that cannot, the probe says why in words a user can act
// on (failure_reasons.h): the file is empty or cannot be read, it is no compound file, the
// storage library found it damaged, it holds no Works document stream (and which streams it
// holds instead), the stream begins with an unknown header, or it ends before what its header
// locates; and a file of Works' neighbours, a Works spreadsheet or database or a Publisher file,
// by what it is (neighbour_files.h).
#ifndef TARN_HOST_DOCUMENT_PROBE_H
#define TARN_HOST_DOCUMENT_PROBE_H

#include <optional>
#include <string>
#include <vector>

#include "host/failure_reasons.h"
#include "host/opened_document.h"
#include "host/text_only_view.h"

namespace tarn::host {

struct DocumentProbe {
    // The storage library opens the file, it has a document stream, and that stream begins with
    // a header the reader recognises. The reader can still fail on what comes after.
    bool looksReadable = false;
    // Why it does not, when it can be told.
    std::optional<Failure> failure;
    // One sentence each.
    std::vector<std::string> warnings;
};

// The document at path (UTF-8), read through the storage library.
DocumentProbe probeDocument(const std::string& path);
// The same on a document the caller has open: the probe reads that file.
DocumentProbe probeDocument(const OpenedDocument& document);

// A formatting table of an FE04 or FE06 document that the reader cannot load, and why: the
// reader fails the document on it, at its open when the damage is in the first page, else at
// the fill that reaches the damaged page.
struct DamagedFormatting {
    uint32_t table = 0;  // kCharacterTable or kParagraphTable (text_only_view.h)
    // For a person, after "character formatting dropped: ": "damaged property page at block 5
    // (a run count of 0)", "its table lies past the end of the stream (...)".
    std::string damage;
};

// The formatting tables the reader cannot load, each with its first damage in table order, as
// the reader judges a table and its pages: a table or a page that lies past the end of the
// stream; a character page whose run count is 0 or above 60, or with a property record longer
// than 80 bytes; a paragraph page with a property record shorter than 3 bytes. Empty when there
// is none, or the document cannot be looked at. Every page of both tables is read, so it is
// asked only of a document the reader has failed on.
std::vector<DamagedFormatting> findDamagedFormatting(const OpenedDocument& document);

// Why the file itself cannot be read, before any library looks into it: there is none, it is
// not a regular file, the system refuses to open or read it, or it is empty. None when it can.
std::optional<Failure> fileFailure(const std::string& path);

// The line the tool writes on standard error for one warning: "tarn: PATH: warning: ...".
std::string warningLine(const std::string& path, const std::string& warning);

}  // namespace tarn::host

#endif
