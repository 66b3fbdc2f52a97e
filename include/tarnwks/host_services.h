// SPDX-License-Identifier: MIT
// The host framework's services as the reader sees them: the HostServices table handed over at
// context allocation (library loading and the allocator) and the host callback (font
// registration and the registration of the object stream callbacks).
#ifndef TARNWKS_HOST_SERVICES_H
#define TARNWKS_HOST_SERVICES_H

#include "abi.h"

TARN_EXTERN_C_BEGIN

struct HostServices;
struct HostAllocator;

typedef void* HostLibraryHandle;

// Loads a library by name and stores its handle; nonzero on success, zero (and the handle word
// left null) on failure.
typedef uint32_t(TARN_STDCALL* HostLoadLibraryFn)(struct HostServices* services, const char* name,
                                                  HostLibraryHandle* handle);
// The address of a library's entry by number, or null.
typedef void*(TARN_STDCALL* HostGetEntryFn)(struct HostServices* services, HostLibraryHandle library,
                                            uint32_t number);
typedef void(TARN_STDCALL* HostReleaseLibraryFn)(struct HostServices* services,
                                                 HostLibraryHandle library);
// The allocator block's own address is the first argument of both of its functions. Alloc gives
// at least the bytes asked for or null; free accepts null.
typedef void*(TARN_STDCALL* HostAllocFn)(struct HostAllocator* block, uint32_t size);
typedef void(TARN_STDCALL* HostFreeFn)(struct HostAllocator* block, void* pointer);

// The allocator block lives inside the host table at 32-bit offset 132. Its first word is the
// host's own; the reader never reads it. The block's address is also what the storage library's
// open operation receives, so the library allocates from the same host.
struct HostAllocator {
    TarnWord hostPrivate;
    HostAllocFn alloc;
    HostFreeFn free;
};

// The host's table. Only the named words are used by the reader; the reserved ones belong to the
// host framework and are never read.
struct HostServices {
    TarnWord reserved0[3];
    HostLoadLibraryFn loadLibrary;  // may be null: the host then supplies no library loading
    HostGetEntryFn getEntry;
    HostReleaseLibraryFn releaseLibrary;
    TarnWord reserved1[27];
    struct HostAllocator allocator;
};

// The host callback: (cookie, request code, data) -> 32-bit result.
typedef uint32_t(TARN_STDCALL* HostCallbackFn)(TarnWord cookie, uint32_t request, void* data);

enum HostCallbackRequest {
    kHostRequestRegisterFont = 1,       // data: a 60-byte FontDescriptor; result: the font id
    kHostRequestRegisterObjectIo = 2    // data: the 68-byte ObjectIoRegistration; result unused
};

// The font record of request 1: 28 zero bytes, then the face name as a NUL-terminated string
// of at most 31 characters, zero-padded to the end.
enum { kFontDescriptorSize = 60, kFontDescriptorNameOffset = 28, kFontDescriptorNameCapacity = 32 };
struct FontDescriptor {
    uint8_t reserved[kFontDescriptorNameOffset];
    char faceName[kFontDescriptorNameCapacity];
};

// The host's descriptor of one embedded object, passed to every object stream callback. The
// reader reads only the object's name (a NUL-terminated decimal string) and the context.
struct ObjectStreamDescriptor {
    TarnWord hostPrivate[3];
    const char* objectName;
    void* context;
};

typedef uint32_t(TARN_STDCALL* ObjectStreamOpenFn)(struct ObjectStreamDescriptor* object);
typedef uint32_t(TARN_STDCALL* ObjectStreamReadFn)(struct ObjectStreamDescriptor* object,
                                                   void* destination, int32_t count);
typedef uint32_t(TARN_STDCALL* ObjectStreamSeekFn)(struct ObjectStreamDescriptor* object,
                                                   int32_t offset, uint32_t origin);
typedef uint32_t(TARN_STDCALL* ObjectStreamTellFn)(struct ObjectStreamDescriptor* object);
typedef uint32_t(TARN_STDCALL* ObjectStreamCloseFn)(struct ObjectStreamDescriptor* object);

// The block of request 2: seventeen words. The leading 3, 5, 0xFFFFFFFF and the zero words are
// what the host framework expects around the five callbacks.
enum {
    kObjectIoRegistrationWords = 17,
    kObjectIoRegistrationTag0 = 3,
    kObjectIoRegistrationTag1 = 5
};
// The third tag does not fit an int, which is all a C enum may hold.
#ifdef __cplusplus
constexpr uint32_t kObjectIoRegistrationTag2 = 0xFFFFFFFFu;
#else
#define kObjectIoRegistrationTag2 0xFFFFFFFFu
#endif
struct ObjectIoRegistration {
    TarnWord tag0;
    TarnWord tag1;
    TarnWord tag2;
    TarnWord zero0[5];
    ObjectStreamOpenFn open;
    ObjectStreamReadFn read;
    TarnWord zero1;
    ObjectStreamSeekFn seek;
    ObjectStreamTellFn tell;
    ObjectStreamCloseFn close;
    TarnWord zero2[3];
};

TARN_EXTERN_C_END

// Every word keeps its slot (offset / 4 on the 32-bit target).
#define TARN_SLOT_OFFSET(slot) ((size_t)(slot) * sizeof(TarnWord))
TARN_ABI_ASSERT(offsetof(struct HostServices, loadLibrary) == 12, "load library at 12");
TARN_ABI_ASSERT(offsetof(struct HostServices, getEntry) == 16, "get entry at 16");
TARN_ABI_ASSERT(offsetof(struct HostServices, releaseLibrary) == 20, "release library at 20");
TARN_ABI_ASSERT(offsetof(struct HostServices, allocator) == 132, "allocator block at 132");
TARN_ABI_ASSERT(offsetof(struct HostServices, allocator.alloc) == 136, "alloc at 136");
TARN_ABI_ASSERT(offsetof(struct HostServices, allocator.free) == 140, "free at 140");
TARN_ABI_ASSERT(sizeof(struct ObjectIoRegistration) == 68, "registration block is 68 bytes");
TARN_ABI_ASSERT(offsetof(struct ObjectIoRegistration, open) == 32, "open at 32");
TARN_ABI_ASSERT(offsetof(struct ObjectIoRegistration, read) == 36, "read at 36");
TARN_ABI_ASSERT(offsetof(struct ObjectIoRegistration, seek) == 44, "seek at 44");
TARN_ABI_ASSERT(offsetof(struct ObjectIoRegistration, tell) == 48, "tell at 48");
TARN_ABI_ASSERT(offsetof(struct ObjectIoRegistration, close) == 52, "close at 52");
TARN_ABI_ASSERT(offsetof(struct ObjectStreamDescriptor, objectName) == 12, "object name at 12");
TARN_ABI_ASSERT(offsetof(struct ObjectStreamDescriptor, context) == 16, "context at 16");
#ifdef __cplusplus
static_assert(sizeof(FontDescriptor) == kFontDescriptorSize, "font descriptor is 60 bytes");
static_assert(offsetof(HostServices, allocator) == TARN_SLOT_OFFSET(33), "allocator keeps slot 33");
static_assert(offsetof(ObjectIoRegistration, close) == TARN_SLOT_OFFSET(13), "close keeps slot 13");
static_assert(sizeof(ObjectIoRegistration) == TARN_SLOT_OFFSET(17), "seventeen words");
#endif

#endif
