// SPDX-License-Identifier: MIT
// The storage library's version. The name and version are stored together, so that
// `strings brindlio.dll` shows "brindlio 0.1.0"; brindlioVersion gives the version part.
#include "tarnwks/brindlio_api.h"
#include "tarnwks/entry_points.h"
#include "common/project_version.h"

namespace {

constexpr char kIdentification[] = "brindlio " TARN_VERSION_STRING;
constexpr unsigned kNameLength = sizeof "brindlio " - 1;

}  // namespace

TARN_EXTERN_C TARN_EXPORT const char* TARN_STDCALL brindlioVersion(void) { return kIdentification + kNameLength; }
