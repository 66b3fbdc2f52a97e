// SPDX-License-Identifier: MIT
// The header-string pump: a header or footer stored as a short string apart from the text, read
// in blocks of 512 bytes. Its text is written as TokText runs, and an ampersand followed by a
// letter stands for a field: "&p" the page number, "&d" the date, "&&" an ampersand.
#include <string.h>

#include "reader/core/document_stream.h"
#include "reader/core/tokens.h"
#include "reader/text/pump_rooms.h"
#include "reader/text/pumps.h"

namespace tarn {

namespace {

constexpr int32_t kBlock = kRawBlockSize;

class StringWalk {
public:
    explicit StringWalk(ReaderContext& context) : c_(context) {}

    // Walks until the block is used up or the host's buffer has no room for another byte.
    void walk(bool* suspended) {
        if (c_.rawAmpersandOpen && c_.rawSpent < kBlock) {
            c_.rawAmpersandOpen = 0;
            codeLetter();
        }
        while (c_.rawSpent < kBlock) {
            if (outputRoom(c_) < kTextTokenOverhead + pendingLength() + kStringByteRoom) {
                *suspended = true;
                return;
            }
            byte();
        }
        const bool loneEndMark = pendingLength() == 1 && c_.rawBuf[c_.rawPendingStart] == 0x1A;
        if (!loneEndMark) flushPending();
        c_.rawPendingStart = c_.rawIndex;
    }

private:
    uint32_t pendingLength() const { return static_cast<uint32_t>(c_.rawIndex - c_.rawPendingStart); }

    void flushPending() {
        writeText(c_, c_.rawBuf + c_.rawPendingStart, pendingLength());
        c_.rawPendingStart = c_.rawIndex;
    }

    void consume() {
        ++c_.rawSpent;
        ++c_.rawIndex;
    }

    void restartAfter() { c_.rawPendingStart = c_.rawIndex; }

    // The letter after an ampersand. A literal ampersand stays pending with the text after it.
    void codeLetter() {
        const uint8_t letter = c_.rawBuf[c_.rawIndex];
        if (letter == '&') {
            c_.rawPendingStart = c_.rawIndex;
            consume();
            return;
        }
        if (letter == 'd') writeField(c_, kFieldDate);
        else if (letter == 'p') writeField(c_, kFieldPageNumber);
        consume();
        restartAfter();
    }

    void byte() {
        uint8_t* at = c_.rawBuf + c_.rawIndex;
        switch (*at) {
            case '&':
                flushPending();
                consume();
                // An ampersand that ends the block takes its letter from the next block; at the
                // end of the string it is dropped.
                if (c_.rawSpent < kBlock) {
                    codeLetter();
                } else {
                    c_.rawAmpersandOpen = 1;
                    restartAfter();
                }
                return;
            case 0x0B:
                flushPending();
                writeLineBreak(c_);
                consume();
                restartAfter();
                return;
            case 0x11: *at = '-'; break;
            case 0x1F: *at = ' '; break;
            default: break;
        }
        consume();
    }

    ReaderContext& c_;
};

bool refill(ReaderContext& context) {
    if (context.rawRemaining <= 0) return true;
    const uint32_t count = context.rawRemaining > kBlock ? kBlock : static_cast<uint32_t>(context.rawRemaining);
    if (!readTextBlock(context, &context.rawPos, context.rawBuf, count)) return false;
    context.rawConsumed += static_cast<int32_t>(count);
    context.rawRemaining -= static_cast<int32_t>(count);
    context.rawSpent = kBlock - static_cast<int32_t>(count);
    context.rawIndex = 0;
    context.rawPendingStart = 0;
    return true;
}

}  // namespace

bool runHeaderStringPump(ReaderContext& context, uint8_t* bufferStart, uint32_t* byteCount, int32_t* percent) {
    if (context.rawSpent == kBlock) {
        if (!refill(context)) return false;
        // The string ended right after an ampersand: there is no letter to complete it.
        if (context.rawSpent == kBlock) context.rawAmpersandOpen = 0;
    }
    bool suspended = false;
    StringWalk(context).walk(&suspended);
    *percent = percentExamined(context.rawConsumed, kBlock - context.rawSpent, context.rawTotal);
    *byteCount = static_cast<uint32_t>(context.out - bufferStart);
    return !context.outOverflow;
}

}  // namespace tarn
