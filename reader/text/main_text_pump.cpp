// SPDX-License-Identifier: MIT
// The main text pump: each fill reads one block of document text (or goes on with the block a
// previous fill could not finish), walks it character by character and writes the text as
// TokText runs between the tokens that control characters and run starts stand for.
#include <string.h>

#include "reader/document/object_table.h"
#include "reader/document/page_setup.h"
#include "reader/formatting/char_properties.h"
#include "reader/formatting/para_properties.h"
#include "reader/formatting/property_emission.h"
#include "reader/core/document_stream.h"
#include "tarnwks/entry_points.h"
#include "reader/core/tokens.h"
#include "reader/text/next_stops.h"
#include "reader/text/ordinary_characters.h"
#include "reader/text/pump_rooms.h"
#include "reader/text/pumps.h"
#include "reader/text/ranges.h"

namespace tarn {

namespace {

constexpr int32_t kBlock = kTextBlockSize;

class BlockWalk {
public:
    explicit BlockWalk(ReaderContext& context) : c_(context), width_(context.twoByteText ? 2 : 1) {}

    // Walks until the block is used up or the host's buffer has no room for another character.
    // False when a page load fails; the fill then fails at once.
    bool walk(bool* suspended) {
#if TARN_WALK_ORACLE
        if (c_.plainWalk) return walkOneByOne(suspended);
#endif
        if (c_.lineFeedMayOpenBlock) mergeLineFeedOpeningBlock();
        while (c_.bufSpent < kBlock) {
            // Single-byte text outside the ranges takes the lane below; two-byte text and the
            // characters of a range being passed take the general steps after it.
            if (width_ == 1 && outsideRange(c_)) {
                const LaneEnd end = walkSingleByteOutsideRanges();
                stopsKnown_ = false;
                if (end == LaneEnd::PageLoadFailed) return false;
                if (end == LaneEnd::Suspended) {
                    *suspended = true;
                    return true;
                }
                continue;
            }
            const uint32_t needed = kTextTokenOverhead + pendingLength() + kCharacterRoom;
            const uint32_t room = outputRoom(c_);
            if (room < needed) {
                *suspended = true;
                return true;
            }
            if (width_ == 2 && kBlock - c_.bufSpent < 2) {
                dropHalfCharacter();
                continue;
            }
            if (const uint32_t stretch = ordinaryStretch(room - needed)) {
                advance(stretch);
                // A stretch ends at the block's end, at a control, at a start or where the
                // spare room runs out. In the middle cases the next character is taken at once:
                // the stretch used no more than the spare room, so the room test passes for it
                // as it stands, and a new stretch from here would be empty.
                if (c_.bufSpent >= kBlock || (width_ == 2 && kBlock - c_.bufSpent < 2)) continue;
            }
            const Step step = character();
            if (step == Step::Failed) return false;
            if (step == Step::NoRoom) {
                *suspended = true;
                return true;
            }
            // What the character did may have moved any of the stops (a run start, a page
            // load, a range begun or ended).
            stopsKnown_ = false;
        }
        endOfBlock();
        return true;
    }

private:
#if TARN_WALK_ORACLE
    // The plain walk (reader/text/plain_walk.h): every character through all the steps of character(),
    // one at a time, with no stretch and no lane. walk() must give exactly what this gives.
    bool walkOneByOne(bool* suspended) {
        if (c_.lineFeedMayOpenBlock) mergeLineFeedOpeningBlock();
        while (c_.bufSpent < kBlock) {
            if (!roomForACharacter()) {
                *suspended = true;
                return true;
            }
            if (width_ == 2 && kBlock - c_.bufSpent < 2) {
                dropHalfCharacter();
                continue;
            }
            const Step step = character();
            if (step == Step::Failed) return false;
            if (step == Step::NoRoom) {
                *suspended = true;
                return true;
            }
        }
        endOfBlock();
        return true;
    }
#endif

    enum class LaneEnd { BlockUsedUp, Suspended, RangeBegun, PageLoadFailed };
    // How the steps for one character ended: the character taken, a page load failed, or the
    // host's buffer has no room for another run start at it (the next fill goes on there).
    enum class Step { Taken, Failed, NoRoom };
    static LaneEnd laneEndOf(Step step) { return step == Step::Failed ? LaneEnd::PageLoadFailed : LaneEnd::Suspended; }

