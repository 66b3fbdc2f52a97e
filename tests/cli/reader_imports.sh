#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reader allocates nothing itself and throws nothing: its shared library must import no
# allocation function and no part of the exception runtime, and export only its seven entries,
# its version and the texts and reason of results and failures.
set -euo pipefail
lib="$1"
bad=$(nm -D --undefined-only "$lib" | awk '{print $NF}' |
      grep -E '^(malloc|calloc|realloc|free|_Zn[wa]|_Zd[la]|__cxa_(throw|allocate|begin_catch|guard)|_Unwind_Resume)' || true)
if [ -n "$bad" ]; then
  echo "the reader imports heap or exception functions:"; echo "$bad"; exit 1
fi
exports=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
expected="tarnAllocateContext tarnCloseStream tarnFailureText tarnFillBuffer tarnFreeContext tarnGetReaderInterface tarnInitDoc tarnLastFailure tarnOpenStream tarnResultText tarnVersion "
if [ "$exports" != "$expected" ]; then
  echo "exports differ: $exports"; exit 1
fi
echo "1 passed, 0 failed"
