/* SPDX-License-Identifier: MIT */
/* The whole contract of the tarnwks reader and its storage library, for hosts:
 *
 *   #include <tarnwks/tarnwks.h>
 *
 *   abi.h            the calling convention and the word types every interface uses
 *   host_services.h  what the host gives the reader: library loading, memory, its callback
 *   storage_io.h     the storage library's table of stream operations, as the reader uses it
 *   entry_points.h   the reader's seven exported functions, their table and the version
 *   token_stream.h   the token stream the reader writes: every tag, size and field offset
 *   brindlio_api.h   the storage library's own exports (opening documents, listing streams)
 *
 * Usable from C and C++; host-guide.md (share/doc/tarn-dev) explains every call. */
#ifndef TARNWKS_TARNWKS_H
#define TARNWKS_TARNWKS_H

#include "abi.h"
#include "brindlio_api.h"
#include "entry_points.h"
#include "host_services.h"
#include "storage_io.h"
#include "token_stream.h"

#endif
