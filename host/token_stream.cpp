// SPDX-License-Identifier: MIT
#include "host/token_stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/little_endian.h"
#include "host/text_decoding.h"

namespace tarn::host {

namespace {

// The layouts' sizes and offsets are the contract's (tarnwks/token_stream.h); the rules below
// add what a decoder needs besides: each field's width and name and the values it may hold.
constexpr uint32_t kCountedPayloadStart = TARN_TEXT_BYTES_OFFSET;  // TokText and TokTabStops: header, then a count
constexpr uint32_t kTabStopEntryBytes = TARN_TAB_STOP_ENTRY_SIZE;  // type byte and position word
constexpr uint32_t kPageNumberFillerBytes = TARN_PAGE_NUMBER_FILLER;
constexpr uint32_t kDateFillerBytes = TARN_DATE_FILLER;
static_assert(TARN_TEXT_FIXED_SIZE == kCountedPayloadStart && TARN_TAB_STOPS_FIXED_SIZE == kCountedPayloadStart &&
                  TARN_TEXT_COUNT_OFFSET == kHeaderBytes && TARN_TAB_STOPS_COUNT_OFFSET == kHeaderBytes,
              "a counted token: its header, the count word, then the items");

// One fixed-width number of a payload: where it stands (from the tag byte; for TokObject, from
// the NUL after the name) and the values the layout allows for it.
struct FieldRule {
    uint32_t offset;
    // In bytes, 1 or 4: readFields reads anything other than 1 as a 32-bit word.
    uint8_t width;
    const char* what;
    std::vector<uint32_t> allowed;  // empty: any value
};

FieldRule u8Field(uint32_t offset, const char* what, std::vector<uint32_t> allowed = {}) {
    return {offset, 1, what, std::move(allowed)};
}
FieldRule u32Field(uint32_t offset, const char* what, std::vector<uint32_t> allowed = {}) {
    return {offset, 4, what, std::move(allowed)};
}

struct FormRule {
    TokenForm form;
    // The contract's length word for the form (for TokObject, of the token without its name
    // and NUL).
    uint32_t size;
    std::vector<FieldRule> fields;

