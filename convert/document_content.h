// SPDX-License-Identifier: MIT
// A converted document as the converters read it: the main text, the header and the footer, each
// read from its fills as they come, and the face names of the fonts the reader registered. The
// plain-text and HTML writers both take it through a ContentSink, so both say the same thing
// about a document.
//
// The header and the footer, which a page or an RTF file says before the main text and the reader
// reads after it, are kept as StreamContent: their tokens packed, about the size of their text,
// never a token object per field or formatting change. The main text is never kept: a writer that
// must say something of it before it (the page, the colours) finds that in the survey made while
// the document was read, and its MainText reads the document's main text again for the body.
#ifndef TARN_CONVERT_DOCUMENT_CONTENT_H
#define TARN_CONVERT_DOCUMENT_CONTENT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/content_sink.h"
#include "host/failure_reasons.h"
#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "host/token_stream.h"

namespace tarn::convert {

using host::Conversion;
using host::ConversionOptions;
using host::Failure;
using host::FillRecord;
using host::RegisteredFont;
using host::Token;
using host::TokenStreamDecoder;

// A stream's tokens, given again each time a writer asks for them.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    // The stream's content, as a ContentDecoder gives it. False when the stream could not be
    // given whole (a main text read again that failed: MainText::failure says why).
    virtual bool replay(ContentSink& sink) const = 0;
    // Each token as the stream had it (its texts one by one, not joined), without its offset,
    // until visit returns false. False as replay.
    virtual bool forEachToken(const std::function<bool(const Token&)>& visit) const = 0;
};

// One stream kept for a later pass.
class StreamContent : public TokenSource {
public:
    explicit StreamContent(bool startsInTwoByteText = false) : startsInTwoByteText_(startsInTwoByteText) {}

    void append(const Token& token);
    bool replay(ContentSink& sink) const override;
    bool forEachToken(const std::function<bool(const Token&)>& visit) const override;

    // The encoding in force where the stream starts, and where it ends (a TokTextEncoding 51
    // came in it, or before it).
    bool startsInTwoByteText() const { return startsInTwoByteText_; }
    void setStartsInTwoByteText(bool twoByteText) { startsInTwoByteText_ = twoByteText; }
    bool endsInTwoByteText() const { return startsInTwoByteText_ || switchesToTwoByteText_; }
    // What keeping the stream costs: the bytes its tokens take, and the bytes held for them.
    size_t packedBytes() const { return packedBytes_; }
    size_t heldBytes() const;

private:
    // Blocks of a fixed size that tokens never straddle: growing never copies what is kept, nor
    // holds twice its size for a moment, as one growing vector would.
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<uint8_t> scratch_;
    size_t packedBytes_ = 0;
    bool startsInTwoByteText_;
    bool switchesToTwoByteText_ = false;
};

// What the writers need to know of the main text before they write it, gathered from its tokens
// as they come in the document's first reading.
// A paragraph of the main text long enough that the office writers put it out before it ends
// (they state what its tabs draw before its content, see office_paragraphs.h), with what the
// first reading found in it.
struct LongParagraph {
    uint64_t index = 0;     // how many TokParaEnd came before it
    uint32_t leader = 0;    // the leader of the first tab in it that has one; 0 for none
    bool pageBreak = false; // a TokPageBreak in it
};

struct MainTextSurvey {
    // The first TokPageLayout: the page an HTML page, RTF, DOCX and ODT are laid out on.
    std::optional<Token> pageLayout;
    // The colours TokColor sets (0x00BBGGRR, black left out), each once, in the order they first
    // come: RTF's colour table.
    std::vector<uint32_t> colors;
    // Whether a TokTextEncoding 51 came: the header and footer start in two-byte text then.
    bool twoByteText = false;
    // Whether a reference token named the header, the footer: a page shows them then, even when
    // the page layout announced none (the first page leaves them out).
    bool headerReferenced = false;
    bool footerReferenced = false;
    // The paragraphs of at least kLongParagraphUnits (a token each, and a byte each of text), in
    // order: a few hundred at most in the largest document.
    static constexpr uint64_t kLongParagraphUnits = 16384;
    std::vector<LongParagraph> longParagraphs;

    void take(const Token& token);

private:
    LongParagraph paragraph_;  // the one the tokens are in
    uint64_t paragraphUnits_ = 0;
};

// The document's main text as the writers read it, any number of times: either kept whole (a
// document built in memory, the reference form of convertToContent), or read again from the
// document each time it is asked for, so that a document of any size is converted in the memory
// of one fill. A reading again that fails, or gives other tokens than the first reading (the file
// changed under it), ends that pass and every later one: failure() says why, and the rendering
// fails the document with it.
class MainText : public TokenSource {
public:
    // One reading of the main text: every token to take, in order. False and why in *failure.
    using Reading = std::function<bool(const std::function<void(const Token&)>& take, Failure* failure)>;

