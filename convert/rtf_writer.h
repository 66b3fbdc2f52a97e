// SPDX-License-Identifier: MIT
// A converted document as one RTF file, for word processors that edit it again: the header and
// the footer as RTF's own \header and \footer, each paragraph with its indents, alignment,
// spacing and tab stops (type, position and the leader its tabs draw), each run with its font,
// size, colour, bold, italic, underline and strike-through, line and page breaks, the page's
// size and margins, the page number and the date as fields a word processor computes, and the
// embedded objects that are PNG or JPEG pictures as pictures.
//
// The file is 7-bit ASCII: the text in code page 1252 (\ansicpg1252), with \'hh for the code
// page's upper half and \uN? for every character outside it, so that two-byte text of any
// script survives. Measurements are twips, as in the token stream and in RTF.
#ifndef TARN_CONVERT_RTF_WRITER_H
#define TARN_CONVERT_RTF_WRITER_H

#include <ostream>
#include <string>
#include <vector>

#include "convert/document_content.h"
#include "host/object_stream_client.h"

namespace tarn::convert {

using host::ObjectRead;

struct RtfOptions {
    // The objects of the main text as the conversion read them, in the order the text names
    // them. An object that is not there, cannot be read, or is no PNG or JPEG picture is
    // written as its placeholder ("[object N]").
    const std::vector<ObjectRead>* objects = nullptr;
};

// Writes the file to out as it is made, in pieces. Each object written as its placeholder adds
// one line to *notes (when notes is given), for the caller to show on standard error.
void writeRtf(std::ostream& out, const DocumentContent& document, const RtfOptions& options,
              std::vector<std::string>* notes = nullptr);
std::string renderRtf(const DocumentContent& document, const RtfOptions& options = {});

// Text for RTF: \, { and } escaped, a tab as \tab, the code page's upper half as \'hh, every
// other character above ASCII as \uN? (two of them, a surrogate pair, above U+FFFF); controls,
// noncharacters and lone surrogates dropped.
void appendRtfText(std::string& out, std::u32string_view text);
// The same for well-formed UTF-8 (a ContentDecoder's pieces): ASCII looked at byte by byte, the
// other characters decoded for their escapes.
void appendRtfText(std::string& out, std::string_view utf8);

// Picture bytes RTF can embed, told by their signature.
enum class PictureKind { kNone, kPng, kJpeg };
PictureKind pictureKindOf(const std::vector<uint8_t>& bytes);

}  // namespace tarn::convert

#endif