    uint32_t length() const { return size; }
};

// TokObject's fields after its name's NUL: the record's two values, sixteen constant words, the
// end mark and four zero bytes.
std::vector<FieldRule> objectFields() {
    static const uint32_t kConstants[TARN_OBJECT_CONSTANT_COUNT] = {2, 0, 100, 100, 0, 0, 0, 0,
                                                                  0, 0, 0, 0, 180, 0, 180, 0};
    static const char* const kNames[] = {"value 4",  "value 5",  "value 6",  "value 7",  "value 8",  "value 9",
                                         "value 10", "value 11", "value 12", "value 13", "value 14", "value 15",
                                         "value 16", "value 17", "value 18", "value 19", "value 20", "value 21",
                                         "value 22", "value 23", "value 24"};
    std::vector<FieldRule> fields = {u32Field(TARN_OBJECT_FIRST_VALUE_OFFSET, "record value at 10"),
                                     u32Field(TARN_OBJECT_SECOND_VALUE_OFFSET, "record value at 12")};
    size_t name = 0;
    for (uint32_t i = 0; i < TARN_OBJECT_CONSTANT_COUNT; ++i)
        fields.push_back(u32Field(TARN_OBJECT_CONSTANTS_OFFSET + 4 * i, kNames[name++], {kConstants[i]}));
    fields.push_back(u8Field(TARN_OBJECT_END_MARK_OFFSET, kNames[name++], {TARN_OBJECT_END_MARK}));
    for (uint32_t i = 0; i < TARN_OBJECT_END_ZEROS; ++i)
        fields.push_back(u8Field(TARN_OBJECT_END_MARK_OFFSET + 1 + i, kNames[name++], {0}));
    return fields;
}

// How a tag's length is found: fixed by its form, or grown by its contents.
enum class Framing { kFixed, kText, kTabStops, kObject };

// How the bytes at a token's start decode: a whole token, one the bytes' end cuts, or one that
// breaks a rule.
enum class TokenDecoding { kWhole, kCut, kBroken };

// One row of the table. For kText and kTabStops forms stays empty, because their length depends on
// a count and decodeCounted knows their layout itself.
struct TagRule {
    TokenTag tag;
    const char* name;
    Framing framing;
    // kFixed: one form, or two told apart by length. kObject: one form, the fields after the name.
    std::vector<FormRule> forms;
};

const std::vector<uint32_t> kHeaderFooterKinds = {kHeaderFooterNone, kHeaderFooterString, kHeaderFooterRange};
const std::vector<uint32_t> kLeaders = {TARN_LEADER_NONE, TARN_LEADER_DOTS, TARN_LEADER_HYPHENS, TARN_LEADER_UNDERLINE,
                                        TARN_LEADER_EQUALS};
const std::vector<uint32_t> kAttributeCodes = {
    kCharAttrOn | TARN_CHAR_ATTR_BOLD,      TARN_CHAR_ATTR_BOLD,      kCharAttrOn | TARN_CHAR_ATTR_ITALIC,
    TARN_CHAR_ATTR_ITALIC,                  kCharAttrOn | TARN_CHAR_ATTR_STRIKE_THROUGH, TARN_CHAR_ATTR_STRIKE_THROUGH,
    kCharAttrOn | TARN_CHAR_ATTR_UNDERLINE, TARN_CHAR_ATTR_UNDERLINE};

const std::vector<TagRule>& tagRules() {
    // One tag to a paragraph reads better than one argument to a line.
    // clang-format off
    static const std::vector<TagRule> rules = {
        {TokenTag::kText, "TokText", Framing::kText, {}},
        {TokenTag::kParaIndents, "TokParaIndents", Framing::kFixed,
         {{TokenForm::kOnly, TARN_PARA_INDENTS_SIZE,
           {u32Field(TARN_PARA_INDENTS_LEFT_OFFSET, "first measurement"),
            u32Field(TARN_PARA_INDENTS_RIGHT_OFFSET, "second measurement"),
            u32Field(TARN_PARA_INDENTS_FIRST_OFFSET, "third measurement"),
            u8Field(TARN_PARA_INDENTS_ALIGNMENT_OFFSET, "alignment code")}}}},
        {TokenTag::kTabStops, "TokTabStops", Framing::kTabStops, {}},
        {TokenTag::kTab, "TokTab", Framing::kFixed,
         {{TokenForm::kOnly, TARN_TAB_SIZE, {u8Field(TARN_TAB_LEADER_OFFSET, "leader", kLeaders)}}}},
        {TokenTag::kCharAttr, "TokCharAttr", Framing::kFixed,
         {{TokenForm::kOnly, TARN_CHAR_ATTR_SIZE,
           {u32Field(TARN_CHAR_ATTR_CODE_OFFSET, "attribute code", kAttributeCodes)}}}},
        {TokenTag::kParaSpacing, "TokParaSpacing", Framing::kFixed,
         {{TokenForm::kOnly, TARN_PARA_SPACING_SIZE,
           {u32Field(TARN_PARA_SPACING_BEFORE_OFFSET, "first spacing"),
            u32Field(TARN_PARA_SPACING_AFTER_OFFSET, "second spacing")}}}},
        {TokenTag::kSectionFormat, "TokSectionFormat", Framing::kFixed,
         {{TokenForm::kSectionOpen, TARN_SECTION_OPEN_SIZE,
           {u32Field(TARN_SECTION_OPEN_COUNT_OFFSET, "count"), u8Field(TARN_SECTION_OPEN_FLAG_OFFSET, "flag", {TARN_SECTION_FLAG_CLEAR, TARN_SECTION_FLAG_SET}),
            u32Field(TARN_SECTION_OPEN_VALUE_OFFSET, "value")}},
          {TokenForm::kSectionClose, TARN_SECTION_CLOSE_SIZE,
           {u32Field(TARN_SECTION_CLOSE_COUNT_OFFSET, "close word", {0})}}}},
        {TokenTag::kSpecial, "TokSpecial", Framing::kFixed,
         {{TokenForm::kReference, TARN_REFERENCE_SIZE,
           {u8Field(TARN_REFERENCE_WHICH_OFFSET, "header or footer", {0, 1}),
            u8Field(TARN_REFERENCE_FORM_OFFSET, "reference byte", {TARN_REFERENCE_FORM}),
            u32Field(TARN_REFERENCE_WORD_OFFSET, "reference word", {TARN_REFERENCE_WORD})}},
          {TokenForm::kField, TARN_FIELD_SIZE,
           {u8Field(TARN_FIELD_KIND_OFFSET, "field kind", {kFieldKindPageNumber, kFieldKindDate}),
            u8Field(TARN_FIELD_FORM_OFFSET, "field byte", {0})}}}},
        {TokenTag::kPageBreak, "TokPageBreak", Framing::kFixed, {{TokenForm::kOnly, TARN_PAGE_BREAK_SIZE, {}}}},
        {TokenTag::kParaEnd, "TokParaEnd", Framing::kFixed, {{TokenForm::kOnly, TARN_PARA_END_SIZE, {}}}},
        {TokenTag::kLineBreak, "TokLineBreak", Framing::kFixed, {{TokenForm::kOnly, TARN_LINE_BREAK_SIZE, {}}}},
        {TokenTag::kFont, "TokFont", Framing::kFixed,
         {{TokenForm::kOnly, TARN_FONT_SIZE,
           {u32Field(TARN_FONT_ID_OFFSET, "font id minus 1"), u32Field(TARN_FONT_POINTS_OFFSET, "size")}}}},
        {TokenTag::kPageLayout, "TokPageLayout", Framing::kFixed,
         {{TokenForm::kOnly, TARN_PAGE_LAYOUT_SIZE,
           {u8Field(TARN_PAGE_LAYOUT_FORM_OFFSET, "leading byte", {TARN_PAGE_LAYOUT_FORM}),
            u32Field(TARN_PAGE_LAYOUT_WIDTH_OFFSET, "page width"),
            u32Field(TARN_PAGE_LAYOUT_HEIGHT_OFFSET, "page height"),
            u32Field(TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET, "left margin"),
            u32Field(TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET, "top margin"),
            u32Field(TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET, "right margin"),
            u32Field(TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET, "bottom margin"),
            u32Field(TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET, "header kind", kHeaderFooterKinds),
            u32Field(TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET, "footer kind", kHeaderFooterKinds)}}}},
        {TokenTag::kParaFlag, "TokParaFlag", Framing::kFixed,
         {{TokenForm::kOnly, TARN_PARA_FLAG_SIZE, {u8Field(TARN_PARA_FLAG_OFFSET, "flag", {TARN_PARA_FLAG_CLEAR, TARN_PARA_FLAG_SET})}}}},
        {TokenTag::kColor, "TokColor", Framing::kFixed,
         {{TokenForm::kColorSet, TARN_COLOR_SET_SIZE,
           {u8Field(TARN_COLOR_FORM_OFFSET, "form byte", {TARN_COLOR_SET_FORM}),
            u32Field(TARN_COLOR_VALUE_OFFSET, "colour")}},
          {TokenForm::kColorReset, TARN_COLOR_RESET_SIZE,
           {u8Field(TARN_COLOR_FORM_OFFSET, "form byte", {TARN_COLOR_RESET_FORM})}}}},
        {TokenTag::kObject, "TokObject", Framing::kObject,
         {{TokenForm::kOnly, TARN_OBJECT_FIXED_SIZE - 1, objectFields()}}},
        {TokenTag::kTextEncoding, "TokTextEncoding", Framing::kFixed,
         {{TokenForm::kOnly, TARN_TEXT_ENCODING_SIZE,
           {u32Field(TARN_TEXT_ENCODING_VALUE_OFFSET, "encoding", {kTwoByteTextEncoding})}}}},
    };
    // clang-format on
    return rules;
}

const TagRule* findTagRule(uint8_t tag) {
    // Looked up for every token: by the tag byte, from a table made once.
    static const std::array<const TagRule*, 256> byTag = [] {
        std::array<const TagRule*, 256> table{};
        for (const TagRule& rule : tagRules()) table[static_cast<uint8_t>(rule.tag)] = &rule;
        return table;
    }();
    return byTag[tag];
}

// Small values print in decimal and larger ones in hex: 255 gives "255", 256 gives "0x100". The
// longest result, ten characters for a full 32-bit value, fits the buffer.
std::string formatNumber(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, value > 0xFF ? "0x%X" : "%u", value);
    return text;
}

// A single value stands alone ("2"), several become "one of 0, 1", so the text fits after
// "expected " in readFields.
std::string listValues(const std::vector<uint32_t>& values) {
    std::string list;
    for (uint32_t value : values) list += (list.empty() ? "" : ", ") + formatNumber(value);
    return values.size() == 1 ? list : "one of " + list;
}

// Reads the fields, each at its offset from base, into token.numbers; an empty result means they
// were all allowed.
std::string readFields(ByteView view, size_t base, const std::vector<FieldRule>& fields, const char* name, Token& token) {
    for (const FieldRule& field : fields) {
        const size_t at = base + field.offset;
        uint32_t value = 0;
        if (field.width == 1) {
            uint8_t byte = 0;
            view.u8(at, &byte);
            value = byte;
        } else {
            view.u32(at, &value);
        }
        if (!field.allowed.empty() &&
            std::find(field.allowed.begin(), field.allowed.end(), value) == field.allowed.end())
            return std::string(name) + " " + field.what + " is " + formatNumber(value) + ", expected " +
                   listValues(field.allowed);
        token.numbers.push_back(value);
    }
    return {};
}

std::string lengthText(uint32_t length) { return "length " + std::to_string(length); }

std::string decodeFixed(const TagRule& rule, ByteView view, Token& token) {
    for (const FormRule& form : rule.forms) {
        if (form.length() != token.length) continue;
        token.form = form.form;
        return readFields(view, 0, form.fields, rule.name, token);
    }
    std::string expected;
    for (const FormRule& form : rule.forms)
        expected += (expected.empty() ? "" : " or ") + std::to_string(form.length());
    return std::string(rule.name) + " " + lengthText(token.length) + ", expected " + expected;
}

// TokText and TokTabStops: a count word after the header, then that many items.
std::string decodeCounted(const TagRule& rule, ByteView view, Token& token) {
    // This must come before the subtraction below, which is unsigned and would wrap to a huge item
    // size for a length of 5 to 8.
    if (token.length < kCountedPayloadStart)
        return std::string(rule.name) + " " + lengthText(token.length) + ", less than the 9 bytes of its count";
    const uint32_t count = view.u32Or0(kHeaderBytes);
    token.numbers.push_back(count);
    const uint32_t itemBytes = token.length - kCountedPayloadStart;
    if (rule.framing == Framing::kText) {
        // The count and the length word state the same size twice and must agree: a length of 12
        // leaves 12 - 9 = 3 text bytes, so the count has to be 3.
        if (count != itemBytes)
            return "TokText counts " + std::to_string(count) + " text bytes, its " + lengthText(token.length) +
                   " holds " + std::to_string(itemBytes);
        token.text.assign(view.data + kCountedPayloadStart, view.data + token.length);
        return {};
    }
    // The remainder is tested as well because the division rounds down: with length 20 there are
    // 11 item bytes and 11 / 5 is 2, so a count of 2 would otherwise pass with a byte left over.
    // Length 19 holds exactly 2 stops.
    if (itemBytes % kTabStopEntryBytes != 0 || count != itemBytes / kTabStopEntryBytes)
        return "TokTabStops counts " + std::to_string(count) + " stops, its " + lengthText(token.length) +
               " is not 9 plus 5 bytes for each";
    // The check above makes the item bytes a whole number of entries, so the type byte and the
    // position word of each stop lie inside the token.
    for (size_t at = kCountedPayloadStart; at < token.length; at += kTabStopEntryBytes)
        token.tabStops.push_back({view.u8Or0(at), view.u32Or0(at + 1)});
    return {};
}

// TokObject: the object's index in decimal and a NUL, then fixed fields.
std::string decodeObject(const TagRule& rule, ByteView view, Token& token) {
    const FormRule& form = rule.forms.front();
    const uint32_t fieldBytes = form.length() - kHeaderBytes;
    size_t nul = kHeaderBytes;
    while (nul < view.size && view.data[nul] != 0) ++nul;
    if (nul == view.size) return "TokObject name has no NUL within its " + lengthText(token.length);
    token.objectName.assign(view.data + kHeaderBytes, view.data + nul);
    const std::string& name = token.objectName;
    const bool decimal =
        !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!decimal || (name.size() > 1 && name[0] == '0'))
        return "TokObject name \"" + escapeText({view.data + kHeaderBytes, name.size()}, false) +
               "\" is not an index in decimal";
    const size_t fieldsStart = nul + 1;
    if (view.size - fieldsStart != fieldBytes)
        return "TokObject " + lengthText(token.length) + ", expected " + std::to_string(fieldsStart + fieldBytes) +
               " for a name of " + std::to_string(name.size()) + " digits";
    return readFields(view, nul, form.fields, rule.name, token);
}

