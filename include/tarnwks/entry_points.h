// SPDX-License-Identifier: MIT
// The reader's face to its host: seven exported functions, the host's table of entry points and
// the version. Usable from C and C++. On the 32-bit Windows target every function is __stdcall
// with 32-bit arguments, and the exports carry ordinals 26 to 33.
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
    kTarnOrdinalVersion = 33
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

TARN_EXTERN_C_END

TARN_ABI_ASSERT(sizeof(struct ReaderInterface) == 32, "eight 32-bit slots");

#endif
