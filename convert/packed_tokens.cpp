/*
 * Packs tokens into bytes and reads them back, all fields but the offset, spending few bytes on
 * the common ones. The first byte tells how the rest is read: as text, as a shape from a fixed
 * table, or as a token with its fields written out. packToken tries text, then the shapes of the
 * token's tag, then the full form, and unpackToken branches on that byte. Length and reservation
 * are stored in the full form alone; otherwise they are worked out again from the token. Both
 * directions must keep the same table and the same order of fields.
 */
#include "convert/packed_tokens.h"

#include <algorithm>
#include <array>

namespace tarn::host {

namespace {

// The first byte of a packed token. Text of up to 63 bytes says its count in this byte.
constexpr uint8_t kLongestShortText = 0x3F;
constexpr uint8_t kLongText = 0x40;   // then the byte count
// The shape's index is added to this: the 33 shapes take 0x41 to 0x61. The table can grow to 190
// shapes before an index would run into kAnyToken.
constexpr uint8_t kFirstShape = 0x41;  // then the shape's free numbers and its extra
constexpr uint8_t kAnyToken = 0xFF;    // a token no shape fits: every field of it

// What a shape keeps besides its free numbers.
enum class Extra : uint8_t { kNone, kTabStops, kObjectName };

// A token pattern whose tag, form and leading numbers are implied by its index. A colour set with
// numbers {0, 5} fits the shape with fixed {0} and one free number, so only the 5 is written after
// the first byte.
struct Shape {
    TokenTag tag;
    TokenForm form;
    std::vector<uint32_t> fixed;  // the leading numbers, as the shape fixes them
    uint8_t freeNumbers = 0;      // the numbers after them, kept one by one
    Extra extra = Extra::kNone;   // kTabStops: the numbers are the stop count alone
};

// A shape's place in this list is its code in the packed bytes, so bytes packed under one order
// cannot be read under another. The list is built on the first call and shared from then on.
const std::vector<Shape>& shapes() {
    using T = TokenTag;
    using F = TokenForm;
    static const std::vector<Shape> table = [] {
        std::vector<Shape> list = {
            {T::kParaEnd, F::kOnly, {}},
            {T::kLineBreak, F::kOnly, {}},
            {T::kPageBreak, F::kOnly, {}},
            {T::kSpecial, F::kField, {kFieldKindPageNumber, 0}},
            {T::kSpecial, F::kField, {kFieldKindDate, 0}},
            {T::kSpecial, F::kReference, {0, 2, 2}},
            {T::kSpecial, F::kReference, {1, 2, 2}},
            {T::kColor, F::kColorReset, {2}},
            {T::kColor, F::kColorSet, {0}, 1},
            {T::kTextEncoding, F::kOnly, {kTwoByteTextEncoding}},
            {T::kParaFlag, F::kOnly, {0}},
            {T::kParaFlag, F::kOnly, {2}},
            {T::kSectionFormat, F::kSectionClose, {0}},
            {T::kSectionFormat, F::kSectionOpen, {}, 3},
            {T::kFont, F::kOnly, {}, 2},
            {T::kParaIndents, F::kOnly, {}, 4},
            {T::kParaSpacing, F::kOnly, {}, 2},
            {T::kPageLayout, F::kOnly, {}, 9},
            {T::kTabStops, F::kOnly, {}, 0, Extra::kTabStops},
            {T::kObject, F::kOnly, {}, 23, Extra::kObjectName},
        };
        // A tab with one of these leaders has nothing free and packs into a single byte; another
        // leader takes the full form.
        for (uint32_t leader : {0u, uint32_t{'.'}, uint32_t{'-'}, uint32_t{'_'}, uint32_t{'='}})
            list.push_back({T::kTab, F::kOnly, {leader}});
        // Each attribute bit has two shapes, one with the on flag and one without, so either
        // change is one byte.
        for (uint32_t bit : {1u, 2u, 4u, 8u}) {
            list.push_back({T::kCharAttr, F::kOnly, {kCharAttrOn | bit}});
            list.push_back({T::kCharAttr, F::kOnly, {bit}});
        }
        return list;
    }();
    return table;
}

// The shapes of each tag, so that packing a token looks at a few.
const std::array<std::vector<uint8_t>, 256>& shapesByTag() {
    static const std::array<std::vector<uint8_t>, 256> byTag = [] {
        std::array<std::vector<uint8_t>, 256> lists;
        for (size_t i = 0; i < shapes().size(); ++i)
            lists[static_cast<uint8_t>(shapes()[i].tag)].push_back(static_cast<uint8_t>(i));
        return lists;
    }();
    return byTag;
}

// True when length and reservation can be worked out from the other fields. Where this fails they
// have to be stored, which only the full form does.
bool followsTheLayout(const Token& token) {
    return token.length == layoutLength(token) && token.reservation == layoutFiller(token);
}

// Whatever a shape does not store must be checked here, or it would be lost in unpacking. The
// count of numbers is compared before std::equal, which would otherwise read past the end of a
// shorter list.
bool fits(const Shape& shape, const Token& token) {
    if (shape.tag != token.tag || shape.form != token.form || !token.text.empty()) return false;
    if (shape.extra != Extra::kTabStops && !token.tabStops.empty()) return false;
    if (shape.extra != Extra::kObjectName && !token.objectName.empty()) return false;
    if (shape.extra == Extra::kTabStops) return token.numbers.size() == 1 && token.numbers[0] == token.tabStops.size();
    return token.numbers.size() == shape.fixed.size() + shape.freeNumbers &&
           std::equal(shape.fixed.begin(), shape.fixed.end(), token.numbers.begin());
}

// The single number must equal the byte count, since unpacking sets it from the text.
bool isPlainText(const Token& token) {
    return token.tag == TokenTag::kText && token.form == TokenForm::kOnly && token.tabStops.empty() &&
           token.objectName.empty() && token.numbers.size() == 1 && token.numbers[0] == token.text.size();
}

// Seven bits to a byte, the lowest first, with the high bit set on each byte but the last: 300
// becomes 0xAC 0x02, and values below 128 take one byte.
void putNumber(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// Measurements are sign-extended words: small either way round, so kept as zigzag numbers.
void putFreeNumber(std::vector<uint8_t>& out, uint32_t value) {
    // The sign moves to the lowest bit: 720 becomes 1440 and -720 becomes 1439, two bytes each.
    // Written as a plain unsigned word, -720 would take five.
    putNumber(out, (value << 1) ^ (0u - (value >> 31)));
}

template <typename Bytes>
void putBytes(std::vector<uint8_t>& out, const Bytes& bytes) {
    putNumber(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void putTabStops(std::vector<uint8_t>& out, const std::vector<TabStop>& stops) {
    putNumber(out, stops.size());
    for (const TabStop& stop : stops) {
        out.push_back(stop.type);
        putNumber(out, stop.position);
    }
}

// Reads what the put functions write, moving at_ along. Past the end a byte reads as 0 and a run
// comes out shorter, so cut-off input gives a shorter or zero-filled token. The starting position
// must not lie beyond the end, because run subtracts it from the size.
class Unpacker {
public:
    Unpacker(std::span<const uint8_t> bytes, size_t at) : bytes_(bytes), at_(at) {}
    size_t at() const { return at_; }
    bool more() const { return at_ < bytes_.size(); }

    uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    uint64_t number() {
        uint64_t value = 0;
        // Ten bytes at most, which is what 64 bits need; the bound also keeps the shift below 64.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t next = byte();
            value |= uint64_t{next & 0x7Fu} << shift;
            if ((next & 0x80) == 0) break;
        }
        return value;
    }
    uint32_t freeNumber() {
        const uint32_t zigzag = static_cast<uint32_t>(number());
        // Undoes putFreeNumber: 1439 halves to 719, and its low bit flips every bit, giving -720.
        return (zigzag >> 1) ^ (0u - (zigzag & 1));
    }
    std::span<const uint8_t> run(size_t count) {
        const size_t taken = std::min(count, bytes_.size() - at_);
        const std::span<const uint8_t> bytes = bytes_.subspan(at_, taken);
        at_ += taken;
        return bytes;
    }
    void tabStops(std::vector<TabStop>& stops) {
        // The check for more bytes keeps a count larger than the input from adding stops made of
        // zeros.
        for (uint64_t n = number(); n > 0 && more(); --n) {
            const uint8_t type = byte();
            stops.push_back({type, static_cast<uint32_t>(number())});
        }
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_;
};

// Empties a token that may hold an earlier one's fields. Length and reservation are left as they
// were, so the caller has to set both.
void resetToken(Token& token, TokenTag tag, TokenForm form) {
    token.tag = tag;
    token.form = form;
    token.offset = 0;
    token.numbers.clear();
    token.text.clear();
    token.tabStops.clear();
    token.objectName.clear();
}

// unpackAnyToken reads these fields in exactly this order. The numbers are written as plain
// unsigned values here, not as zigzag ones.
void packAnyToken(const Token& token, std::vector<uint8_t>& out) {
    out.push_back(kAnyToken);
    out.push_back(static_cast<uint8_t>(token.tag));
    out.push_back(static_cast<uint8_t>(token.form));
    putNumber(out, token.length);
    putNumber(out, token.reservation);
    putNumber(out, token.numbers.size());
    for (uint32_t number : token.numbers) putNumber(out, number);
    putBytes(out, token.text);
    putTabStops(out, token.tabStops);
    putBytes(out, token.objectName);
}

void unpackAnyToken(Unpacker& in, Token& token) {
    const auto tag = static_cast<TokenTag>(in.byte());
    const auto form = static_cast<TokenForm>(in.byte());
    resetToken(token, tag, form);
    token.length = static_cast<uint32_t>(in.number());
    token.reservation = static_cast<uint32_t>(in.number());
    for (uint64_t n = in.number(); n > 0 && in.more(); --n) token.numbers.push_back(static_cast<uint32_t>(in.number()));
    const std::span<const uint8_t> text = in.run(in.number());
    token.text.assign(text.begin(), text.end());
    in.tabStops(token.tabStops);
    const std::span<const uint8_t> name = in.run(in.number());
    token.objectName.assign(name.begin(), name.end());
}

}  // namespace

// The layout test comes first because the text and shape forms both drop length and reservation. A
// text "hi" that passes it becomes three bytes: 0x02, 'h', 'i'.
void packToken(const Token& token, std::vector<uint8_t>& out) {
    if (!followsTheLayout(token)) return packAnyToken(token, out);
    if (isPlainText(token)) {
        if (token.text.size() <= kLongestShortText) {
            out.push_back(static_cast<uint8_t>(token.text.size()));
        } else {
            out.push_back(kLongText);
            putNumber(out, token.text.size());
        }
        out.insert(out.end(), token.text.begin(), token.text.end());
        return;
    }
    for (uint8_t index : shapesByTag()[static_cast<uint8_t>(token.tag)]) {
        const Shape& shape = shapes()[index];
        if (!fits(shape, token)) continue;
        out.push_back(static_cast<uint8_t>(kFirstShape + index));
        if (shape.extra == Extra::kObjectName) putBytes(out, token.objectName);
        if (shape.extra == Extra::kTabStops) putTabStops(out, token.tabStops);
        // Free numbers follow the name or the tab stops, and unpackToken takes them in that order.
        for (size_t i = 0; i < shape.freeNumbers; ++i) putFreeNumber(out, token.numbers[shape.fixed.size() + i]);
        return;
    }
    packAnyToken(token, out);
}

// Overwrites token and moves *at to the start of the next one, so repeated calls walk the bytes.
// At the end of the bytes the first byte reads as 0: an empty text comes out and *at stays put.
void unpackToken(std::span<const uint8_t> bytes, size_t* at, Token& token) {
    Unpacker in(bytes, *at);
    const uint8_t first = in.byte();
    if (first <= kLongText) {
        resetToken(token, TokenTag::kText, TokenForm::kOnly);
        const std::span<const uint8_t> text = in.run(first == kLongText ? in.number() : first);
        token.text.assign(text.begin(), text.end());
        token.numbers.push_back(static_cast<uint32_t>(token.text.size()));
    } else if (first == kAnyToken || first - kFirstShape >= static_cast<int>(shapes().size())) {
        unpackAnyToken(in, token);
        *at = in.at();
        // The full form carries its own length and reservation, so it must not reach the lines
        // below that work them out.
        return;
    } else {
        const Shape& shape = shapes()[first - kFirstShape];
        resetToken(token, shape.tag, shape.form);
        if (shape.extra == Extra::kObjectName) {
            const std::span<const uint8_t> name = in.run(in.number());
            token.objectName.assign(name.begin(), name.end());
        }
        if (shape.extra == Extra::kTabStops) {
            in.tabStops(token.tabStops);
            // The stop count was not stored as a number; it is the size of the list just read.
            token.numbers.push_back(static_cast<uint32_t>(token.tabStops.size()));
        }
        token.numbers.insert(token.numbers.end(), shape.fixed.begin(), shape.fixed.end());
        for (uint8_t i = 0; i < shape.freeNumbers; ++i) token.numbers.push_back(in.freeNumber());
    }
    // Both are worked out from the token, so they come after its other fields are filled in;
    // packToken used these forms only where the results matched.
    token.length = layoutLength(token);
    token.reservation = layoutFiller(token);
    *at = in.at();
}

}  // namespace tarn::host
