// SPDX-License-Identifier: MIT
// Paragraph property pages: the bin table that lists them and the page decoded into runs. A
// paragraph record is not a fixed layout but a list of entries, each an opcode byte and its
// operand, applied in order to a run that starts all zero.
#ifndef TARN_READER_FORMATTING_PARA_PROPERTIES_H
#define TARN_READER_FORMATTING_PARA_PROPERTIES_H

#include "common/little_endian.h"
#include "reader/core/context.h"

namespace tarn {

// A record's length byte counts three bytes that the reader does not interpret, then the entries.
enum { kParaRecordPrefix = 3 };

// Reads the paragraph bin table and loads its first page (when it lists one).
bool loadParaBinTable(ReaderContext& context, uint32_t position, uint32_t size);
// Loads the page paraPageIdx names, decodes its runs, puts paraRunIdx on the first registered
// run and advances paraPageIdx. A page whose count is 0 or above 60 is skipped with success:
// the runs of the page before stay, so no paragraph run begins for the rest of the text.
bool loadParaPage(ReaderContext& context);
// Decodes run paraRunIdx of paraPage into its record of paraRuns. False for a record shorter
// than its three-byte prefix or a tab-stop block the host does not give.
bool decodeParaRun(ReaderContext& context);
// Applies a record's entries to run. It needs the context only for the host's allocator.
bool applyParaProperties(ReaderContext& context, ParaRun& run, ByteView entries);

}  // namespace tarn

#endif
