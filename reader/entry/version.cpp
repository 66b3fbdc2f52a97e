// SPDX-License-Identifier: MIT
// The reader's version. The name and version are stored together, so that `strings tarnwks.dll`
// shows "tarnwks 0.1.0"; tarnVersion gives the version part of that one string.
#include "tarnwks/entry_points.h"
#include "common/project_version.h"

namespace {

constexpr char kIdentification[] = "tarnwks " TARN_VERSION_STRING;
constexpr unsigned kNameLength = sizeof "tarnwks " - 1;

}  // namespace

TARN_EXTERN_C TARN_EXPORT const char* TARN_STDCALL tarnVersion(void) { return kIdentification + kNameLength; }
