// SPDX-License-Identifier: MIT
// The words for results and failures, and the reason a context keeps. Every sentence is a
// constant string of the library; the table of reasons is indexed by the reason's value, so
// each value is checked here to stand in its own row.
#include "reader/core/context.h"
#include "tarnwks/entry_points.h"

namespace {

// The reason stands beside its sentence only for the compile-time check below; a lookup reads the
// text alone.
struct ReasonText {
    uint32_t reason;
    const char* text;
};

constexpr ReasonText kReasonTexts[] = {
    {kTarnFailureNone, "the last call succeeded"},
    {kTarnFailureNoContext, "no context was given"},
    {kTarnFailureStorageLibraryNotLoaded, "the host could not load the storage library brindlio.dll"},
    {kTarnFailureNoLibraryLoading, "the host offers no way to load the storage library"},
    {kTarnFailureNoStorageEntry, "the host gave no entry 26 of the storage library"},
    {kTarnFailureStorageTableIncomplete, "the storage library left a function of its table empty"},
    {kTarnFailureDocumentNotOpened, "the storage library could not open the document"},
    {kTarnFailureNoDocumentStream, "the document has no MN0 or CONTENTS stream"},
    {kTarnFailureNotWorksDocument, "the document header is of no Works variant the reader knows"},
    {kTarnFailureDamagedTables, "the document's tables do not hold together"},
    {kTarnFailureDamagedPropertyPage, "a character or paragraph property page of the document is damaged"},
    {kTarnFailureStreamTooShort, "the document stream ends inside a part the document names"},
    {kTarnFailureStorageSeek, "a seek in the document stream failed"},
    {kTarnFailureStorageRead, "the storage library failed a read of the document stream"},
    {kTarnFailureOutOfMemory, "the host's allocator refused a block"},
    {kTarnFailureAlreadyInitialised, "the context already had its document initialised"},
    {kTarnFailureNotInitialised, "the context has no document: its initialisation failed or never ran"},
    {kTarnFailureNoBuffer, "the fill was given no buffer, byte count or percent"},
    {kTarnFailureBufferTooSmall, "the buffer's capacity is below the minimum of 4096 bytes"},
    {kTarnFailureRangeNotReached, "the header or footer range lies ahead of the main text read so far"},
    {kTarnFailureInternal, "the reader met a state it does not expect (a fault of the reader)"},
};
constexpr uint32_t kReasonCount = sizeof kReasonTexts / sizeof kReasonTexts[0];
// A new last reason without a sentence would pass the row check below, which looks only at the
// rows present; comparing the counts catches it once kTarnFailureReasonCount includes it.
static_assert(kReasonCount == kTarnFailureReasonCount, "a sentence for every reason");

// Were the first two rows swapped, row 0 would hold kTarnFailureNoContext, whose value is 1, and
// the result would be false.
constexpr bool everyReasonInItsRow() {
    for (uint32_t i = 0; i < kReasonCount; ++i)
        if (kReasonTexts[i].reason != i) return false;
    return true;
}
static_assert(everyReasonInItsRow(), "the table is indexed by the reason's value");
// The sentence spells the number out as text and cannot follow the constant, so changing the
// minimum stops the build here until the sentence and this check are changed with it.
static_assert(kTarnMinimumBufferCapacity == 4096, "the sentence of kTarnFailureBufferTooSmall names the minimum");

}  // namespace

extern "C" {

// Takes what a call returned, not a failure reason. The two numberings overlap: 1 is the unloaded
// storage library as a result, but a missing context as a reason.
TARN_EXPORT const char* TARN_STDCALL tarnResultText(uint32_t result) {
    switch (result) {
        case kTarnOk: return "the call succeeded";
        case kTarnStorageLibraryNotLoaded: return "the host could not load the storage library";
        case kTarnFailed: return "the call failed; tarnLastFailure tells why";
        default: return "not a result of the reader";
    }
}

// Reading the reason does not clear it, so asking twice gives the same answer; the next init,
// fill, open or close on the context resets it. A null handle has nowhere to keep a reason, so the
// answer is fixed.
TARN_EXPORT uint32_t TARN_STDCALL tarnLastFailure(const void* handle) {
    if (!handle) return kTarnFailureNoContext;
    return static_cast<const tarn::ReaderContext*>(handle)->lastFailure;
}

// The index is unsigned, so one comparison bounds it: with 21 rows, 20 gives the last sentence and
// 21 the fallback. The result is never null.
TARN_EXPORT const char* TARN_STDCALL tarnFailureText(uint32_t reason) {
    return reason < kReasonCount ? kReasonTexts[reason].text : "not a failure reason of the reader";
}

}  // extern "C"
