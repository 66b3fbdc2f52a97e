// SPDX-License-Identifier: MIT
// A stream's content as the writers take it: its text decoded to Unicode, in pieces as the fills
// bring it, and every other token as the stream has it. A writer that takes content this way
// works the same whether the stream comes straight from the reader or from a copy kept for later.
#ifndef TARN_CONVERT_CONTENT_SINK_H
#define TARN_CONVERT_CONTENT_SINK_H

#include <cstdint>
#include <string>
#include <string_view>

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
    // Every token but TokText, in stream order.
    virtual void token(const Token& token) = 0;
};

// Turns a stream's tokens into a sink's content. Adjacent TokText tokens are one run of text
// (as mergeAdjacentTextTokens joins them), decoded in the encoding in force: single-byte
// Windows-1252 until a TokTextEncoding 51, UTF-16LE from it on. A run is handed on as it is
// decoded, so a long one costs no more memory than a fill's.
class ContentDecoder {
public:
    ContentDecoder(ContentSink& sink, bool twoByteText);
    void take(const Token& token);
    // The stream ends, and with it the run of text it ended in.
    void finish();
    bool twoByteText() const { return twoByteText_; }

private:
    void endRun();

    ContentSink& sink_;
    bool twoByteText_;
    TextRunDecoder run_;
    bool inRun_ = false;
    uint64_t runLength_ = 0;  // the length word the run's joined token would have
    std::u32string characters_;
};

}  // namespace tarn::convert

#endif