    MainText() = default;
    // The main text kept whole; its survey is made from it.
    explicit MainText(StreamContent kept);
    // The main text read again by `reading` on every pass, with the survey of its first reading.
    MainText(Reading reading, MainTextSurvey survey);

    bool replay(ContentSink& sink) const override;
    // A main text read again is read to its end even when visit stops early.
    bool forEachToken(const std::function<bool(const Token&)>& visit) const override;

    const MainTextSurvey& survey() const { return survey_; }
    // The main text kept whole, or null when it is read again.
    const StreamContent* kept() const { return kept_ ? &*kept_ : nullptr; }
    // Why a pass could not give the main text whole.
    const std::optional<Failure>& failure() const { return failure_; }

private:
    std::optional<StreamContent> kept_;
    Reading reading_;
    MainTextSurvey survey_;
    mutable std::optional<Failure> failure_;
};

struct DocumentContent {
    MainText main;
    std::optional<StreamContent> header;
    std::optional<StreamContent> footer;
    // By TokFont's number: the host font id minus 1 is the place in registration order.
    std::vector<std::u32string> fontFaces;
};

// One stream of a conversion read as its fills come: each fill checked against its buffer and
// decoded, each token handed to take. The first fault stops the reading and is kept as its
// failure.
class StreamReading {
public:
    StreamReading(const char* streamName, std::function<void(const Token&)> take);
    void fill(const FillRecord& fill);
    // The stream ends; a token it ends inside is a fault.
    void finish();
    const std::optional<Failure>& failure() const { return failure_; }

private:
    const char* streamName_;
    TokenStreamDecoder decoder_;
    uint64_t fills_ = 0;
    std::optional<Failure> failure_;
};

// Reads a document's streams into a DocumentContent while the conversion runs, from the fills the
// conversion hands on instead of keeping them. The main text is surveyed (MainTextSurvey) and
// goes to mainText as it is read when one is given; it is kept whole only with keepMain (the
// reference form), and otherwise content->main becomes what mainAgain reads once finish()
// succeeds. The header and the footer are kept when asked for, and otherwise checked and dropped
// (content->header and footer then say only whether the document has them).
class DocumentReading {
public:
    DocumentReading(DocumentContent* content, ContentSink* mainText, bool keepHeader, bool keepFooter,
                    bool keepMain = false, MainText::Reading mainAgain = {});
    DocumentReading(const DocumentReading&) = delete;
    DocumentReading& operator=(const DocumentReading&) = delete;

    // Makes the conversion hand its fills here (and then to the callbacks it had). A conversion
    // that reads no objects takes the main text's announcements from this reading's walk of
    // each fill; one that reads them keeps the host's own scan, so that an object is read
    // before the token that names it is handed on.
    void attach(ConversionOptions& options);
    // The fills one by one, for a conversion that kept them.
    void takeMainFill(const FillRecord& fill);
    void takePartFill(uint32_t part, const FillRecord& fill);
    // After the conversion. False, and why in *failure, when a stream's fills report more bytes
    // than they hold or break the token layouts.
    bool finish(const Conversion& conversion, const std::vector<RegisteredFont>& fonts, Failure* failure);

private:
    void takeMain(const Token& token);
    // What a main token announces about the header, the footer and the objects.
    void announce(const Token& token);

    DocumentContent* content_;
    std::optional<ContentDecoder> mainText_;
    bool keep_[2];
    host::HeaderFooterAnnouncement* announcement_ = nullptr;  // while a main fill is decoded for its announcements
    std::optional<StreamContent> keptMain_;
    MainText::Reading mainAgain_;
    MainTextSurvey survey_;
    StreamReading main_;
    StreamReading header_;
    StreamReading footer_;
};

// The face names of the fonts the reader registered, in registration order (DocumentContent's
// fontFaces).
std::vector<std::u32string> fontFacesOf(const std::vector<RegisteredFont>& fonts);

// Decodes one stream's bytes (its fills one after the other). twoByteText is the encoding in
// force when the stream starts. False, and "byte N: ..." in *problem, when the bytes break the
// token layouts.
bool decodeStreamContent(std::span<const uint8_t> bytes, bool twoByteText, StreamContent* content,
                         std::string* problem);

// The whole document from a conversion that kept its fills. False, and why in *failure, as
// DocumentReading::finish.
bool readDocumentContent(const Conversion& conversion, const std::vector<RegisteredFont>& fonts,
                         DocumentContent* content, Failure* failure);

// What stands in a converted text for a field and for an embedded object.
std::u32string fieldPlaceholder(const Token& field);
// What a field says in a text that fills in the date: the day given (YYYY-MM-DD) for a date
// field, the placeholder for a page field or when no day is given.
std::u32string fieldText(const Token& field, const std::string& date);
std::u32string objectPlaceholder(const Token& object);
// The field's placeholder, and what it says with the date filled in, as UTF-8, for writers that
// take the text so.
std::string_view fieldPlaceholderUtf8(const Token& field);
std::string fieldTextUtf8(const Token& field, const std::string& date);

}  // namespace tarn::convert

#endif
