/* SPDX-License-Identifier: MIT */
/* Kept for one release at the path hosts included before the contract moved to <tarnwks/...>:
 * include <tarnwks/brindlio_api.h> (or the whole contract, <tarnwks/tarnwks.h>) instead. */
#include "../brindlio_api.h"
