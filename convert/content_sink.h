// SPDX-License-Identifier: MIT
// A stream's content as the writers take it: its text decoded to Unicode, in pieces as the fills
// bring it, and every other token as the stream has it. A writer that takes content this way
// works the same whether the stream comes straight from the reader or from a copy kept for later.
#ifndef TARN_CONVERT_CONTENT_SINK_H
#define TARN_CONVERT_CONTENT_SINK_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/text_decoding.h"
#include "host/token_stream.h"

namespace tarn::convert {

using host::TextRunDecoder;
using host::Token;

class ContentSink {
public:
    virtual ~ContentSink() = default;
    // Characters of the text. One run of text (the stream's adjacent TokText tokens) may come in
    // several pieces, never an empty one; no token comes between the pieces of a run.
    virtual void text(std::u32string_view characters) = 0;
    // The same characters as UTF-8, which is how a ContentDecoder hands them on: the pieces are
    // those text() would have been given, each well-formed UTF-8 of whole characters (never a
    // surrogate, never cut inside a character), never empty, no token between the pieces of a
    // run. A writer that writes UTF-8 takes them here and spares the text its way through code
    // points and back; by default they are decoded and given to text().
    virtual void textUtf8(std::string_view utf8);
    // Every token but TokText, in stream order.
    virtual void token(const Token& token) = 0;

private:
    std::u32string decoded_;  // textUtf8's characters for text(), the buffer kept from piece to piece
};

// Turns a stream's tokens into a sink's content. Adjacent TokText tokens are one run of text
// (as mergeAdjacentTextTokens joins them), decoded in the encoding in force: single-byte
// Windows-1252 until a TokTextEncoding 51, UTF-16LE from it on. A run is handed on as it is
// decoded, so a long one costs no more memory than a fill's, and goes to the sink's textUtf8
// converted in bulk, in a buffer kept from token to token.
class ContentDecoder {
public:
    ContentDecoder(ContentSink& sink, bool twoByteText);
    void take(const Token& token);
    // The stream ends, and with it the run of text it ended in.
    void finish();
    bool twoByteText() const { return twoByteText_; }

private:
    void endRun();
    // utf8_, with room for the UTF-8 of so many bytes of text.
    char* utf8Room(size_t textBytes);
    // Gives the sink what the decoder wrote into utf8_ up to end, unless that is nothing.
    void handOn(const char* end);

    ContentSink& sink_;
    bool twoByteText_;
    TextRunDecoder run_;
    bool inRun_ = false;
    uint64_t runLength_ = 0;  // the length word the run's joined token would have
    std::vector<char> utf8_;  // a token's text as UTF-8; grows to the largest token's room, never shrinks
};

}  // namespace tarn::convert

#endif
