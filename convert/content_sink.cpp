// SPDX-License-Identifier: MIT
#include "convert/content_sink.h"

#include <limits>

namespace tarn::convert {

using host::TextRunDecoder;
using host::Token;
using host::TokenTag;

// Splits a token stream into runs of text and the tokens between them. ContentDecoder::take()
// opens a run at the first text token, feeds it with those that follow and closes it at any other
// token; finish() must follow the last token, or what the run's decoder still holds back never
// reaches the sink. Pieces go out through one reused buffer, so a sink that wants to keep one must
// copy it.
void ContentSink::textUtf8(std::string_view utf8) {
    decoded_.clear();
    host::appendDecodedUtf8(utf8, decoded_);
    text(decoded_);
}

ContentDecoder::ContentDecoder(ContentSink& sink, bool twoByteText) : sink_(sink), twoByteText_(twoByteText) {}

void ContentDecoder::take(const Token& token) {
    if (token.tag != TokenTag::kText) {
        // Closing the run first keeps the pieces of a run together, and ends it in the old
        // encoding before a TokTextEncoding switches to the new one.
        endRun();
        if (token.tag == TokenTag::kTextEncoding) twoByteText_ = true;
        sink_.token(token);
        return;
    }
    // A run that would outgrow a 32-bit length word goes on as a run of its own, as the joined
    // tokens do.
    if (inRun_ && runLength_ > std::numeric_limits<uint32_t>::max() - token.text.size()) endRun();
    if (inRun_) {
        runLength_ += token.text.size();
    } else {
        inRun_ = true;
        runLength_ = token.length;
        run_ = TextRunDecoder(twoByteText_);
    }
    handOn(run_.feedUtf8(token.text, utf8Room(token.text.size())));
}

void ContentDecoder::finish() { endRun(); }

void ContentDecoder::endRun() {
    if (!inRun_) return;
    inRun_ = false;
    handOn(run_.finishUtf8(utf8Room(0)));
}

char* ContentDecoder::utf8Room(size_t textBytes) {
    const size_t room = TextRunDecoder::utf8Room(textBytes);
    if (utf8_.size() < room) utf8_.resize(room);
    return utf8_.data();
}

void ContentDecoder::handOn(const char* end) {
    const auto length = static_cast<size_t>(end - utf8_.data());
    if (length != 0) sink_.textUtf8(std::string_view(utf8_.data(), length));
}

}  // namespace tarn::convert
