// SPDX-License-Identifier: MIT
#include "convert/content_sink.h"

#include <limits>

namespace tarn::convert {

using host::TextRunDecoder;
using host::Token;
using host::TokenTag;

ContentDecoder::ContentDecoder(ContentSink& sink, bool twoByteText) : sink_(sink), twoByteText_(twoByteText) {}

void ContentDecoder::take(const Token& token) {
    if (token.tag != TokenTag::kText) {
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
    characters_.clear();
    run_.feed(token.text, characters_);
    if (!characters_.empty()) sink_.text(characters_);
}

void ContentDecoder::finish() { endRun(); }

void ContentDecoder::endRun() {
    if (!inRun_) return;
    inRun_ = false;
    characters_.clear();
    run_.finish(characters_);
    if (!characters_.empty()) sink_.text(characters_);
}

}  // namespace tarn::convert
