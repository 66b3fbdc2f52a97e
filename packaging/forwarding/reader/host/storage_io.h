/* SPDX-License-Identifier: MIT */
/* Kept for one release at the path hosts included before the contract moved to <tarnwks/...>:
 * include <tarnwks/storage_io.h> (or the whole contract, <tarnwks/tarnwks.h>) instead. */
#include "../../storage_io.h"
