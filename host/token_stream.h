// SPDX-License-Identifier: MIT
// The host's reading of the reader's token stream: tagged, length-prefixed binary tokens, one
// after the other with no padding. Each token is a tag byte, a 32-bit little-endian length that
// counts the whole token (tag and length word included), then its payload. The one exception is
// a field (page number or date): the reader leaves a block of 0x0B filler bytes after it that
// its length does not count.
//
// The decoder is written from the token layouts alone, apart from the reader's writer, so that
// tests and the tool can check what the reader wrote rather than repeat it. It is strict: every
// length, every form byte and every constant the layouts fix is checked, and the first token
// that breaks a rule stops the decoding with the byte offset and the rule it broke.
#ifndef TARN_HOST_TOKEN_STREAM_H
#define TARN_HOST_TOKEN_STREAM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tarnwks/token_stream.h"

namespace tarn::host {

// Tags the reader writes, as the contract (tarnwks/token_stream.h) numbers them. 6, 8, 9, 11, 17
// and 21 to 26 are never written; no tag above 27 exists.
enum class TokenTag : uint8_t {
    kText = TARN_TOK_TEXT,
    kParaIndents = TARN_TOK_PARA_INDENTS,
    kTabStops = TARN_TOK_TAB_STOPS,
    kTab = TARN_TOK_TAB,
    kCharAttr = TARN_TOK_CHAR_ATTR,
    kParaSpacing = TARN_TOK_PARA_SPACING,
    kSectionFormat = TARN_TOK_SECTION_FORMAT,
    kSpecial = TARN_TOK_SPECIAL,
    kPageBreak = TARN_TOK_PAGE_BREAK,
    kParaEnd = TARN_TOK_PARA_END,
    kLineBreak = TARN_TOK_LINE_BREAK,
    kFont = TARN_TOK_FONT,
    kPageLayout = TARN_TOK_PAGE_LAYOUT,
    kParaFlag = TARN_TOK_PARA_FLAG,
    kColor = TARN_TOK_COLOR,
    kObject = TARN_TOK_OBJECT,
    kTextEncoding = TARN_TOK_TEXT_ENCODING,
};

// Three tags have two layouts, told apart by the token's length.
enum class TokenForm : uint8_t {
    kOnly,          // the tag has a single layout
    kSectionOpen,   // TokSectionFormat, length 14
    kSectionClose,  // TokSectionFormat, length 9
    kReference,     // TokSpecial naming the header or footer, length 11
    kField,         // TokSpecial page-number or date field, length 7, then its filler bytes
    kColorSet,      // TokColor with a colour word, length 10
    kColorReset,    // TokColor back to the default colour, length 6
};

// Every token starts with its tag byte and its length word.
constexpr uint32_t kHeaderBytes = TARN_TOKEN_HEADER_SIZE;

// Values with a meaning of their own inside the numeric fields.
constexpr uint32_t kFieldKindPageNumber = TARN_FIELD_PAGE_NUMBER;
constexpr uint32_t kFieldKindDate = TARN_FIELD_DATE;
constexpr uint32_t kHeaderFooterNone = TARN_HEADER_FOOTER_NONE;
constexpr uint32_t kHeaderFooterString = TARN_HEADER_FOOTER_STRING;
constexpr uint32_t kHeaderFooterRange = TARN_HEADER_FOOTER_RANGE;
constexpr uint32_t kCharAttrOn = TARN_CHAR_ATTR_ON;
constexpr uint32_t kTwoByteTextEncoding = TARN_TEXT_ENCODING_UTF16LE;
constexpr uint8_t kFieldFillerByte = TARN_FIELD_FILLER_BYTE;

struct TabStop {
    uint8_t type = 0;
    uint32_t position = 0;
    bool operator==(const TabStop&) const = default;
};

struct Token {
    TokenTag tag = TokenTag::kText;
    TokenForm form = TokenForm::kOnly;
    // Where the tag byte stands: the offset in the decoded bytes plus the base offset given.
    size_t offset = 0;
    // The length word: the bytes the token counts.
    uint32_t length = 0;
    // Filler bytes after a field that the length does not count (20 for a page number, 80 for a
    // date, 0 for every other token).
    uint32_t reservation = 0;
    // Every fixed-width number of the payload in stream order, each widened to 32 bits; the
    // measurements that are sign-extended document words keep their bit pattern. TokText starts
    // with its byte count, TokTabStops with its stop count, TokObject holds its 23 values after
    // the name, TokPageLayout its leading 2, the six page values and the header and footer
    // kinds. This is the decoder's record of the token, which checks and packing go through as
    // a whole; a writer reads a token's values by name, with the accessors below.
    std::vector<uint32_t> numbers;
    std::vector<uint8_t> text;      // TokText: the document's text bytes
    std::vector<TabStop> tabStops;  // TokTabStops: the stops in stream order
    std::string objectName;         // TokObject: the decimal index, without its NUL

