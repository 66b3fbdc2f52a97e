// SPDX-License-Identifier: MIT
// Embedded objects in the office formats (DOCX, ODT): an object whose bytes are an image in a
// format every word processor shows (PNG, JPEG, GIF, BMP, told by their signatures) goes into the
// package as a picture; any other object is left out, its placeholder ("[object N]") standing in
// the text, and is named to the caller, which says so on standard error.
#ifndef TARN_CONVERT_OFFICE_OBJECTS_H
#define TARN_CONVERT_OFFICE_OBJECTS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/object_stream_client.h"

namespace tarn::convert {

using host::ObjectRead;

struct OfficeObjects {
    // The objects of the main text as the conversion read them (Conversion::objects, in the order
    // the text names them, read with their bytes kept). Null: none was read, and every object is
    // left out. Objects of the header and the footer are always left out.
    const std::vector<ObjectRead>* read = nullptr;
    // When given, the name of each object left out is added, in the order the text names them.
    std::vector<std::string>* leftOut = nullptr;
};

struct ImageFormat {
    const char* extension;  // "png"
    const char* mediaType;  // "image/png"
    // The image's size in pixels, 0 when its header does not say (the writer picks a size).
    uint32_t width = 0;
    uint32_t height = 0;
};

// A picture a package carries: its member ("word/media/image1.png"), its format and the
// object's bytes.
struct Picture {
    std::string member;
    ImageFormat format;
    const std::vector<uint8_t>* bytes;
};

// The format of an image by its first bytes, and its size where its header gives one; none for
// bytes that are not one of the four.
std::optional<ImageFormat> sniffImage(std::span<const uint8_t> bytes);

// The formats sniffImage tells, each once in this order, as the packages declare them: a DOCX
// names every one among its content types before its main text is written.
const std::vector<ImageFormat>& pictureFormats();

// The size the picture is shown at, in twips: its pixels at 96 to the inch, scaled down to fit
// the width given; a picture that does not say its size gets two inches square.
struct PictureSize {
    uint64_t width;
    uint64_t height;
};
PictureSize pictureSize(const ImageFormat& image, uint32_t textWidth);

// The image the index-th object of the main text is, when it was read whole and is one of the four.
std::optional<ImageFormat> objectImage(const OfficeObjects& objects, size_t index);
// Names the object as left out to the caller, when it asked.
void noteLeftOut(const OfficeObjects& objects, const std::string& objectName);

// The objects left out, kept per stream while the parts are written in the order the package
// wants them, and handed to the caller in the order a reader meets them: the header's, the main
// text's, the footer's.
class LeftOutObjects {
public:
    explicit LeftOutObjects(const OfficeObjects& objects);
    // The main text's objects, their names kept here.
    const OfficeObjects& main() const { return main_; }
    // Where the header's and the footer's names go; null when the caller did not ask.
    std::vector<std::string>* header() { return asked_ ? &header_ : nullptr; }
    std::vector<std::string>* footer() { return asked_ ? &footer_ : nullptr; }
    // Hands the names to the caller.
    void gather();

private:
    std::vector<std::string>* caller_;
    bool asked_;
    OfficeObjects main_;
    std::vector<std::string> header_, mainNames_, footer_;
};

}  // namespace tarn::convert

#endif
