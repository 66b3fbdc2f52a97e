// SPDX-License-Identifier: MIT
// The seam at the one system call the library makes while it reads a document: the positioned
// read. Every open file makes its reads through the function it was opened with
// (FileAccess::open). A document a host opens, through slot 0 or brindlioOpenDocumentWithStatus,
// always gets the platform's read: pread on POSIX, ReadFile at an OVERLAPPED offset on Windows.
// The only way to give a document another one is the test-only open below, which lets a test
// make the k-th read of the real library fail or come back short.
//
// Why this shape. The function is a member of the open file, chosen once when it is opened, and
// every handle of that document shares it: nothing process-wide is ever changed, so documents
// opened at the same time on other threads keep the platform's read, and a shipped library has
// no switch a stray caller could flip. A read costs one indirect call next to a system call.
// The two functions here are exported under their plain (cdecl) names on ELF builds, for the
// tests that load the library by file, and are declared only in this header: it is not
// installed, and they are not in brindlio.def, so brindlio.dll does not export them and the
// interface a host sees is the same on every target.
#ifndef BRINDLIO_READ_SEAM_H
#define BRINDLIO_READ_SEAM_H

#include <stdint.h>

#include "tarnwks/abi.h"
#include "tarnwks/host_services.h"
#include "tarnwks/storage_io.h"

TARN_EXTERN_C_BEGIN

// One positioned read of an open file: up to `count` bytes at `offset` into `buffer`. The count
// read (fewer than asked is not a failure: the caller asks again for the rest), or 0 at the end
// of the file or on an error. `file` is the platform's handle (a descriptor on POSIX, a HANDLE
// on Windows); `context` is the one given with the function.
typedef uint32_t (*BrindlioPositionedReadFn)(void* context, intptr_t file, uint64_t offset, void* buffer,
                                             uint32_t count);

// The platform's positioned read, which every document a host opens uses; `context` is unused.
// A test's read function passes the reads it lets through on to it.
TARN_EXPORT uint32_t brindlioPlatformPositionedRead(void* context, intptr_t file, uint64_t offset, void* buffer,
                                                    uint32_t count);

// Test-only: brindlioOpenDocumentWithStatus with every read of the file, those of the open and
// those of every handle on the document later, made by `read` with `context`. A null `read` is
// kBrindlioBadArgument.
TARN_EXPORT StorageHandle brindlioOpenDocumentWithPositionedRead(const char* path, struct HostAllocator* allocator,
                                                                 uint32_t* status, BrindlioPositionedReadFn read,
                                                                 void* context);

typedef StorageHandle (*BrindlioOpenDocumentWithPositionedReadFn)(const char* path, struct HostAllocator* allocator,
                                                                  uint32_t* status, BrindlioPositionedReadFn read,
                                                                  void* context);

TARN_EXTERN_C_END

#endif
