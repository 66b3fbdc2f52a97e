// SPDX-License-Identifier: MIT
// Calling convention and word types shared by the reader, its host and the storage library.
//
// The binary interface is the one of a 32-bit Windows plug-in: every exported function, host
// function, callback and storage slot is __stdcall with 32-bit arguments. On other targets the
// convention macro is empty and a word that holds a pointer is pointer-sized, so the tables keep
// their slot order (slot = 32-bit offset / 4) while their byte offsets grow with the pointer.
#ifndef TARNWKS_ABI_H
#define TARNWKS_ABI_H

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER) || defined(__MINGW32__)
#    define TARN_STDCALL __stdcall
#  else
#    define TARN_STDCALL __attribute__((stdcall))
#  endif
#  define TARN_IS_32BIT_X86 1
#else
#  define TARN_STDCALL
#  define TARN_IS_32BIT_X86 0
#endif

// Exports are listed by a module-definition file on Windows; elsewhere they are the only
// symbols the shared libraries make visible.
#if defined(_WIN32)
#  define TARN_EXPORT
#else
#  define TARN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define TARN_EXTERN_C extern "C"
#  define TARN_EXTERN_C_BEGIN extern "C" {
#  define TARN_EXTERN_C_END }
#else
#  define TARN_EXTERN_C
#  define TARN_EXTERN_C_BEGIN
#  define TARN_EXTERN_C_END
#endif

// An opaque word of the interface: 32 bits on the real target, wide enough for a pointer
// elsewhere (host cookies and similar values are often pointers in disguise).
typedef uintptr_t TarnWord;

// The ABI checks only hold where the word is 32 bits.
#if defined(__cplusplus)
#  define TARN_ABI_ASSERT(cond, msg) static_assert(!TARN_IS_32BIT_X86 || (cond), msg)
#else
#  define TARN_ABI_ASSERT(cond, msg) _Static_assert(!TARN_IS_32BIT_X86 || (cond), msg)
#endif

#endif
