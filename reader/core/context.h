// SPDX-License-Identifier: MIT
// The per-document state block. The host allocates nothing for us: tarnAllocateContext takes
// this block from the host's allocator zero-filled, and every call of the reader carries it.
// Only its first six words are an interface: five reserved words the reader never touches, and
// ioWord, a word the host framework's side reads and writes, which the reader only saves and
// restores. The rest is private and grouped by the concern that owns it; the main text's walk
// is a type of its own, so that a sub-stream saves and restores it whole.
#ifndef TARN_READER_CORE_CONTEXT_H
#define TARN_READER_CORE_CONTEXT_H

#include <stddef.h>
#include <stdint.h>

#include "common/document_header_layout.h"
#include "reader/core/char_run.h"
#include "reader/core/main_stream_snapshot.h"
#include "reader/core/main_text_walk.h"
#include "reader/core/object_entry.h"
#include "reader/core/page_setup_values.h"
#include "reader/core/para_run.h"
#include "tarnwks/host_services.h"
#include "tarnwks/storage_io.h"

namespace tarn {

enum {
    kFontSlots = 255,
    kRawBlockSize = 512,
};

// Where the text starts in the document stream: after the 256 bytes that hold the header's
// fields in the single-byte variants, after the whole 512-byte header in the chunk variant.
// Every text position (runs, ranges, the current character) is an offset in the stream.
enum : uint32_t { kSingleByteTextStart = kSingleByteVariantTextStart, kTwoByteTextStart = kChunkVariantTextStart };

// Where a context stands in its life. A host may call anything in any order; only a context
// whose tarnInitDoc succeeded has a document to fill from, and tarnInitDoc runs once per context.
enum ContextState : uint32_t { kContextAllocated = 0, kContextFailed = 1, kContextReady = 2 };

// Which of the two document stream names tarnInitDoc selected (released by name at free).
enum SelectedStream : uint32_t { kNoStreamSelected = 0, kSelectedMN0 = 1, kSelectedCONTENTS = 2 };

// The host-visible words, first in the block.
struct HostVisibleWords {
    uint32_t reserved[5];
    uint32_t ioWord;
};

// The host-visible words come first, then the main text's walk (reader/text/main_text_pump.cpp walks
// it, and the formatting and range code read and write its fields as the context's own).
struct ReaderContext : HostVisibleWords, MainTextWalk {
    // Save slots of ioWord.
    uint32_t ioWordMain;
    uint32_t ioWordObject;

    // A ContextState: allocated (zero), failed or ready.
    uint32_t state;
    // A TarnFailureReason: why the last call of the host failed, none after one that succeeded
    // (reader/core/failure_note.h).
    uint32_t lastFailure;

    // Host interface.
    HostServices* host;
    TarnWord hostCookie;
    HostCallbackFn hostCallback;

    // Storage interface.
    HostLibraryHandle storageLib;
    StorageHandle doc;
    StorageHandle objectHandle;
    StorageIo storage;
    uint32_t selectedStream;  // a SelectedStream

    // Font map: host font id per document font index.
    uint32_t fontIds[kFontSlots];

    // Saved main-stream state while a formatted sub-stream is open.
    MainStreamSnapshot mainSnapshot;

    // Text pump, besides the walk.
    uint32_t firstFill;
    uint32_t sectionOpen;

    // Header and footer ranges of the main pass.
    int32_t headerTextLen;
    int32_t footerTextLen;
    RangeResume headerResume;
    RangeResume footerResume;
    // The object marks of the text before each range, as the main pass counted them where the
    // range began: a range's sub-stream names its objects from there, so every object mark names
    // the object of its place in the text whenever the host reads the range.
    int32_t headerObjectsBefore;
    int32_t footerObjectsBefore;

    // Output cursor: where the next token is written in the host's buffer, the end of that
    // buffer, and whether a token found no room in this fill.
    uint8_t* out;
    uint8_t* outEnd;
    uint32_t outOverflow;

    // Document header.
    uint32_t isFE06;
    uint32_t twoByteText;
    uint8_t docHeader[kDocumentHeaderSize];
    uint32_t textStart;
    uint32_t headerCp;
    uint32_t footerCp;
    uint32_t headerEndCp;
    uint32_t footerEndCp;
    uint32_t headerStringPos;
    uint32_t headerStringLen;
    uint32_t footerStringPos;
    uint32_t footerStringLen;
    uint32_t charBinPos;
    uint32_t charBinSize;
    uint32_t paraBinPos;
    uint32_t paraBinSize;
    uint32_t fontTablePos;
    uint32_t fontTableSize;
    uint32_t pageSetupPresent;
    uint32_t pageSetupSize;
    uint32_t pageSetupPos;
    uint32_t objectTablePos;
    uint32_t objectTableSize;
    uint32_t sectionOn;
    uint32_t sectionFlag;
    uint32_t sectionCount;
    uint32_t sectionValue;

    // Page setup.
    uint8_t* pageSetupBuf;
    PageSetup pageSetup;
    uint32_t headerFirstPageOff;
    uint32_t footerFirstPageOff;

    // Header and footer sub-streams.
    uint32_t rawMode;
    uint32_t inSubStream;
    // The formatting in force where the open sub-stream's range begins, announced at its first
    // character for each kind whose run does not start right there.
    uint32_t announceParaInForce;
    uint32_t announceCharInForce;
    ParaRun paraInForce;
    CharRun charInForce;

    // Header-string pump.
    uint32_t rawPos;
    int32_t rawRemaining;
    int32_t rawConsumed;
    int32_t rawTotal;
    uint8_t rawBuf[kRawBlockSize];
    int32_t rawSpent;
    int32_t rawIndex;
    // As in the text pump: where the string text examined but not yet written starts, and an
    // ampersand that ended a block, whose code letter opens the next one.
    int32_t rawPendingStart;
    uint32_t rawAmpersandOpen;

    // Object table.
    int32_t objectCount;
    ObjectEntry* objects;

    // Character properties.
    int32_t charPageCount;
    int32_t charPageIdx;
    uint32_t* charPages;
    uint8_t* charBinBuf;
    uint8_t charPage[kPropertyPageSize];
    CharRun charRuns[kRunsPerPage];
    int32_t charRunIdx;
    int32_t charRunCount;
    // Every record of charRuns from this index on is all zero, so a page load clears only the
    // records below it (or below its own count) instead of all 60.
    int32_t charRunsDirty;

    // Paragraph properties.
    int32_t paraPageCount;
    int32_t paraPageIdx;
    uint32_t* paraPages;
    uint8_t paraPage[kPropertyPageSize];
    ParaRun paraRuns[kRunsPerPage];
    int32_t paraRunIdx;
    int32_t paraRunCount;
    int32_t paraRunsDirty;  // as charRunsDirty

#if TARN_WALK_ORACLE
    // Only in the reader's test build: walk the main text one character at a time
    // (reader/text/plain_walk.h).
    uint32_t plainWalk;
#endif
};

// The host framework finds ioWord at byte 20 on every target, after five reserved words. The
// context has two bases, so it is not of standard layout and offsetof on it is only
// conditionally supported; both compilers that build the reader support it for bases that are
// not virtual, and the check is worth more than the warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ReaderContext, reserved) == 0, "reserved words first");
static_assert(offsetof(ReaderContext, ioWord) == 20, "ioWord at byte offset 20");
static_assert(sizeof(uint32_t) * 5 == offsetof(ReaderContext, ioWord), "five reserved words");
#pragma GCC diagnostic pop

}  // namespace tarn

#endif