std::string at(size_t offset) { return "byte " + std::to_string(offset) + ": "; }

// The format must consume exactly one unsigned value. The longest text made with it here is "attr
// 0x" with eight digits, which fits the buffer.
std::string hex(const char* format, uint32_t value) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The characters shown by a backslash and a letter in either kind of text.
bool appendNamedEscape(std::string& out, char32_t codePoint) {
    static const struct {
        char32_t codePoint;
        const char* shown;
    } kNamed[] = {{'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\\', "\\\\"}, {'"', "\\\""}};
    for (const auto& named : kNamed) {
        if (named.codePoint != codePoint) continue;
        out += named.shown;
        return true;
    }
    return false;
}


// Code points that would move the cursor, vanish or break a terminal rather than show.
bool printsAsIs(char32_t codePoint) {
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    // The mask drops the plane bits, so the last two code points of every plane are caught, such
    // as U+FFFE and U+1FFFF, along with the block U+FDD0 to U+FDEF.
    const bool nonCharacter = (codePoint & 0xFFFE) == 0xFFFE || (codePoint >= 0xFDD0 && codePoint <= 0xFDEF);
    // Valid surrogate pairs were combined by appendTwoByteText before this call, so a surrogate
    // that arrives here is a lone one.
    return !control && !nonCharacter && !isSurrogate(codePoint);
}