    uint32_t totalBytes() const { return length + reservation; }
};

// Equal when everything but the offset agrees: the same token found at another place.
bool operator==(const Token& a, const Token& b);
// One line, as describeToken with single-byte text (for test failure messages).
std::ostream& operator<<(std::ostream& out, const Token& token);

// Decodes bytes that hold whole tokens (one fill, or fills concatenated). On success *error is
// emptied and every token is returned. On the first token that breaks a rule, *error becomes
// "byte N: what is wrong" and the tokens before it are returned, so a reader of the stream can
// still show how far it got. error may be null.
std::vector<Token> decodeTokens(std::span<const uint8_t> bytes, std::string* error, size_t baseOffset = 0);

// Decodes a stream that comes in pieces (its fills, one after the other) as decodeTokens decodes
// the pieces joined: each token is handed on as soon as its last byte has come, a token that a
// piece's end cuts waits for the next piece, and only the stream's end makes it an error. The
// tokens' offsets and the problem's are counted from the stream's start.
class TokenStreamDecoder {
public:
    // take gets each token; the object is reused, so take copies what it keeps.
    explicit TokenStreamDecoder(std::function<void(const Token&)> take);
    // False once the stream has broken a rule: the tokens before the one that broke it were
    // handed on, none after it.
    bool feed(std::span<const uint8_t> bytes);
    // The stream ends: false when it broke a rule or ends inside a token.
    bool finish();
    // "byte N: what is wrong", as decodeTokens says it; empty while the stream keeps the rules.
    const std::string& problem() const { return problem_; }

private:
    bool decode(std::span<const uint8_t> bytes, bool last);

