// SPDX-License-Identifier: MIT
// What each status means, in the words a user reads after "tarn: FILE: ".
#include "tarnwks/brindlio_api.h"

namespace {

// Ties a status to its fixed text. Rows are found by comparing the status, not by index, so their
// order in the table carries no meaning.
struct StatusText {
    BrindlioStatus status;
    const char* text;
};
// Each text follows a prefix on the same line, so it starts in lower case and has no full stop.
// The first row serves a handle whose lastStatus was never changed by a failure.
const StatusText kStatusTexts[] = {
    {kBrindlioOk, "no error"},
    {kBrindlioCannotOpenFile, "cannot open the file"},
    {kBrindlioReadError, "cannot read the file"},
    {kBrindlioNotCompoundFile, "not a compound file"},
    {kBrindlioDamagedHeader, "damaged compound file: unsupported version or sector size in the header"},
    {kBrindlioTruncated, "damaged compound file: truncated"},
    {kBrindlioDamagedFat, "damaged compound file: the FAT sector list is broken"},
    {kBrindlioDamagedDirectory, "damaged compound file: the directory is broken"},
    {kBrindlioDamagedMiniFat, "damaged compound file: the mini FAT is broken"},
    {kBrindlioChainLoops, "damaged compound file: a sector chain loops"},
    {kBrindlioChainLeavesFile, "damaged compound file: a sector chain runs outside the file"},
    {kBrindlioChainTooShort, "damaged compound file: a stream is longer than its sector chain"},
    {kBrindlioNoSuchStream, "no such stream"},
    {kBrindlioStreamTooLarge, "stream too large for 32-bit positions"},
    {kBrindlioOutOfMemory, "out of memory"},
    {kBrindlioBadArgument, "invalid argument"},
    {kBrindlioNoStreamSelected, "no stream selected"},
    {kBrindlioSeekOutOfRange, "seek outside the stream"},
    {kBrindlioNotRegularFile, "not a regular file"},
    {kBrindlioDamagedEntry, "damaged compound file: the directory entry is broken"},
    {kBrindlioAmbiguousName, "damaged compound file: two entries of one storage have the same name"},
};

}  // namespace

// Takes a plain number, so a value that is no BrindlioStatus is accepted too. The result is a
// string literal: it is never null, needs no handle or allocator, and must not be freed.
TARN_EXTERN_C TARN_EXPORT const char* TARN_STDCALL brindlioStatusText(uint32_t status) {
    for (const StatusText& entry : kStatusTexts)
        if (static_cast<uint32_t>(entry.status) == status) return entry.text;
    // Also reached by a status that was added to the enum without a row above.
    return "unknown error";
}