void appendTwoByteText(std::string& out, std::span<const uint8_t> bytes) {
    const size_t units = bytes.size() / 2;
    // Low byte first: the bytes 41 00 give 0x0041.
    auto unitAt = [&](size_t i) { return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; ++i) {
        char32_t codePoint = unitAt(i);
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the end; it
        // is then shown as an escape. The units D83D DE00 combine to U+1F600, and the extra ++i
        // skips the second of them.
        if (isHighSurrogate(codePoint) && i + 1 < units && isLowSurrogate(unitAt(i + 1))) {
            codePoint = combineSurrogates(codePoint, unitAt(i + 1));
            ++i;
        }
        if (appendNamedEscape(out, codePoint)) continue;
        if (printsAsIs(codePoint))
            appendUtf8(out, codePoint);
        else
            out += hex("\\u{%04X}", codePoint);
    }
    // A byte without a partner is in no unit above, so it is added here rather than lost from the
    // output.
    if (bytes.size() % 2 != 0) out += hex("\\x%02x", bytes.back());
}

const char* headerFooterKindName(uint32_t kind) {
    // The table allows only the three named kinds in a decoded token; the default serves tokens
    // filled in by other code.
    switch (kind) {
        case kHeaderFooterNone: return "none";
        case kHeaderFooterString: return "string";
        case kHeaderFooterRange: return "range";
        default: return "unknown";
    }
}

