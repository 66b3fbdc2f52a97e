/* SPDX-License-Identifier: MIT */
/* Kept for one release at the path hosts included before the contract moved to <tarnwks/...>:
 * include <tarnwks/host_services.h> (or the whole contract, <tarnwks/tarnwks.h>) instead. */
#include "../../host_services.h"
