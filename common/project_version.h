// SPDX-License-Identifier: MIT
// The version macros of the public headers against the project version CMake was given: a
// library that reports its version includes this, so that the two cannot drift apart unnoticed.
// The build passes TARN_PROJECT_VERSION and its three parts as definitions; the includer includes
// "tarnwks/entry_points.h" first (common/ reaches nothing outside itself).
#ifndef TARN_COMMON_PROJECT_VERSION_H
#define TARN_COMMON_PROJECT_VERSION_H

#include <string_view>

static_assert(TARN_VERSION_MAJOR == TARN_PROJECT_VERSION_MAJOR && TARN_VERSION_MINOR == TARN_PROJECT_VERSION_MINOR &&
                  TARN_VERSION_PATCH == TARN_PROJECT_VERSION_PATCH,
              "the version macros of tarnwks/entry_points.h differ from the project version in CMakeLists.txt");
static_assert(std::string_view(TARN_VERSION_STRING) == TARN_PROJECT_VERSION,
              "TARN_VERSION_STRING differs from the project version in CMakeLists.txt");

#endif