    // The walk of single-byte text outside the header and footer ranges: nearly all of a
    // document. It takes the same steps as the general walk in walk(), character for character,
    // but keeps the position in the block, the pending text and the next stops in locals.
    // The context's copies are written back only before something that reads them
    // (a run start, a control, the end of the lane): every token byte the pump stores could
    // alias any field of the context, so working on those fields directly made the compiler
    // reload all of them after each token.
    LaneEnd walkSingleByteOutsideRanges() {
        const uint8_t* const text = c_.textBuf;
        const uint32_t blockEnd = static_cast<uint32_t>(c_.bufIndex) + static_cast<uint32_t>(kBlock - c_.bufSpent);
        // The position in the stream and the bytes spent of the block move with the index.
        const uint32_t cpAtIndexZero = c_.cp - static_cast<uint32_t>(c_.bufIndex);
        const int32_t spentAtIndexZero = c_.bufSpent - c_.bufIndex;
        uint32_t index = static_cast<uint32_t>(c_.bufIndex);
        uint32_t pending = static_cast<uint32_t>(c_.pendingStart);
        const auto store = [&] {
            c_.bufIndex = static_cast<int32_t>(index);
            c_.cp = cpAtIndexZero + index;
            c_.bufSpent = spentAtIndexZero + static_cast<int32_t>(index);
            c_.pendingStart = static_cast<int32_t>(pending);
        };
        const auto reload = [&] {
            index = static_cast<uint32_t>(c_.bufIndex);
            pending = static_cast<uint32_t>(c_.pendingStart);
        };
        // The index in the block of a stop, or the block's end when it lies outside the block.
        const auto indexOf = [&](uint32_t position) {
            if (position == NextStops::kNone) return blockEnd;
            const uint32_t at = position - cpAtIndexZero;
            return at < blockEnd ? at : blockEnd;
        };
        NextStops stops = NextStops::at(c_);
        uint32_t stop = indexOf(stops.nearest());
        // The text from placedFrom to placedEnd stands in the output after the fixed part of a
        // text token at placedAt: it is the pending text, ready to be written in place, while
        // all three are still the pending text's start, its end and the cursor. A whole group
        // or word copied may have written past it, into the room the test below keeps for the
        // character (kCharacterRoom), which the next token overwrites or the fill's byte count
        // leaves out.
        static_assert(kCharacterRoom >= kOrdinaryGroup - 1, "a group copied whole stays in the room kept for a character");
        const uint8_t* placedAt = nullptr;
        uint32_t placedFrom = 0, placedEnd = 0;
        const auto placedUpTo = [&](uint32_t end) { return placedAt == c_.out && placedFrom == pending && placedEnd == end; };
        for (;;) {
            if (index >= blockEnd) {
                store();
                return LaneEnd::BlockUsedUp;
            }
            const uint32_t needed = kTextTokenOverhead + (index - pending) + kCharacterRoom;
            const uint32_t room = outputRoom(c_);
            if (room < needed) {
                store();
                return LaneEnd::Suspended;
            }
            // The stretch of ordinary bytes up to the next stop, the block's end or the end of
            // the spare room; the character it stops at is taken at once, for the reasons given
            // in walk().
            uint32_t limit = stop - index;
            if (room - needed < limit) limit = room - needed;
            const uint32_t readable = static_cast<uint32_t>(sizeof c_.textBuf) - index;
            if (limit >= kOrdinaryGroup) {
                // A long stretch is copied into the token it will be as it is scanned: to the
                // place after the token's fixed part at the cursor. What an earlier stretch did
                // not copy there (a character taken the general way that left the text pending,
                // or the text the lane found pending) is copied first: from the end of what was
                // copied while the pending text and the cursor are still those it was copied
                // for, else all of it. Short stretches, between run starts a few bytes apart,
                // are only scanned: the run start's flush copies them, and copying them here as
                // well cost run-dense text more than it saved.
                uint8_t* const textAt = c_.out + kTextTokenOverhead;
                const uint32_t copied = placedAt == c_.out && placedFrom == pending && placedEnd <= index ? placedEnd : pending;
                copyShortOrLong(textAt + (copied - pending), text + copied, index - copied);
                index += ordinarySingleByteLengthCopied(text + index, limit, readable, textAt + (index - pending));
                placedAt = c_.out;
                placedFrom = pending;
                placedEnd = index;
                if (index >= blockEnd) continue;
            } else if (limit != 0) {
                index += ordinarySingleByteLength(text + index, limit, readable);
                if (index >= blockEnd) continue;
            }
            const uint8_t c = text[index];
            if (index != stop) {
                if (c >= 0x20) {
                    // Where the spare room ran out: an ordinary character, added to the pending
                    // text. It lies before the stop.
                    ++index;
                    continue;
                }
                if (c == 0x0D) {
                    // A paragraph end, the control most text has most of: taken here as take()
                    // takes it outside a range (the text before it written, then the end), on
                    // the lane's own position. Where it reaches no stop, nothing is found again.
                    const uint32_t taken = carriageReturnBytes(text + index, blockEnd - index);
                    if (placedUpTo(index)) {
                        if (index != pending) writeTextInPlace(c_, index - pending);
                    } else {
                        writeText(c_, text + pending, index - pending);
                    }
                    writeParaEnd(c_);
                    index += taken;
                    pending = index;
                    if (index <= stop) continue;
                    store();
                } else {
                    store();
                    take(c, true);
                    reload();
                }
            } else {
                store();
                if (c_.cp == stops.range) {
                    // A range may begin here: the general way, which may end the lane.
                    if (const Step step = character(); step != Step::Taken) return laneEndOf(step);
                    if (!outsideRange(c_)) return LaneEnd::RangeBegun;
                } else {
                    if (c_.cp == stops.paraRun)
                        if (const Step step = paragraphRunStart(); step != Step::Taken) return laneEndOf(step);
                    if (c_.cp == stops.charRun)
                        if (const Step step = characterRunStart(); step != Step::Taken) return laneEndOf(step);
                    // Most runs start at an ordinary character, which only joins the text.
                    if (c >= 0x20) advance(1);
                    else take(c, true);
                }
                reload();
            }
            // The character taken, the stops it reached or passed are found again from the next
            // one.
            stops.findAgainPassed(c_);
            stop = indexOf(stops.nearest());
        }
    }

