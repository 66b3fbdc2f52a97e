// SPDX-License-Identifier: MIT
// Documents whose header and footer ranges lie where the moment a host opens them, or a fill's
// end, used to change what the streams carried: ranges next to each other around a block
// boundary, short ranges after text dense in output, a header announced before the main pass
// has come to it, object marks inside the ranges, and a document that gathers the other hazards
// of the walk through the text.
// The tests of the reader and the Windows differential test (through tarn_make_test_documents)
// convert them.
#ifndef TARN_TESTS_SUPPORT_HOST_TIMING_DOCUMENTS_H
#define TARN_TESTS_SUPPORT_HOST_TIMING_DOCUMENTS_H

#include <string>
#include <utility>
#include <vector>

#include "testkit/document_builder.h"

namespace tarn::testing {

// A body of 1,990 bytes, a 20-byte header and a 100-byte footer, each ended by CR LF, the footer
// crossing the boundary of the first 2,048-byte block, then one more body paragraph. Paragraph
// and character runs start where Works puts them, after each paragraph end.
DocumentBuilder adjacentRangesDocument(Variant variant);

// Short adjacent ranges in one block, after body text dense in output (date fields): at some
// capacities the fill that carries the header's reference ends inside the footer range.
DocumentBuilder shortRangesAfterDatesDocument(Variant variant);

// FE06 announces a formatted header in its first page layout, before the main pass has come to
// the range, which here lies after a block of body text. It has no footer.
DocumentBuilder headerAfterABlockDocument();

// Everything the walk once lost, in one document of the variant: runs on the line feed of a
// paragraph end, before the text and at the position of the run before; a carriage return
// ending a block; a header beginning inside a run and ending in a lone carriage return; body
// text before it; for FE06, the page in the header bytes and an absent-footer marker.
DocumentBuilder walkHazardsDocument(Variant variant);

// Object marks before, inside and after the header and the footer range: one in the body
// before the header, one in the header, two in the footer (which crosses the boundary of the
// first block), two in the body after it, and an object table of six in-stream objects whose
// values are 10 + i and 20 + i for object i. Every mark names the object of its place, 0 to 5
// in the order of the text, whenever the ranges are read.
DocumentBuilder objectsAroundRangesDocument(Variant variant);

// All of them with a file name each.
std::vector<std::pair<std::string, DocumentBuilder>> hostTimingDocuments();

}  // namespace tarn::testing

#endif
