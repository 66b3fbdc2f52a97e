// SPDX-License-Identifier: MIT
// The reader's face to its host: seven exported functions, the host's table of entry points,
// the version, and the texts of results and failures. Usable from C and C++. On the 32-bit
// Windows target every function is __stdcall with 32-bit arguments, and the exports carry
// ordinals 26 to 36.
#ifndef TARNWKS_ENTRY_POINTS_H
#define TARNWKS_ENTRY_POINTS_H

#include "abi.h"
#include "host_services.h"

// The version of the project these headers belong to (CMake's project version; the build checks
// that the two agree). tarnVersion() and brindlioVersion() give the libraries' own at run time.
#define TARN_VERSION_MAJOR 0
#define TARN_VERSION_MINOR 1
#define TARN_VERSION_PATCH 0
#define TARN_VERSION_STRING "0.1.0"

TARN_EXTERN_C_BEGIN

// The export numbers of the 32-bit Windows library (tarnwks.def): a host that loads by number,
// as the platform's host does, asks for these. Elsewhere the exports are found by name.
enum {
    kTarnOrdinalGetReaderInterface = 26,
    kTarnOrdinalAllocateContext = 27,
    kTarnOrdinalCloseStream = 28,
    kTarnOrdinalFillBuffer = 29,
    kTarnOrdinalFreeContext = 30,
    kTarnOrdinalInitDoc = 31,
    kTarnOrdinalOpenStream = 32,
    kTarnOrdinalVersion = 33,
    kTarnOrdinalResultText = 34,
    kTarnOrdinalLastFailure = 35,
    kTarnOrdinalFailureText = 36
};

// Result codes of the entry points.
enum {
    kTarnOk = 0,
    kTarnStorageLibraryNotLoaded = 1,  // tarnInitDoc only
    kTarnFailed = 6
};

// The fifth argument of tarnFillBuffer is the capacity of the host's buffer in bytes; 0 means
// the default capacity. The reader never writes past it: when the next token would not fit, the
// call ends early and the next call goes on exactly where it stopped. A capacity below the
// minimum (room for a whole block of text plus the largest group of tokens one character can
// produce) fails the call with 6 and writes nothing.
enum { kTarnDefaultBufferCapacity = 16384, kTarnMinimumBufferCapacity = 4096 };

// tarnOpenStream / tarnCloseStream: which sub-stream.
enum { kTarnHeader = 0, kTarnFooter = 1 };
// tarnOpenStream mode 1 reads the header or footer string stored apart from the text; any other
// mode reads the formatted header or footer range of the text.
enum { kTarnStoredString = 1, kTarnFormattedRange = 2 };

typedef void* (TARN_STDCALL* TarnAllocateContextFn)(TarnWord hostCookie, HostCallbackFn hostCallback,
                                                    uint32_t* status, struct HostServices* host,
                                                    TarnWord unused);
typedef uint32_t(TARN_STDCALL* TarnFreeContextFn)(void* context);
typedef uint32_t(TARN_STDCALL* TarnInitDocFn)(void* context, TarnWord unused2, TarnWord unused3,
                                              const void* documentSource);
typedef uint32_t(TARN_STDCALL* TarnFillBufferFn)(void* context, uint8_t* buffer, uint32_t* byteCount,
                                                 int32_t* percent, uint32_t capacity);
typedef uint32_t(TARN_STDCALL* TarnOpenStreamFn)(void* context, uint32_t which, uint32_t mode);
typedef uint32_t(TARN_STDCALL* TarnCloseStreamFn)(void* context, uint32_t which);

// The host's table; slots 4 and 5 are the host's and are never written by the reader.
struct ReaderInterface {
    TarnAllocateContextFn allocateContext;  // 0
    TarnFreeContextFn freeContext;          // 1
    TarnInitDocFn initDoc;                  // 2
    TarnFillBufferFn fillBuffer;            // 3
    TarnWord hostSlot4;                     // 4
    TarnWord hostSlot5;                     // 5
    TarnOpenStreamFn openStream;            // 6
    TarnCloseStreamFn closeStream;          // 7
};

typedef void(TARN_STDCALL* TarnGetReaderInterfaceFn)(struct ReaderInterface* table);

TARN_EXPORT void TARN_STDCALL tarnGetReaderInterface(struct ReaderInterface* table);
TARN_EXPORT void* TARN_STDCALL tarnAllocateContext(TarnWord hostCookie, HostCallbackFn hostCallback,
                                                   uint32_t* status, struct HostServices* host,
                                                   TarnWord unused);