    uint32_t pendingLength() const { return static_cast<uint32_t>(c_.bufIndex - c_.pendingStart); }

    // Bytes from the current character to the nearest stop (UINT32_MAX: none ahead). Only a
    // character taken the slow way can move the stops, so they are found again after each one
    // and otherwise kept as the walk passes stretches, which never pass a stop.
    uint32_t bytesBeforeNextStop() {
        if (!stopsKnown_) {
            stops_ = NextStops::at(c_);
            stopsKnown_ = true;
        }
        const uint32_t next = stops_.nearest();
        return next == NextStops::kNone ? UINT32_MAX : next - c_.cp;
    }

    // The bytes of ordinary characters from the current one on that the general walk may pass
    // in one step, because character() would do nothing for any of them but add it to the
    // pending text: none is where a range or a run starts, the room check passes for each, and
    // none is a control. Only two-byte text comes here (single-byte text outside the ranges
    // takes the lane); inside a range every character is counted, so there the walk goes one
    // by one. The stretch may stop short of a position that could never match (an odd run
    // start); the walk then takes that character the slow way, with the same result.
    //
    // spareRoom is the room left beyond what the walk's room test needs now. That test is made
    // before each character with the pending text grown by the characters before it, so a
    // stretch no longer than the spare room passes it for every character in it.
    uint32_t ordinaryStretch(uint32_t spareRoom) {
        if (!outsideRange(c_) || spareRoom == 0) return 0;
        uint32_t limit = static_cast<uint32_t>(kBlock - c_.bufSpent);
        if (spareRoom < limit) limit = spareRoom;
        const uint32_t toStop = bytesBeforeNextStop();
        if (toStop < limit) limit = toStop;
        if (limit == 0) return 0;
        return ordinaryTwoByteLength(c_.textBuf + c_.bufIndex, limit - limit % 2,
                                     static_cast<uint32_t>(sizeof c_.textBuf) - static_cast<uint32_t>(c_.bufIndex));
    }

