// SPDX-License-Identifier: MIT
#include "layout/text_style.h"

#include "convert/font_families.h"
#include "host/text_decoding.h"

namespace tarn::layout {

using convert::fallbackFontsOf;
using convert::genericFamilyOf;

namespace {

// fallbackFontsOf gives a CSS list ("\"Liberation Serif\", serif"); Pango's is bare names
// between commas.
std::string bareFamilyList(const char* cssList) {
    std::string list;
    // Drops the quotes and a space right after a comma, but keeps the spaces inside names: the
    // list above becomes "Liberation Serif,serif".
    for (const char* at = cssList; *at; ++at)
        if (*at != '"' && !(*at == ' ' && at > cssList && at[-1] == ',')) list += *at;
    return list;
}

// A face name as the document has it, without the characters a family list gives a meaning.
std::string faceName(const std::u32string& face) {
    // Comes out empty when the face has no other characters; fontFamilies allows for that.
    std::string name;
    for (char32_t c : face)
        if (c != ',' && c != ';' && c != '"') host::appendUtf8(name, c);
    return name;
}

}  // namespace

// A missing font and an index past the registered faces are treated alike: the fallbacks for an
// empty face name are used alone.
std::string fontFamilies(const CharacterFormat& format, const std::vector<std::u32string>& fontFaces) {
    const std::u32string* face = format.font && *format.font < fontFaces.size() ? &fontFaces[*format.font] : nullptr;
    const std::string fallbacks = bareFamilyList(fallbackFontsOf(genericFamilyOf(face ? *face : U"")));
    const std::string name = face ? faceName(*face) : std::string();
    // Without this test an empty name would leave a list that starts with a comma.
    return name.empty() ? fallbacks : name + "," + fallbacks;
}

// A size of 0 means none was given.
double fontPoints(const CharacterFormat& format) {
    return format.points ? static_cast<double>(format.points) : kDefaultPoints;
}

void addRunAttributes(PangoAttrList* list, const CharacterFormat& format,
                      const std::vector<std::u32string>& fontFaces, guint start, guint end) {
    // Sets the byte range, as a new attribute covers the whole text, and hands the attribute to
    // the list, which then owns it.
    const auto add = [&](PangoAttribute* attribute) {
        attribute->start_index = start;
        attribute->end_index = end;
        pango_attr_list_insert(list, attribute);
    };
    add(pango_attr_family_new(fontFamilies(format, fontFaces).c_str()));
    // Pango counts sizes in 1024ths of a point: 12 points are 12288.
    add(pango_attr_size_new(static_cast<int>(fontPoints(format) * PANGO_SCALE)));
    if (format.attributes & convert::kBold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    if (format.attributes & convert::kItalic) add(pango_attr_style_new(PANGO_STYLE_ITALIC));
    if (format.attributes & convert::kUnderline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (format.attributes & convert::kStrikeThrough) add(pango_attr_strikethrough_new(TRUE));
    // Without a colour no attribute is added, and the text takes the drawing context's source
    // colour.
    if (format.color) {
        // 0x00BBGGRR, red the low byte; Pango's channels are 16 bits.
        const uint32_t c = *format.color;
        // Multiplying by 257 spreads 0 to 255 over exactly 0 to 65535: 0x000080FF gives red 65535,
        // green 32896 and blue 0.
        add(pango_attr_foreground_new(static_cast<guint16>((c & 0xFF) * 257), static_cast<guint16>(((c >> 8) & 0xFF) * 257),
                                      static_cast<guint16>(((c >> 16) & 0xFF) * 257)));
    }
}

}  // namespace tarn::layout
