// SPDX-License-Identifier: MIT
// The font list a run's face is written with. A document names only its face, and most machines
// that show the page lack the faces Works documents use (Times New Roman, Arial, Courier New on
// Linux), so a face is followed by the Liberation face of the same metrics, which lays a line out
// as wide as the original does, and by the generic family the face belongs to.
#ifndef TARN_CONVERT_FONT_FAMILIES_H
#define TARN_CONVERT_FONT_FAMILIES_H

#include <string>
#include <string_view>

namespace tarn::convert {

enum class GenericFamily { kSerif, kSansSerif, kMonospace };

// The family of a face by its name, letter case and spaces aside ("courier new" and "CourierNew"
// are Courier New). A face the table does not know is taken as serif, the family of Works's
// default face.
GenericFamily genericFamilyOf(std::u32string_view face);

// What follows the face in a font-family list: "\"Liberation Serif\", serif" and the like.
const char* fallbackFontsOf(GenericFamily family);

}  // namespace tarn::convert

#endif