    void flushPending() {
        writeText(c_, c_.textBuf + c_.pendingStart, pendingLength());
        c_.pendingStart = c_.bufIndex;
    }

    void advance(uint32_t bytes) {
        c_.cp += bytes;
        c_.bufSpent += static_cast<int32_t>(bytes);
        c_.bufIndex += static_cast<int32_t>(bytes);
    }

    // A carriage return that ended the block before takes the line feed that opens this one,
    // as it would within a block: the pair ends one paragraph, and the line feed is neither text
    // nor the body's when the carriage return ended a range. A run that starts on it starts at
    // the character after it.
    void mergeLineFeedOpeningBlock() {
        c_.lineFeedMayOpenBlock = 0;
        if (c_.bufIndex != 0 || c_.bufSpent >= kBlock || c_.textBuf[0] != 0x0A) return;
        advance(1);
        c_.pendingStart = c_.bufIndex;
        accountRange(c_, 1);
    }

    // Odd-length two-byte text ends in half a character: it is dropped, and the block still
    // ends used up so that the next fill refills.
    void dropHalfCharacter() {
        flushPending();
        advance(1);
        c_.pendingStart = c_.bufIndex;
    }

    // The room the walk makes sure of before each character.
    bool roomForACharacter() const {
        return outputRoom(c_) >= kTextTokenOverhead + pendingLength() + kCharacterRoom;
    }

    // Whether the current run of the kind starts at the current character.
    bool charRunStartsHere() const {
        return hasRun(c_.charRunIdx, c_.charRunCount) && runStartsAt(c_.cp, c_.charRuns[c_.charRunIdx].fc);
    }
    bool paraRunStartsHere() const {
        return hasRun(c_.paraRunIdx, c_.paraRunCount) && runStartsAt(c_.cp, c_.paraRuns[c_.paraRunIdx].fc);
    }

    // Every run of the kind whose start the walk has reached starts at the current character, in
    // order, so that the last of them is the one in force there. Several come together only
    // where starts lie before the text, share a position or sit on a line feed the walk stepped
    // over with its carriage return; each after the first needs the room of a character of its
    // own, and when the buffer has none the next fill starts the rest at the same character.
    Step paragraphRunStart() {
        if (!paraRunStartsHere()) return Step::Taken;
        for (;;) {
            if (outsideRange(c_)) {
                // The line feed of a carriage return that ended the previous block is dropped
                // here, and only it: the text after it is the paragraph's.
                if (pendingLength() != 0 && c_.textBuf[c_.pendingStart] == 0x0A) ++c_.pendingStart;
                flushPending();
                emitParaProperties(c_);
            }
            c_.tabLeader = c_.paraRuns[c_.paraRunIdx].tabLeader;
            if (++c_.paraRunIdx == c_.paraRunCount && c_.paraPageIdx < c_.paraPageCount) {
                const int32_t started = c_.paraRunIdx--;
                const int32_t page = c_.paraPageIdx;
                if (outsideRange(c_)) snapshotParaRun(c_);
                if (!loadParaPage(c_)) return Step::Failed;
                // A page whose count byte is 0 or above 60 is skipped: the runs of the page
                // before stay, all of them begun, and no paragraph run begins for the rest of
                // the text.
                if (c_.paraPageIdx == page) c_.paraRunIdx = started;
            }
            if (!paraRunStartsHere()) return Step::Taken;
            if (!roomForACharacter()) return Step::NoRoom;
        }
    }

    // The first character run needs no room check of its own: the room test before the
    // character, or before the last paragraph run started at it, left room for one.
    Step characterRunStart() {
        if (!charRunStartsHere()) return Step::Taken;
        for (;;) {
            if (outsideRange(c_)) {
                flushPending();
                emitCharProperties(c_);
            }
            if (++c_.charRunIdx == c_.charRunCount && c_.charPageIdx < c_.charPageCount) {
                --c_.charRunIdx;
                if (outsideRange(c_)) snapshotCharRun(c_);
                if (!loadCharPage(c_)) return Step::Failed;
            }
            if (!charRunStartsHere()) return Step::Taken;
            if (!roomForACharacter()) return Step::NoRoom;
        }
    }