std::string leaderText(uint32_t leader) {
    if (leader == 0) return "no leader";
    return "leader '" + std::string(1, static_cast<char>(leader)) + "'";
}

std::string charAttrText(uint32_t code) {
    // The number shown is the value of the remaining bits, not a bit position: 0x8004 reads "attr
    // 0x8004 (bit 4 on)" and 4 reads "attr 0x0004 (bit 4 off)".
    const uint32_t bit = code & ~kCharAttrOn;
    return hex("attr 0x%04X", code) + " (bit " + std::to_string(bit) + ((code & kCharAttrOn) ? " on)" : " off)");
}

// Red is the low byte of the colour word, blue the third.
std::string colorText(uint32_t word) {
    // The bytes are turned round for the usual red-green-blue notation: the word 0x00332211 prints
    // as "#112233 (0x00332211)".
    char text[40];
    std::snprintf(text, sizeof text, "#%02X%02X%02X (0x%08X)", word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF,
                  word);
    return text;
}

std::string pageLayoutText(const Token& token) {
    const PageLayoutValues page = pageLayoutValues(token);
    return "page " + std::to_string(page.width) + " x " + std::to_string(page.height) + ", margins left " +
           std::to_string(page.left) + " top " + std::to_string(page.top) + " right " + std::to_string(page.right) +
           " bottom " + std::to_string(page.bottom) + " (twips), header " + headerFooterKindName(page.headerKind) +
           ", footer " + headerFooterKindName(page.footerKind);
}

std::string tabStopsText(const Token& token) {
    std::string text = std::to_string(token.tabStops.size()) + (token.tabStops.size() == 1 ? " stop" : " stops");
    for (size_t i = 0; i < token.tabStops.size(); ++i)
        text += (i == 0 ? ": " : ", ") + std::to_string(token.tabStops[i].position) + " type " +
                std::to_string(token.tabStops[i].type);
    return text;
}

std::string specialText(const Token& token) {
    if (token.form == TokenForm::kReference)
        return referenceWhich(token) == 0 ? "reference to the header" : "reference to the footer";
    const char* kind = fieldKind(token) == kFieldKindPageNumber ? "page-number" : "date";
    return std::string("field ") + kind + ", " + std::to_string(token.reservation) + " filler bytes";
}

// The fields of a token after its name; empty for tokens with no payload.
std::string fieldsText(const Token& token, bool twoByteText) {
    using std::to_string;
    switch (token.tag) {
        case TokenTag::kText: {
            const uint32_t count = token.numbers.front();
            return to_string(count) + (count == 1 ? " byte \"" : " bytes \"") + escapeText(token.text, twoByteText) +
                   "\"";
        }
        case TokenTag::kParaIndents: {
            const ParaIndentValues indents = paraIndentValues(token);
            return to_string(indents.left) + " " + to_string(indents.right) + " " + to_string(indents.firstLine) +
                   ", alignment " + to_string(indents.alignment);
        }
        case TokenTag::kTabStops: return tabStopsText(token);
        case TokenTag::kTab: return leaderText(tabLeader(token));
        case TokenTag::kCharAttr: return charAttrText(charAttrCode(token));
        case TokenTag::kParaSpacing: {
            const ParaSpacingValues spacing = paraSpacingValues(token);
            return to_string(spacing.before) + " " + to_string(spacing.after);
        }
        case TokenTag::kSectionFormat: {
            if (token.form == TokenForm::kSectionClose) return "close";
            const SectionOpenValues open = sectionOpenValues(token);
            return "open: count " + to_string(open.count) + ", flag " + to_string(open.flag) + ", value " +
                   to_string(open.value);
        }
        case TokenTag::kSpecial: return specialText(token);
        case TokenTag::kFont: {
            const FontValues font = fontValues(token);
            return "font id " + to_string(font.idLessOne + 1u) + " (written " + to_string(font.idLessOne) + "), " +
                   to_string(font.points) + " pt";
        }
        case TokenTag::kPageLayout: return pageLayoutText(token);
        case TokenTag::kParaFlag: return to_string(paraFlag(token));
        case TokenTag::kColor: return token.form == TokenForm::kColorReset ? "reset" : colorText(colour(token));
        case TokenTag::kObject: {
            const ObjectRecordValues record = objectRecordValues(token);
            return "\"" + token.objectName + "\", record values " + to_string(record.first) + " and " +
                   to_string(record.second);
        }
        case TokenTag::kTextEncoding:
            return to_string(textEncoding(token)) + (textEncoding(token) == kTwoByteTextEncoding ? " (two-byte text)" : "");
        case TokenTag::kPageBreak:
        case TokenTag::kParaEnd:
        case TokenTag::kLineBreak: break;
    }
    return {};
}

