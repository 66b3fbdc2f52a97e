// SPDX-License-Identifier: MIT
// brindlio, the compound-file storage library: its exported C functions. The reader reaches the
// library only through the StorageIo table that brindlioFillStorageIo (entry number 26) fills;
// tools such as `tarn cfb` also use the listing and diagnostic functions below. Callers resolve
// every function from the loaded library, so that the same code works with brindlio.dll.
//
// Names. Every operation that takes a name (select, release, open named stream) reads it as a
// NUL-terminated UTF-8 path: components separated by '/', each naming a child of the storage
// reached so far, starting at the root storage, and the last one naming a stream. "MN0" is a
// stream of the root; "ObjectPool/_12/CONTENTS" a stream two storages down. The compound-file
// format forbids '/' inside names, so the split is unambiguous. Components compare as the format
// compares names: equal length and equal code units after simple upper-casing. A name that
// reaches a storage rather than a stream names nothing: a storage has no bytes of its own. Nor
// does a name that two entries of one storage share under that comparison (MN0 and mn0): which
// one it means cannot be told, so it reaches neither (kBrindlioAmbiguousName).
//
// Handles. The document handle (StorageIo slot 0) and every second handle (slot 1) share one
// parsed document (FAT, mini FAT, directory) by reference count, and each has its own selected
// stream and position. Closing the document handle while second handles are open is safe: the
// parsed document and the file stay open until the last handle closes, and the second handles
// go on working. A second handle is closed by slot 9 only; slot 8 ignores one. The handles of
// one document share unlocked state (the reference count, the mini stream's index built on first
// use), so they are used from one thread at a time, as the host calls a plug-in; handles of
// different documents are independent.
//
// Failure. No operation leaves anything behind on failure. A failed select or open named stream
// leaves the handle with no stream selected; a failed seek or read leaves the position as it
// was. The reason of the last failure on a handle is kept for diagnostics (brindlioLastStatus).
#ifndef TARNWKS_BRINDLIO_API_H
#define TARNWKS_BRINDLIO_API_H

#include "abi.h"
#include "host_services.h"
#include "storage_io.h"

TARN_EXTERN_C_BEGIN

// Why an operation failed. Zero is success.
// The export numbers of brindlio.dll (brindlio.def). The reader's host resolves entry 26, the
// table of the storage interface, by number; the rest are for tools.
enum {
    kBrindlioOrdinalFillStorageIo = 26,
    kBrindlioOrdinalOpenDocumentWithStatus = 27,
    kBrindlioOrdinalLastStatus = 28,
    kBrindlioOrdinalStatusText = 29,
    kBrindlioOrdinalEnumerateStreams = 30,
    kBrindlioOrdinalSelectStreamByEntry = 31,
    kBrindlioOrdinalOpenDocumentFromFile = 32,
    kBrindlioOrdinalOpenDocumentFromMemory = 33,
    kBrindlioOrdinalVersion = 34
};

enum BrindlioStatus {
    kBrindlioOk = 0,
    kBrindlioCannotOpenFile = 1,       // missing or unreadable
    kBrindlioReadError = 2,            // the file could not be read where it should have bytes
    kBrindlioNotCompoundFile = 3,      // no compound-file signature
    kBrindlioDamagedHeader = 4,        // version, sector sizes or byte order out of range
    kBrindlioTruncated = 5,            // a structure lies past the end of the file
    kBrindlioDamagedFat = 6,           // FAT or DIFAT sectors missing, repeated or out of range
    kBrindlioDamagedDirectory = 7,     // bad entry, bad link, looping or shared links
    kBrindlioDamagedMiniFat = 8,       // mini FAT chain shorter than its sector count
    kBrindlioChainLoops = 9,           // a sector chain comes back to itself
    kBrindlioChainLeavesFile = 10,     // a chain runs outside the file or into a special sector
    kBrindlioChainTooShort = 11,       // a size longer than the chain that holds it
    kBrindlioNoSuchStream = 12,        // the name reaches no stream
    kBrindlioStreamTooLarge = 13,      // beyond the 32-bit positions of the interface
    kBrindlioOutOfMemory = 14,         // the host's allocator refused
    kBrindlioBadArgument = 15,         // null or foreign handle, bad origin, mode or buffer
    kBrindlioNoStreamSelected = 16,    // seek or read on a handle with no stream
    kBrindlioSeekOutOfRange = 17,      // before the start or past the end of the stream
    kBrindlioNotRegularFile = 18,      // a folder, a pipe, a device: refused before it is read
    kBrindlioDamagedEntry = 19,        // an entry on the way to the stream, or its own: name, type, link
    kBrindlioAmbiguousName = 20        // two entries of one storage whose names compare equal
};

// One stream of the document as the listing reports it: the path from the root as UTF-16
// components (not NUL-terminated), the size from its directory entry (the low 32 bits in a
// version 3 file), and the entry's number for brindlioSelectStreamByEntry. The pointers are
// valid only during the callback.
struct BrindlioStreamInfo {
    uint32_t entryId;
    uint32_t componentCount;
    const uint16_t* const* components;
    const uint32_t* componentLengths;
    uint64_t size;
};