    // A control character that becomes a token: the text before it is written first, and the
    // character itself is not text.
    void tokenCharacter() {
        flushPending();
        c_.pendingStart = c_.bufIndex + static_cast<int32_t>(width_);
    }

    // The bytes a single-byte carriage return at `at` takes, `left` bytes of the block from it
    // on: two with the line feed after it in the block. One that ends the block leaves the
    // next block to see whether a line feed opens it.
    uint32_t carriageReturnBytes(const uint8_t* at, uint32_t left) {
        if (left == 1) c_.lineFeedMayOpenBlock = 1;
        return left >= 2 && at[1] == 0x0A ? 2 : 1;
    }

    // Returns the bytes the character takes (two for a carriage return with its line feed).
    uint32_t dispatch(uint8_t c, bool qualifies) {
        // A single byte from 0x20 up stands for itself (inside a range, or where a range
        // starts); every case below is a control.
        if (width_ == 1 && c >= 0x20) return 1;
        uint8_t* at = c_.textBuf + c_.bufIndex;
        const bool active = qualifies && outsideRange(c_);
        if (c == 0x0D && qualifies) {
            const uint32_t taken = width_ == 1 ? carriageReturnBytes(at, static_cast<uint32_t>(kBlock - c_.bufSpent)) : width_;
            if (outsideRange(c_)) {
                flushPending();
                writeParaEnd(c_);
            } else if (!c_.isFE06) {
                endRangesAtCarriageReturn(c_, taken);
            }
            c_.pendingStart = c_.bufIndex + static_cast<int32_t>(taken);
            return taken;
        }
        if (width_ == 2 && c == 0xFC && at[1] == 0xFF) {
            tokenCharacter();
            return width_;
        }
        // An object mark of a range being passed writes nothing here but is counted: the
        // range's sub-stream names the object of its place, and so do the marks after it.
        if (c == 0x07 && qualifies && !outsideRange(c_)) passObjectMark(c_);
        if (!active) return width_;
        switch (c) {
            case 0x09: tokenCharacter(); writeTab(c_, c_.tabLeader); break;
            case 0x0B: tokenCharacter(); writeLineBreak(c_); break;
            case 0x0C:
                tokenCharacter();
                writePageBreak(c_);
                if (c_.headerFirstPageOff || c_.footerFirstPageOff) {
                    c_.headerFirstPageOff = c_.footerFirstPageOff = 0;
                    writePageLayout(c_);
                }
                break;
            case 0x02: tokenCharacter(); writeField(c_, kFieldPageNumber); break;
            case 0x03: tokenCharacter(); writeField(c_, kFieldDate); break;
            // An object mark for which no object exists writes nothing and fails nothing.
            case 0x07: tokenCharacter(); if (writeObjectMark(c_)) ++c_.nextObject; break;
            case 0x11: *at = '-'; break;
            case 0x0F: if (c_.isFE06) *at = ' '; break;
            case 0x01: case 0x04: case 0x05: case 0x06: case 0x12: case 0x1F: *at = ' '; break;
            default: break;
        }
        return width_;
    }

    Step character() {
        const uint8_t c = c_.textBuf[c_.bufIndex];
        const bool qualifies = width_ == 1 || c_.textBuf[c_.bufIndex + 1] == 0;
        if (!c_.inSubStream && rangeStartsHere(c_)) {
            // The body text before a range that does not begin a paragraph is the body's.
            if (outsideRange(c_)) flushPending();
            beginRangeAtPosition(c_);
        }
        if (const Step step = paragraphRunStart(); step != Step::Taken) return step;
        if (const Step step = characterRunStart(); step != Step::Taken) return step;
        take(c, qualifies);
        return Step::Taken;
    }

    // The character itself, once whatever starts at it has been handled.
    void take(uint8_t c, bool qualifies) {
        const uint32_t taken = dispatch(c, qualifies);
        advance(taken);
        accountRange(c_, taken);
    }