// Decodes the token that starts at bytes[start] into token (its offset counted from baseOffset).
// kCut: the bytes end before the token, or the filler after a field, does; problem says so as
// the end of a stream would.
TokenDecoding decodeTokenAt(std::span<const uint8_t> bytes, size_t start, size_t baseOffset, Token& token,
                            std::string& problem) {
    const size_t left = bytes.size() - start;
    if (left < kHeaderBytes) {
        problem = "a token takes at least 5 bytes, " + std::to_string(left) + " left";
        return TokenDecoding::kCut;
    }
    const ByteView rest{bytes.data() + start, left};
    const uint8_t tagByte = rest.u8Or0(0);
    const TagRule* rule = findTagRule(tagByte);
    if (!rule) {
        problem = "unknown tag " + std::to_string(tagByte);
        return TokenDecoding::kBroken;
    }
    token.tag = rule->tag;
    token.form = TokenForm::kOnly;
    token.offset = baseOffset + start;
    token.length = rest.u32Or0(1);
    token.reservation = 0;
    token.numbers.clear();
    token.text.clear();
    token.tabStops.clear();
    token.objectName.clear();
    if (token.length < kHeaderBytes) {
        problem = std::string(rule->name) + " " + lengthText(token.length) + ", less than its tag and length word";
        return TokenDecoding::kBroken;
    }
    if (token.length > left) {
        problem = std::string(rule->name) + " " + lengthText(token.length) + " runs past the end, " +
                  std::to_string(left) + " bytes left";
        return TokenDecoding::kCut;
    }
    const ByteView view{rest.data, token.length};
    std::string broken;
    switch (rule->framing) {
        case Framing::kFixed: broken = decodeFixed(*rule, view, token); break;
        case Framing::kText:
        case Framing::kTabStops: broken = decodeCounted(*rule, view, token); break;
        case Framing::kObject: broken = decodeObject(*rule, view, token); break;
    }
    if (!broken.empty()) {
        problem = std::move(broken);
        return TokenDecoding::kBroken;
    }
    if (token.form != TokenForm::kField) return TokenDecoding::kWhole;
    const bool pageNumber = fieldKind(token) == kFieldKindPageNumber;
    const char* field = pageNumber ? "page-number field" : "date field";
    token.reservation = pageNumber ? kPageNumberFillerBytes : kDateFillerBytes;
    const size_t fillerStart = start + token.length;
    const size_t fillerLeft = bytes.size() - fillerStart;
    if (fillerLeft < token.reservation) {
        problem = std::string(field) + ": its " + std::to_string(token.reservation) +
                  " filler bytes run past the end, " + std::to_string(fillerLeft) + " bytes left";
        return TokenDecoding::kCut;
    }
    // A document dense with fields has most of its bytes in their fillers: compared as a block,
    // and byte by byte only to name the one that is wrong.
    static constexpr std::array<uint8_t, std::max(kPageNumberFillerBytes, kDateFillerBytes)> kFiller = [] {
        std::array<uint8_t, std::max(kPageNumberFillerBytes, kDateFillerBytes)> filler{};
        filler.fill(kFieldFillerByte);
        return filler;
    }();
    if (std::memcmp(bytes.data() + fillerStart, kFiller.data(), token.reservation) == 0) return TokenDecoding::kWhole;
    for (size_t i = fillerStart; i < fillerStart + token.reservation; ++i) {
        if (bytes[i] == kFieldFillerByte) continue;
        char found[8];
        std::snprintf(found, sizeof found, "0x%02X", bytes[i]);
        problem = std::string(field) + ": filler byte at " + std::to_string(baseOffset + i) + " is " + found +
                  ", expected 0x0B";
        return TokenDecoding::kBroken;
    }
    return TokenDecoding::kWhole;
}

}  // namespace

const char* tokenName(TokenTag tag) {
    const TagRule* rule = findTagRule(static_cast<uint8_t>(tag));
    return rule ? rule->name : "unknown token";
}

bool operator==(const Token& a, const Token& b) {
    return a.tag == b.tag && a.form == b.form && a.length == b.length && a.reservation == b.reservation &&
           a.numbers == b.numbers && a.text == b.text && a.tabStops == b.tabStops && a.objectName == b.objectName;
}

std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << "@" << token.offset << " " << describeToken(token, false);
}

std::vector<Token> decodeTokens(std::span<const uint8_t> bytes, std::string* error, size_t baseOffset) {
    std::vector<Token> tokens;
    std::string problem;
    size_t next = 0;
    while (next < bytes.size()) {
        Token token;
        // A cut token ends the loop as an error too, because no more bytes can follow in this
        // call.
        if (decodeTokenAt(bytes, next, baseOffset, token, problem) != TokenDecoding::kWhole) break;
        // The size is taken before the token is moved into the vector. After a failure next still
        // points at the start of the bad token, which is the offset reported below.
        next += token.totalBytes();
        tokens.push_back(std::move(token));
    }
    if (error) *error = problem.empty() ? std::string() : at(baseOffset + next) + problem;
    return tokens;
}

