// SPDX-License-Identifier: MIT
// Tokens packed for keeping: a converter that must hold a stream until the document's other
// streams are read (an HTML page shows the header, read last, before the main text) keeps its
// tokens this way rather than as Token objects, whose vectors cost a hundred bytes and more for
// every field or formatting change.
//
// A token becomes a shape byte and only what its shape leaves open: text bytes after a byte
// count, free numbers as variable-length integers, tab stops, an object's name. The shapes fix
// the values the layouts allow few of (a field's kind, a tab's leader, an attribute code), so a
// field, a tab, a paragraph end or an attribute change takes one byte, and text one or two bytes
// more than its own. Offsets are not kept; lengths and filler follow from the contents.
#ifndef TARN_CONVERT_PACKED_TOKENS_H
#define TARN_CONVERT_PACKED_TOKENS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/token_stream.h"

namespace tarn::convert {

using host::Token;

// Appends the token to out.
void packToken(const Token& token, std::vector<uint8_t>& out);

// Unpacks the token packed at bytes[*at] into token (offset 0) and moves *at past it. The bytes
// must be packToken's: they come from this process, never from a file.
void unpackToken(std::span<const uint8_t> bytes, size_t* at, Token& token);

}  // namespace tarn::convert

#endif