    std::function<void(const Token&)> take_;
    std::vector<uint8_t> cut_;  // the start of a token the last piece ended inside
    size_t offset_ = 0;         // the stream offset of cut_'s first byte, or of the next piece's
    std::string problem_;
    Token token_;
};

// The length word, and the filler bytes after it, of a token with these contents that keeps the
// layouts: what the decoder checked them against. 0 for a tag or form that has no layout.
uint32_t layoutLength(const Token& token);
uint32_t layoutFiller(const Token& token);

// TokPageLayout's values by what they measure, in twips (1440 to the inch): the page's size,
// its four margins, and how the header and footer are announced (kHeaderFooterNone: not at
// this point; a reference token can still name one). All six measurements are 0 when the
// document says nothing of its page.
struct PageLayoutValues {
    uint32_t width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    uint32_t headerKind = kHeaderFooterNone, footerKind = kHeaderFooterNone;
    bool operator==(const PageLayoutValues&) const = default;
};
// The values of a decoded TokPageLayout; token must be one (tag kPageLayout).
PageLayoutValues pageLayoutValues(const Token& token);

// The values of the other tokens that carry numbers, by name. Each accessor is for the tag (and
// form) its comment names; a token the decoder gave always holds the values its layout has, and
// a value a token built some other way lacks reads as 0.
//
// TokFont: the host's font id less one (as the reader writes it), the size in points.
struct FontValues {
    uint32_t idLessOne = 0, points = 0;
};
FontValues fontValues(const Token& token);
// TokColor of form kColorSet: the colour word, 0x00BBGGRR (red the low byte).
uint32_t colour(const Token& token);
// TokCharAttr: the attribute code; whether it turns its attribute on (bit kCharAttrOn); the
// attribute's bit, the code without kCharAttrOn.
uint32_t charAttrCode(const Token& token);
bool charAttrOn(const Token& token);
uint32_t charAttrBit(const Token& token);
// TokParaIndents, in twips: the left and right indents, the first line's indent counted from the
// left one, and the alignment code.
struct ParaIndentValues {
    int32_t left = 0, right = 0, firstLine = 0;
    uint32_t alignment = 0;
};
ParaIndentValues paraIndentValues(const Token& token);
// TokParaSpacing, in twips: the space before and after the paragraph.
struct ParaSpacingValues {
    int32_t before = 0, after = 0;
};
ParaSpacingValues paraSpacingValues(const Token& token);
// TokSectionFormat of form kSectionOpen: its count, flag and value.
struct SectionOpenValues {
    uint32_t count = 0, flag = 0, value = 0;
};
SectionOpenValues sectionOpenValues(const Token& token);
// TokTab: the leader character, 0 for none.
uint32_t tabLeader(const Token& token);
// TokParaFlag: the flag.
uint32_t paraFlag(const Token& token);
// TokSpecial of form kField: kFieldKindPageNumber or kFieldKindDate.
uint32_t fieldKind(const Token& token);
// TokSpecial of form kReference: 0 names the header, 1 the footer.
uint32_t referenceWhich(const Token& token);
// TokObject: the object record's two values (the words at 10 and 12 of its record).
struct ObjectRecordValues {
    uint32_t first = 0, second = 0;
};
ObjectRecordValues objectRecordValues(const Token& token);
// TokTextEncoding: its value (kTwoByteTextEncoding: the text after it is UTF-16LE).
uint32_t textEncoding(const Token& token);
// Whether the token holds every value its tag's and form's layout has, as a decoded one does.
bool holdsLayoutValues(const Token& token);

// The layouts as numbers, for a reader of the stream that looks at a few fields of a few tokens
// without decoding every token (the driver's watch for header, footer and object
// announcements):
// - the length word of a fixed-layout form (for TokObject, of the token without its name and NUL);
//   0 for a tag or form without such a layout;
uint32_t formLength(TokenTag tag, TokenForm form);
// - where the index-th number of that form (as Token::numbers counts them) stands, in bytes from
//   the tag byte (for TokObject, from the NUL after the name); 0 when there is no such field;
uint32_t fieldOffset(TokenTag tag, TokenForm form, size_t index);
// - the filler bytes after a field of this kind.
uint32_t fieldFillerBytes(uint32_t fieldKind);

// Every form of a fixed layout the decoder knows, TokObject's (its numbers after the name)
// among them, with the values each of its numbers may hold, as Token::numbers counts them (an
// empty list: any value). For a keeper of decoded tokens that leaves out what a layout fixes.
struct FormValues {
    TokenTag tag;
    TokenForm form;
    std::vector<std::vector<uint32_t>> allowed;
};
std::vector<FormValues> formValues();

// Every run of adjacent TokText tokens joined into one, at the offset of the first: two
// conversions that differ only in where their fills ended, or where the text was flushed,
// compare equal after it.
std::vector<Token> mergeAdjacentTextTokens(std::vector<Token> tokens);

// "TokParaEnd", "TokColor", ...
const char* tokenName(TokenTag tag);

// Text for a person, quotes not included: printable ASCII as it is; \n, \r, \t, \\ and \" escaped;
// every other byte as \xNN. Two-byte text is read as UTF-16LE and shown as UTF-8, with code
// points that do not print (controls, lone surrogates, noncharacters) as \u{XXXX} and an odd
// last byte as \xNN.
std::string escapeText(std::span<const uint8_t> bytes, bool twoByteText);

// The token on one line, its fields decoded. twoByteText: the stream has switched to two-byte
// text (a TokTextEncoding 51 came before), so TokText holds UTF-16LE code units.
std::string describeToken(const Token& token, bool twoByteText);

}  // namespace tarn::host

#endif
