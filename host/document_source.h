// SPDX-License-Identifier: MIT
// A document the host opens itself, given to the reader in place of a path. The reader hands
// its opaque source to the storage library's slot 0 and never looks into it; a host that has
// opened the document already (opened_document.h), or holds its bytes some other way, passes a
// DocumentSource instead, and fills the reader's storage table with storageFillForSources: the
// real library's table, with slot 0 calling the source's own open.
#ifndef TARN_HOST_DOCUMENT_SOURCE_H
#define TARN_HOST_DOCUMENT_SOURCE_H

#include "tarnwks/storage_io.h"

namespace tarn::host {

struct DocumentSource {
    // A document handle of the storage library on what the source stands for, its memory from
    // `allocator`; null when it cannot be opened.
    StorageHandle (*open)(const DocumentSource* source, HostAllocator* allocator) = nullptr;
    const void* owner = nullptr;  // what `open` opens, for it to find again
};

// The function a host gives the reader as the storage library's entry 26 when every source it
// passes is a DocumentSource: it fills the table with `libraryFill` (the library's own entry 26)
// and then makes slot 0 open sources. One library file serves the whole process, so the last
// `libraryFill` given is the one used: every caller gives the same.
StorageFillTableFn storageFillForSources(StorageFillTableFn libraryFill);

}  // namespace tarn::host

#endif
