// SPDX-License-Identifier: MIT
// The storage I/O library's table: fifteen function slots that the library's entry number 26
// fills. The reader reads every byte of a document through it. Handles, offsets and counts are
// 32-bit words; a handle is the library's own pointer.
#ifndef TARNWKS_STORAGE_IO_H
#define TARNWKS_STORAGE_IO_H

#include "abi.h"
#include "host_services.h"

TARN_EXTERN_C_BEGIN

typedef void* StorageHandle;

// Seek and read report failure with this count. It does not fit an int, which is all a C enum
// may hold, so C sees it as a macro.
#ifdef __cplusplus
constexpr uint32_t kStorageIoFailure = 0xFFFFFFFFu;
#else
#define kStorageIoFailure 0xFFFFFFFFu
#endif
enum { kStorageEntryNumber = 26 };          // the library entry that fills the table
enum StorageSeekOrigin { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };
enum { kStorageNamedStreamMode = 2 };

// Slot 0: open the document named by the host's opaque source value, allocating from the host.
typedef StorageHandle(TARN_STDCALL* StorageOpenDocumentFn)(const void* source,
                                                          struct HostAllocator* allocator);
// Slot 1: a second handle on the same document, with a position of its own.
typedef StorageHandle(TARN_STDCALL* StorageOpenSecondHandleFn)(StorageHandle document);
// Slot 2: make a stream of the document the one that seek, tell and read address.
typedef uint32_t(TARN_STDCALL* StorageSelectStreamFn)(StorageHandle document, const char* name);
// Slot 5: seek. From the start the offset is unsigned; from the current position or the end it
// is a signed 32-bit displacement. Result: the new position from the stream's start, or
// kStorageIoFailure.
typedef uint32_t(TARN_STDCALL* StorageSeekFn)(StorageHandle handle, uint32_t offset, uint32_t origin);
// Slot 6: the current position.
typedef uint32_t(TARN_STDCALL* StorageTellFn)(StorageHandle handle);
// Slot 7: read; the count read (short at the end of the stream) or kStorageIoFailure.
typedef uint32_t(TARN_STDCALL* StorageReadFn)(StorageHandle handle, void* buffer, uint32_t count);
// Slot 8: close the document handle and everything it holds.
typedef void(TARN_STDCALL* StorageCloseDocumentFn)(StorageHandle document);
// Slot 9: close a second handle; nonzero on success.
typedef uint32_t(TARN_STDCALL* StorageCloseSecondHandleFn)(StorageHandle second);
// Slot 10: release a stream by name; nonzero on success.
typedef uint32_t(TARN_STDCALL* StorageReleaseStreamFn)(StorageHandle handle, const char* name);
// Slot 14: open a named stream on a second handle; its size when positive, failure otherwise.
typedef int32_t(TARN_STDCALL* StorageOpenNamedStreamFn)(StorageHandle second, const char* name,
                                                        uint32_t mode);
// Slots 3, 4, 11, 12 and 13 are never called by the reader; the library fills them with
// functions of this shape that fail.
typedef uint32_t(TARN_STDCALL* StorageUnusedFn)(StorageHandle handle);

struct StorageIo {
    StorageOpenDocumentFn openDocument;          // 0
    StorageOpenSecondHandleFn openSecondHandle;  // 1
    StorageSelectStreamFn selectStream;          // 2
    StorageUnusedFn unused3;                     // 3
    StorageUnusedFn unused4;                     // 4
    StorageSeekFn seek;                          // 5
    StorageTellFn tell;                          // 6
    StorageReadFn read;                          // 7
    StorageCloseDocumentFn closeDocument;        // 8
    StorageCloseSecondHandleFn closeSecondHandle;  // 9
    StorageReleaseStreamFn releaseStream;        // 10
    StorageUnusedFn unused11;                    // 11
    StorageUnusedFn unused12;                    // 12
    StorageUnusedFn unused13;                    // 13
    StorageOpenNamedStreamFn openNamedStream;    // 14
};

// Entry number 26 of the library: fills all fifteen slots. The result is not used by the reader.
typedef uint32_t(TARN_STDCALL* StorageFillTableFn)(struct StorageIo* table);

TARN_EXTERN_C_END

TARN_ABI_ASSERT(sizeof(struct StorageIo) == 60, "fifteen 32-bit slots");
#ifdef __cplusplus
static_assert(sizeof(StorageIo) == TARN_SLOT_OFFSET(15), "fifteen slots");
static_assert(offsetof(StorageIo, openNamedStream) == TARN_SLOT_OFFSET(14), "open named stream keeps slot 14");
static_assert(offsetof(StorageIo, seek) == TARN_SLOT_OFFSET(5), "seek keeps slot 5");
#endif

#endif
