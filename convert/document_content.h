// SPDX-License-Identifier: MIT
// A converted document as the converters read it: the main text, the header and the footer, each
// read from its fills as they come, and the face names of the fonts the reader registered. The
// plain-text and HTML writers both take it through a ContentSink, so both say the same thing
// about a document.
//
// A stream a writer cannot take as it comes (an HTML page shows the header, which the reader
// reads last, before the main text) is kept as a StreamContent: its tokens packed, about the size
// of its text, never a token object per field or formatting change.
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

// One stream kept for a later pass.
class StreamContent {
public:
    explicit StreamContent(bool startsInTwoByteText = false) : startsInTwoByteText_(startsInTwoByteText) {}

    void append(const Token& token);
    // The stream's content, as a ContentDecoder gives it.
    void replay(ContentSink& sink) const;
    // Each token as the stream had it (its texts one by one, not joined), without its offset,
    // until visit returns false.
    void forEachToken(const std::function<bool(const Token&)>& visit) const;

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

struct DocumentContent {
    StreamContent main;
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
// conversion hands on instead of keeping them. The main text goes to mainText as it is read when
// one is given (and content->main stays empty); the header and the footer are kept when asked
// for, and otherwise checked and dropped (content->header and footer then say only whether the
// document has them).
class DocumentReading {
public:
    DocumentReading(DocumentContent* content, ContentSink* mainText, bool keepHeader, bool keepFooter);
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
    bool mainTwoByteText_ = false;
    host::HeaderFooterAnnouncement* announcement_ = nullptr;  // while a main fill is decoded for its announcements
    StreamReading main_;
    StreamReading header_;
    StreamReading footer_;
};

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
std::u32string objectPlaceholder(const Token& object);

}  // namespace tarn::convert

#endif