    // Nothing of a range passed by the main pass is written, and a lone end-of-file mark is not
    // text.
    void endOfBlock() {
        const bool loneEndMark = pendingLength() == 1 && c_.textBuf[c_.pendingStart] == 0x1A;
        if (outsideRange(c_) && !loneEndMark) flushPending();
        c_.pendingStart = c_.bufIndex;
    }

    ReaderContext& c_;
    const uint32_t width_;
    bool stopsKnown_ = false;
    NextStops stops_;
};

void prologue(ReaderContext& context) {
    if (context.twoByteText) writeTextEncoding(context);
    writePageLayout(context);
    memset(context.textBuf, 0, sizeof context.textBuf);
    context.bufSpent = kBlock;
    context.bufIndex = 0;
    context.pendingStart = 0;
    context.textConsumed = 0;
    context.tabLeader = 0;
    context.cp = context.readPos = context.twoByteText ? kTwoByteTextStart : kSingleByteTextStart;
    snapshotCharRun(context);
    snapshotParaRun(context);
    context.firstFill = 0;
    context.forceParaCompare = 0;
    context.forceCharCompare = 0;
}

bool refill(ReaderContext& context) {
    if (context.textRemaining <= 0) return true;
    const uint32_t count = context.textRemaining > kBlock ? kBlock : static_cast<uint32_t>(context.textRemaining);
    if (!readTextBlock(context, &context.readPos, context.textBuf, count)) return false;
    context.textConsumed += static_cast<int32_t>(count);
    context.textRemaining -= static_cast<int32_t>(count);
    context.bufSpent = kBlock - static_cast<int32_t>(count);
    context.bufIndex = 0;
    context.pendingStart = 0;
    return true;
}

// The first character of a header or footer sub-stream carries the formatting in force there:
// for each kind whose run does not start right at it, the run the range began in, written as
// changes from the empty state the host starts the sub-stream with.
void announceFormattingInForce(ReaderContext& c) {
    const bool hasText = c.bufSpent < kBlock;
    const bool paraStarts = hasRun(c.paraRunIdx, c.paraRunCount) && runStartsAt(c.cp, c.paraRuns[c.paraRunIdx].fc);
    const bool charStarts = hasRun(c.charRunIdx, c.charRunCount) && runStartsAt(c.cp, c.charRuns[c.charRunIdx].fc);
    if (hasText && c.announceParaInForce && !paraStarts) announceParaRun(c, c.paraInForce);
    if (hasText && c.announceCharInForce && !charStarts) announceCharRun(c, c.charInForce);
    c.announceParaInForce = 0;
    c.announceCharInForce = 0;
}

void sectionToken(ReaderContext& context) {
    if (context.inSubStream) {
        if (context.sectionOpen) {
            writeSectionClose(context);
            context.sectionOpen = 0;
        }
    } else if (context.sectionOn && !context.sectionOpen) {
        writeSectionOpen(context, context.sectionCount, context.sectionFlag == 1 ? TARN_SECTION_FLAG_SET : TARN_SECTION_FLAG_CLEAR, context.sectionValue);
        context.sectionOpen = 1;
    }
}

}  // namespace

bool runMainTextPump(ReaderContext& context, uint8_t* bufferStart, uint32_t* byteCount, int32_t* percent) {
    // The prologue belongs to the main stream: a sub-stream opened before the first fill of the
    // main text writes none, and leaves it to the main stream's first fill after the close.
    if (context.firstFill && !context.inSubStream) prologue(context);
    if (context.bufSpent == kBlock && !refill(context)) return false;
    sectionToken(context);
    if (context.announceParaInForce || context.announceCharInForce) announceFormattingInForce(context);

    bool suspended = false;
    if (!BlockWalk(context).walk(&suspended)) return false;

    const int32_t share = percentExamined(context.textConsumed, kBlock - context.bufSpent, context.textTotal);
    *percent = share;
    if (share == 100 && !context.inSubStream && context.sectionOpen) {
        writeSectionClose(context);
        context.sectionOpen = 0;
    }
    *byteCount = static_cast<uint32_t>(context.out - bufferStart);
    return !context.outOverflow;
}

}  // namespace tarn