TARN_EXPORT uint32_t TARN_STDCALL tarnFreeContext(void* context);
TARN_EXPORT uint32_t TARN_STDCALL tarnInitDoc(void* context, TarnWord unused2, TarnWord unused3,
                                              const void* documentSource);
TARN_EXPORT uint32_t TARN_STDCALL tarnFillBuffer(void* context, uint8_t* buffer, uint32_t* byteCount,
                                                 int32_t* percent, uint32_t capacity);
TARN_EXPORT uint32_t TARN_STDCALL tarnOpenStream(void* context, uint32_t which, uint32_t mode);
TARN_EXPORT uint32_t TARN_STDCALL tarnCloseStream(void* context, uint32_t which);

// The library's version, TARN_VERSION_STRING of the headers it was built with ("0.1.0"): a
// string that lives as long as the library. Needs no context; a host may call it first to check
// that the library it loaded is the one it was built against.
typedef const char*(TARN_STDCALL* TarnVersionFn)(void);
TARN_EXPORT const char* TARN_STDCALL tarnVersion(void);

// Why a call failed. Each entry point that can fail (initDoc, fillBuffer, openStream,
// closeStream) forgets the reason of the call before it when it starts, and records one when it
// returns 1 or 6: the first cause met, where the reader met it (a read that failed deep in a
// table's load is a read that failed, not a damaged table). The values are a contract: none is
// ever renumbered or given another meaning, and new ones are only added after the last.
enum TarnFailureReason {
    kTarnFailureNone = 0,                     // the last call succeeded, or none has failed
    kTarnFailureNoContext = 1,                // tarnLastFailure was given no context
    kTarnFailureStorageLibraryNotLoaded = 2,  // the host's loadLibrary refused "brindlio.dll" (result 1)
    kTarnFailureNoLibraryLoading = 3,         // the host's services have no loadLibrary
    kTarnFailureNoStorageEntry = 4,           // no getEntry, or it gave no entry 26 of the storage library
    kTarnFailureStorageTableIncomplete = 5,   // entry 26 left a slot of the storage table empty
    kTarnFailureDocumentNotOpened = 6,        // the storage library opened no document from the source
    kTarnFailureNoDocumentStream = 7,         // the document has neither an "MN0" nor a "CONTENTS" stream
    kTarnFailureNotWorksDocument = 8,         // the document header is of no variant the reader knows
    kTarnFailureDamagedTables = 9,            // the header names tables that do not hold together
    kTarnFailureDamagedPropertyPage = 10,     // a character or paragraph property page does not load
    kTarnFailureStreamTooShort = 11,          // the document stream ends inside a part the header names
    kTarnFailureStorageSeek = 12,             // a seek in the document stream failed or landed elsewhere
    kTarnFailureStorageRead = 13,             // the storage library failed a read of the document stream
    kTarnFailureOutOfMemory = 14,             // the host's allocator refused a block
    kTarnFailureAlreadyInitialised = 15,      // a second initDoc on one context
    kTarnFailureNotInitialised = 16,          // a fill, open or close on a context whose initDoc failed or never ran
    kTarnFailureNoBuffer = 17,                // a fill without a buffer, byte count or percent word
    kTarnFailureBufferTooSmall = 18,          // a fill's capacity below kTarnMinimumBufferCapacity
    kTarnFailureRangeNotReached = 19,         // a formatted header or footer opened before the main text passed it
    kTarnFailureInternal = 20                 // a state the reader does not expect (a fault of the reader)
};
// One past the last reason: a host's table of its own may have this many rows.
enum { kTarnFailureReasonCount = 21 };

// A fixed English sentence for a result code: 0, 1 and 6 each have their own, and any other
// value one that says it is no result of the reader. Static strings, needing no context.
typedef const char*(TARN_STDCALL* TarnResultTextFn)(uint32_t result);
TARN_EXPORT const char* TARN_STDCALL tarnResultText(uint32_t result);

// The reason (a TarnFailureReason) recorded by the last call on this context:
// kTarnFailureNone after a call that succeeded, kTarnFailureNoContext for a null context. It
// is the context's own: threads with contexts of their own never see each other's.
typedef uint32_t(TARN_STDCALL* TarnLastFailureFn)(const void* context);
TARN_EXPORT uint32_t TARN_STDCALL tarnLastFailure(const void* context);

// A fixed English sentence for a reason; a value past the last reason has one of its own.
typedef const char*(TARN_STDCALL* TarnFailureTextFn)(uint32_t reason);
TARN_EXPORT const char* TARN_STDCALL tarnFailureText(uint32_t reason);

TARN_EXTERN_C_END

TARN_ABI_ASSERT(sizeof(struct ReaderInterface) == 32, "eight 32-bit slots");

#endif
