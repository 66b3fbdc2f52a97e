// SPDX-License-Identifier: MIT
// Reading the 512-byte document header, deciding the variant and loading the tables it names.
// The parse runs in three steps, in the order the tables are read, each by the part of the
// reader that owns them (reader/entry/document_open.cpp runs them): readDocumentHeader here,
// then, for the single-byte variants, loadFormattingTables (reader/formatting/formatting_tables.h:
// the character and paragraph bin tables and their first pages), then readDocumentTables here.
#ifndef TARN_READER_DOCUMENT_HEADER_PARSE_H
#define TARN_READER_DOCUMENT_HEADER_PARSE_H

#include "reader/core/context.h"

namespace tarn {

// The header itself: the variant, the text's place and length, where the ranges begin. A
// two-byte (chunk) document is done after it (twoByteText is set); false for a header of no
// known variant or a read that fails.
bool readDocumentHeader(ReaderContext& context);
// After the formatting tables: the stored header and footer strings, the font table, the page
// setup, the object table, the section word and, in FE06, the range ends.
bool readDocumentTables(ReaderContext& context);

}  // namespace tarn

#endif
