#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether the shared fixtures are where the build was told (TARN_SHARED_FIXTURES_DIR). Exit 0
# when they are; 77 (ctest's skip) when they are not and need not be; 1 when they must be there.
#   fixtures_present.sh FOLDER
folder=$1
if [ -d "$folder/works" ]; then
  echo "shared fixtures at $folder"
  exit 0
fi
source "$(dirname "$0")/fixtures_required.sh"
if fixtures_required; then
  echo "FAIL: shared fixtures not found at $folder, and they are required here (CI or TARN_REQUIRE_FIXTURES=1)" >&2
  exit 1
fi
echo "shared fixtures not found at $folder: the real-file tests skip (cmake -DTARN_SHARED_FIXTURES_DIR=... names another folder)"
exit 77