TokenStreamDecoder::TokenStreamDecoder(std::function<void(const Token&)> take) : take_(std::move(take)) {}

bool TokenStreamDecoder::feed(std::span<const uint8_t> bytes) {
    // A broken rule is final: later pieces are neither decoded nor stored, and problem() keeps the
    // first message.
    if (!problem_.empty()) return false;
    // With nothing held over, the piece is decoded in place and only a token cut at its end is
    // copied.
    if (cut_.empty()) return decode(bytes, false);
    cut_.insert(cut_.end(), bytes.begin(), bytes.end());
    // The bytes leave cut_ before decoding because decode may assign a new remainder to cut_ while
    // its span still points at these bytes. If 3 bytes were held and 40 arrive, 43 are decoded,
    // starting at the held token's first byte.
    const std::vector<uint8_t> joined = std::move(cut_);
    // A moved-from vector has no specified contents, so it is emptied explicitly; otherwise the
    // next feed might take leftovers for a cut token.
    cut_.clear();
    return decode(joined, false);
}

bool TokenStreamDecoder::finish() {
    if (!problem_.empty()) return false;
    const std::vector<uint8_t> rest = std::move(cut_);
    cut_.clear();
    // Passing true turns a held-over token into an error. With nothing held over the loop does not
    // run and the result is true.
    return decode(rest, true);
}

bool TokenStreamDecoder::decode(std::span<const uint8_t> bytes, bool last) {
    size_t next = 0;
    std::string problem;
    while (next < bytes.size()) {
        // offset_ is the stream position of bytes[0], so offsets come out counted from the
        // stream's start whichever piece a token is in.
        const TokenDecoding outcome = decodeTokenAt(bytes, next, offset_, token_, problem);
        if (outcome == TokenDecoding::kCut && !last) {
            // Keeps everything from the cut token's tag byte on, so the token is decoded afresh
            // from its start once more bytes come.
            cut_.assign(bytes.begin() + static_cast<ptrdiff_t>(next), bytes.end());
            break;
        }
        if (outcome != TokenDecoding::kWhole) {
            problem_ = at(offset_ + next) + problem;
            return false;
        }
        next += token_.totalBytes();
        // take_ receives a reference to token_, which the next round overwrites.
        take_(token_);
    }
    // Counts only the tokens handed on, which puts offset_ at the first byte of cut_. From offset
    // 100, a 30-byte piece with whole tokens of 5 and 18 bytes moves it to 123 and leaves 7 bytes
    // held.
    offset_ += next;
    return true;
}

// The accessors read token.numbers, which holds a form's fields in the order of its rules above.
namespace {
uint32_t numberOr0(const Token& token, size_t index) {
    return index < token.numbers.size() ? token.numbers[index] : 0;
}
int32_t measurementOr0(const Token& token, size_t index) { return static_cast<int32_t>(numberOr0(token, index)); }
}  // namespace

PageLayoutValues pageLayoutValues(const Token& token) {
    // After the leading 2, the numbers stand in the token's order: width, height, left, top,
    // right, bottom, then the two kinds.
    const auto n = [&](size_t i) { return numberOr0(token, i); };
    return {n(1), n(2), n(3), n(4), n(5), n(6), n(7), n(8)};
}

FontValues fontValues(const Token& token) { return {numberOr0(token, 0), numberOr0(token, 1)}; }

// After the form byte.
uint32_t colour(const Token& token) { return numberOr0(token, 1); }

uint32_t charAttrCode(const Token& token) { return numberOr0(token, 0); }
bool charAttrOn(const Token& token) { return (charAttrCode(token) & kCharAttrOn) != 0; }
uint32_t charAttrBit(const Token& token) { return charAttrCode(token) & ~kCharAttrOn; }

ParaIndentValues paraIndentValues(const Token& token) {
    return {measurementOr0(token, 0), measurementOr0(token, 1), measurementOr0(token, 2), numberOr0(token, 3)};
}

ParaSpacingValues paraSpacingValues(const Token& token) { return {measurementOr0(token, 0), measurementOr0(token, 1)}; }

SectionOpenValues sectionOpenValues(const Token& token) {
    return {numberOr0(token, 0), numberOr0(token, 1), numberOr0(token, 2)};
}

uint32_t tabLeader(const Token& token) { return numberOr0(token, 0); }
uint32_t paraFlag(const Token& token) { return numberOr0(token, 0); }
uint32_t fieldKind(const Token& token) { return numberOr0(token, 0); }
uint32_t referenceWhich(const Token& token) { return numberOr0(token, 0); }
ObjectRecordValues objectRecordValues(const Token& token) { return {numberOr0(token, 0), numberOr0(token, 1)}; }
uint32_t textEncoding(const Token& token) { return numberOr0(token, 0); }

bool holdsLayoutValues(const Token& token) {
    const TagRule* rule = findTagRule(static_cast<uint8_t>(token.tag));
    if (!rule) return false;
    if (rule->framing == Framing::kText || rule->framing == Framing::kTabStops) return token.numbers.size() == 1;
    for (const FormRule& form : rule->forms)
        if (form.form == token.form) return token.numbers.size() == form.fields.size();
    return false;
}

