// SPDX-License-Identifier: MIT
// A document seen without its formatting: the same document stream, except that the header
// gives the character formatting table, the paragraph formatting table or both a size of 0. The
// reader then loads no property page of that kind and reads the text without its runs, as it
// reads a document that has none.
//
// The reader fails the whole document on a damaged property page (a record of the wrong length,
// a run count it does not take, a page past the end of the stream), and says no more than that
// it failed. A host that still wants the text converts the document a second time through this
// view (text_recovery.h decides when, and whether what it gives is whole). The view stands
// between the reader and the storage library: the reader's table comes from
// storageFillForTextOnlyViews, every handle on it is the view's own, and the reads of the
// document stream pass through the view, which zeroes the two size fields in the bytes read.
// The file itself is never changed.
#ifndef TARN_HOST_TEXT_ONLY_VIEW_H
#define TARN_HOST_TEXT_ONLY_VIEW_H

#include <cstdint>

#include "host/document_source.h"

namespace tarn::host {

// Which formatting tables the view empties.
enum FormattingTables : uint32_t {
    kCharacterTable = 1u << 0,
    kParagraphTable = 1u << 1,
    kBothTables = kCharacterTable | kParagraphTable,
};

// The source the reader is given for the view: opens `document` (a DocumentSource, as an
// OpenedDocument gives it) and shows it with `tables` emptied. Valid while it and the document
// live; the table that opens it must come from storageFillForTextOnlyViews.
class TextOnlyView {
public:
    TextOnlyView(const DocumentSource* document, uint32_t tables);
    TextOnlyView(const TextOnlyView&) = delete;
    TextOnlyView& operator=(const TextOnlyView&) = delete;

    const DocumentSource* source() const { return &source_; }
    uint32_t tables() const { return tables_; }

private:
    static StorageHandle open(const DocumentSource* source, HostAllocator* allocator);

    DocumentSource source_;
    const DocumentSource* document_;
    uint32_t tables_;
};

// The storage library's entry 26 for a reader given TextOnlyView sources: the library's table
// (libraryFill, its own entry 26) with slot 0 opening the view and every slot that takes a
// handle going through the view's handle to the library's. As for storageFillForSources, one
// library file serves the process, and every caller gives the same libraryFill.
StorageFillTableFn storageFillForTextOnlyViews(StorageFillTableFn libraryFill);

}  // namespace tarn::host

#endif
