// What a document's own header says that costs it text: the reader does exactly what the
// header says, and a document whose header is damaged can convert "successfully" to nothing.
// The tool says so beside the conversion, so that a user does not take a silent, empty result
// for the document's content:
//   - the text length the header gives is zero or wraps below zero (a text end before the text
//     start, or 2 GiB and more past it), while the stream holds bytes after the text start;
//   - a header or footer range starts inside the text and never ends (an FE04 range without a
//     carriage return after its start, an FE06 end position past the text), so the text after
//     its start is kept out of the body.
#ifndef TARN_HOST_DOCUMENT_WARNINGS_H
#define TARN_HOST_DOCUMENT_WARNINGS_H

#include <string>
#include <vector>

#include "host/reader_driver.h"

namespace tarn::host {

// The warnings for the document at path (UTF-8), as one sentence each, given what its
// conversion announced. A document that cannot be read again gives none: the conversion has
// reported what is wrong with it.
std::vector<std::string> documentWarnings(const std::string& path, const HeaderFooterAnnouncement& announced);

}  // namespace tarn::host

#endif