// Called once per stream; a zero result stops the listing.
typedef uint32_t(TARN_STDCALL* BrindlioStreamVisitorFn)(void* context,
                                                        const struct BrindlioStreamInfo* stream);

// Entry number 26: fills all fifteen slots (3, 4, 11, 12 and 13 with functions that fail) and
// returns nonzero; zero for a null table.
TARN_EXPORT uint32_t TARN_STDCALL brindlioFillStorageIo(struct StorageIo* table);

// Slot 0 with the reason of a failure: the handle, or null and *status set (status may be null).
TARN_EXPORT StorageHandle TARN_STDCALL brindlioOpenDocumentWithStatus(const char* path,
                                                                     struct HostAllocator* allocator,
                                                                     uint32_t* status);

// Like brindlioOpenDocumentWithStatus, for a file the host has open already: a descriptor on
// POSIX, a HANDLE on Windows, opened for reading. A host that has looked at the file (what it
// is, how large) makes the library read that very file rather than whatever its path names by
// then, and opens it once for all its looks. The library reads it with positioned reads only and
// never closes it: the host keeps it open until the document handle and every handle opened
// from it are closed, and closes it then. A file that is not a regular one is
// kBrindlioNotRegularFile, -1 kBrindlioBadArgument.
TARN_EXPORT StorageHandle TARN_STDCALL brindlioOpenDocumentFromFile(intptr_t file, struct HostAllocator* allocator,
                                                                   uint32_t* status);

// Like brindlioOpenDocumentWithStatus, for a document the host holds in memory: `size` bytes at
// `bytes` (a program without files, the web page, gives the bytes of the file it was handed).
// They are read in place, with the same checks as a file's; the host keeps them, unchanged,
// until the document handle and every handle opened from it are closed. Null bytes of a size
// other than 0 are kBrindlioBadArgument; no bytes at all are an empty file.
TARN_EXPORT StorageHandle TARN_STDCALL brindlioOpenDocumentFromMemory(const void* bytes, uint32_t size,
                                                                     struct HostAllocator* allocator,
                                                                     uint32_t* status);

// The reason of the last failed operation on a handle (kBrindlioOk when none failed);
// kBrindlioBadArgument for a null or foreign handle.
TARN_EXPORT uint32_t TARN_STDCALL brindlioLastStatus(StorageHandle handle);

// A short English description of a status ("the file is not a compound file"); never null.
TARN_EXPORT const char* TARN_STDCALL brindlioStatusText(uint32_t status);

// Calls the visitor for every stream below the root, storages first-to-last as the directory
// tree gives them (not sorted). A damaged directory entry in a storage that is itself sound (a
// broken name length, an unknown type, a link that loops or leads nowhere, a name that two
// entries of the storage share) is visited too, with the name as far as it can be read, so
// that a listing can show it; selecting it fails with the reason (kBrindlioDamagedEntry,
// kBrindlioAmbiguousName), and nothing below a damaged storage is visited. Nonzero when the
// whole tree was visited or the visitor stopped it; zero on a bad handle or when memory is
// short.
TARN_EXPORT uint32_t TARN_STDCALL brindlioEnumerateStreams(StorageHandle handle,
                                                           BrindlioStreamVisitorFn visitor,
                                                           void* context);

// Selects the stream of a directory entry that the listing reported, like slot 2 does for a
// name; nonzero on success.
TARN_EXPORT uint32_t TARN_STDCALL brindlioSelectStreamByEntry(StorageHandle handle, uint32_t entryId);

// The library's version, TARN_VERSION_STRING of entry_points.h that it was built with ("0.1.0"):
// a string that lives as long as the library.
TARN_EXPORT const char* TARN_STDCALL brindlioVersion(void);

typedef StorageHandle(TARN_STDCALL* BrindlioOpenDocumentWithStatusFn)(const char* path,
                                                                      struct HostAllocator* allocator,
                                                                      uint32_t* status);
typedef StorageHandle(TARN_STDCALL* BrindlioOpenDocumentFromFileFn)(intptr_t file, struct HostAllocator* allocator,
                                                                    uint32_t* status);
typedef StorageHandle(TARN_STDCALL* BrindlioOpenDocumentFromMemoryFn)(const void* bytes, uint32_t size,
                                                                      struct HostAllocator* allocator,
                                                                      uint32_t* status);
typedef uint32_t(TARN_STDCALL* BrindlioLastStatusFn)(StorageHandle handle);
typedef const char*(TARN_STDCALL* BrindlioStatusTextFn)(uint32_t status);
typedef const char*(TARN_STDCALL* BrindlioVersionFn)(void);
typedef uint32_t(TARN_STDCALL* BrindlioEnumerateStreamsFn)(StorageHandle handle,
                                                           BrindlioStreamVisitorFn visitor,
                                                           void* context);
typedef uint32_t(TARN_STDCALL* BrindlioSelectStreamByEntryFn)(StorageHandle handle, uint32_t entryId);

TARN_EXTERN_C_END

#endif