// Works from the token's contents and form and ignores its length member, so the two can be
// compared.
uint32_t layoutLength(const Token& token) {
    const TagRule* rule = findTagRule(static_cast<uint8_t>(token.tag));
    if (!rule) return 0;
    // Three text bytes give 9 + 3 = 12, two tab stops give 9 + 2 * 5 = 19.
    const auto items = [](size_t count, uint32_t each) { return kCountedPayloadStart + static_cast<uint32_t>(count) * each; };
    switch (rule->framing) {
        case Framing::kText: return items(token.text.size(), 1);
        case Framing::kTabStops: return items(token.tabStops.size(), kTabStopEntryBytes);
        // The form's 82 bytes leave out the name and its NUL, so both are added: "12" gives 82 + 2
        // + 1 = 85.
        case Framing::kObject: return rule->forms.front().length() + static_cast<uint32_t>(token.objectName.size()) + 1;
        case Framing::kFixed: break;
    }
    for (const FormRule& form : rule->forms)
        if (form.form == token.form) return form.length();
    return 0;
}

uint32_t layoutFiller(const Token& token) {
    if (token.form != TokenForm::kField || token.numbers.empty()) return 0;
    return fieldFillerBytes(fieldKind(token));
}

uint32_t fieldFillerBytes(uint32_t fieldKind) {
    // Any kind other than the page number gets the date's size, so a caller must know that the
    // number is a field kind before asking.
    return fieldKind == kFieldKindPageNumber ? kPageNumberFillerBytes : kDateFillerBytes;
}

namespace {
const FormRule* findFormRule(TokenTag tag, TokenForm form) {
    const TagRule* rule = findTagRule(static_cast<uint8_t>(tag));
    // Text and tab stops have no form to look up. TokObject does, for the fields after its name.
    if (!rule || (rule->framing != Framing::kFixed && rule->framing != Framing::kObject)) return nullptr;
    for (const FormRule& candidate : rule->forms)
        if (candidate.form == form) return &candidate;
    return nullptr;
}
}  // namespace

std::vector<FormValues> formValues() {
    std::vector<FormValues> list;
    for (const TagRule& rule : tagRules()) {
        if (rule.framing != Framing::kFixed && rule.framing != Framing::kObject) continue;
        for (const FormRule& form : rule.forms) {
            FormValues values{rule.tag, form.form, {}};
            for (const FieldRule& field : form.fields) values.allowed.push_back(field.allowed);
            list.push_back(std::move(values));
        }
    }
    return list;
}

uint32_t formLength(TokenTag tag, TokenForm form) {
    const FormRule* rule = findFormRule(tag, form);
    return rule ? rule->length() : 0;
}

uint32_t fieldOffset(TokenTag tag, TokenForm form, size_t index) {
    const FormRule* rule = findFormRule(tag, form);
    if (!rule || index >= rule->fields.size()) return 0;
    return rule->fields[index].offset;
}

std::string escapeText(std::span<const uint8_t> bytes, bool twoByteText) {
    std::string out;
    out.reserve(bytes.size());
    if (twoByteText) {
        appendTwoByteText(out, bytes);
        return out;
    }
    for (uint8_t byte : bytes) {
        if (appendNamedEscape(out, byte)) continue;
        if (byte >= 0x20 && byte < 0x7F)
            out += static_cast<char>(byte);
        else
            out += hex("\\x%02x", byte);
    }
    return out;
}

std::string describeToken(const Token& token, bool twoByteText) {
    const std::string fields = fieldsText(token, twoByteText);
    // Tokens without a payload give the bare name, with no trailing space.
    return fields.empty() ? tokenName(token.tag) : std::string(tokenName(token.tag)) + " " + fields;
}

std::vector<Token> mergeAdjacentTextTokens(std::vector<Token> tokens) {
    std::vector<Token> merged;
    merged.reserve(tokens.size());
    for (Token& token : tokens) {
        // A run that would outgrow a 32-bit length word goes on in a token of its own.
        const bool joins = token.tag == TokenTag::kText && !merged.empty() && merged.back().tag == TokenTag::kText &&
                           merged.back().length <= std::numeric_limits<uint32_t>::max() - token.text.size();
        // Any other token ends a run, so text on either side of a TokFont stays in two tokens. The
        // tokens are moved, as the vector was taken by value.
        if (!joins) {
            merged.push_back(std::move(token));
            continue;
        }
        Token& run = merged.back();
        run.text.insert(run.text.end(), token.text.begin(), token.text.end());
        // The text, its count and the length word must change together, or the result would not
        // equal a token that was written in one piece: 3 bytes joined by 4 give a count of 7 and a
        // length of 16.
        run.numbers.front() = static_cast<uint32_t>(run.text.size());
        run.length = kCountedPayloadStart + static_cast<uint32_t>(run.text.size());
    }
    return merged;
}

}  // namespace tarn::host
