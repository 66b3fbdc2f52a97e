// SPDX-License-Identifier: MIT
#include "convert/packed_tokens.h"

#include <algorithm>
#include <array>

namespace tarn::convert {

using host::FormValues;
using host::formValues;
using host::layoutFiller;
using host::layoutLength;
using host::TabStop;
using host::Token;
using host::TokenForm;
using host::TokenTag;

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

// The shapes follow from the decoder's layouts (host::formValues), not from a statement of their
// own: each form's leading numbers that the layout allows only a few values for are fixed, one
// shape for each choice of them (a field's kind, a tab's leader, an attribute code, a form byte),
// and its numbers from the first that may hold any value on are free. Tab stops keep their
// stops; an object keeps its name.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> table = [] {
        constexpr size_t kMostShapes = kAnyToken - kFirstShape;
        std::vector<Shape> list = {{TokenTag::kTabStops, TokenForm::kOnly, {}, 0, Extra::kTabStops}};
        for (const FormValues& form : formValues()) {
            size_t fixedCount = 0;
            while (fixedCount < form.allowed.size() && !form.allowed[fixedCount].empty()) ++fixedCount;
            const Extra extra = form.tag == TokenTag::kObject ? Extra::kObjectName : Extra::kNone;
            const auto freeNumbers = static_cast<uint8_t>(form.allowed.size() - fixedCount);
            // Every choice of the fixed numbers, the first number's choices outermost.
            std::vector<std::vector<uint32_t>> choices = {{}};
            for (size_t i = 0; i < fixedCount; ++i) {
                std::vector<std::vector<uint32_t>> longer;
                for (const std::vector<uint32_t>& choice : choices)
                    for (uint32_t value : form.allowed[i]) {
                        longer.push_back(choice);
                        longer.back().push_back(value);
                    }
                choices = std::move(longer);
            }
            for (std::vector<uint32_t>& choice : choices)
                if (list.size() < kMostShapes) list.push_back({form.tag, form.form, std::move(choice), freeNumbers, extra});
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

// Packing keeps the decoder's whole record of a token (Token::numbers) and writes it back as it
// was; it reads no value for its meaning, so it goes through the record rather than the
// accessors. A record of one number, that number:
bool holdsOnly(const Token& token, size_t count) {
    return token.numbers.size() == 1 && token.numbers.front() == count;
}

bool fits(const Shape& shape, const Token& token) {
    if (shape.tag != token.tag || shape.form != token.form || !token.text.empty()) return false;
    if (shape.extra != Extra::kTabStops && !token.tabStops.empty()) return false;
    if (shape.extra != Extra::kObjectName && !token.objectName.empty()) return false;
    if (shape.extra == Extra::kTabStops) return holdsOnly(token, token.tabStops.size());
    return token.numbers.size() == shape.fixed.size() + shape.freeNumbers &&
           std::equal(shape.fixed.begin(), shape.fixed.end(), token.numbers.begin());
}

bool isPlainText(const Token& token) {
    return token.tag == TokenTag::kText && token.form == TokenForm::kOnly && token.tabStops.empty() &&
           token.objectName.empty() && holdsOnly(token, token.text.size());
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
        for (uint32_t number : std::span(token.numbers).subspan(shape.fixed.size(), shape.freeNumbers)) putFreeNumber(out, number);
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

}  // namespace tarn::convert
