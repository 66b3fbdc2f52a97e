// SPDX-License-Identifier: MIT
#include "convert/document_content.h"

#include <algorithm>
#include <tuple>

#include "convert/packed_tokens.h"
#include "host/failure_reasons.h"
#include "host/text_decoding.h"

namespace tarn::convert {

using host::decodeWindows1252;
using host::Failure;
using host::FailureReason;
using host::FillRecord;
using host::colour;
using host::kFieldKindPageNumber;
using host::otherFailure;
using host::SubStreamRead;
using host::Token;
using host::TokenForm;
using host::TokenTag;

namespace {

// Decodes a document's fills once and shares out the tokens. Each stream has a StreamReading that
// checks and decodes its fills; main tokens are surveyed, announced, passed to a writer and kept
// as asked, while header and footer tokens are packed into StreamContent.
// DocumentReading::finish() comes after the last fill and closes the main text first, because the
// survey then tells the encoding the header and footer start in. Writers afterwards replay the
// result, MainText either from kept tokens or by a new reading.
constexpr size_t kBlockBytes = size_t{1} << 18;

std::u32string faceName(const FontDescriptor& descriptor) {
    std::vector<uint8_t> name;
    // The name ends at the first NUL; a field without one is taken whole.
    for (char c : descriptor.faceName) {
        if (c == '\0') break;
        name.push_back(static_cast<uint8_t>(c));
    }
    return decodeWindows1252(name);
}

// Widens char by char without decoding, so the text must be ASCII.
std::u32string ascii(const std::string& text) { return std::u32string(text.begin(), text.end()); }

}  // namespace

void StreamContent::append(const Token& token) {
    if (token.tag == TokenTag::kTextEncoding) switchesToTwoByteText_ = true;
    scratch_.clear();
    packToken(token, scratch_);
    // The room left is capacity less size, so the insert below never reallocates a block. With 10
    // bytes free, a 12-byte token starts a new block and the 10 stay unused; a token larger than
    // kBlockBytes gets a block of its own size.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < scratch_.size()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, scratch_.size()));
    }
    blocks_.back().insert(blocks_.back().end(), scratch_.begin(), scratch_.end());
    packedBytes_ += scratch_.size();
}

bool StreamContent::forEachToken(const std::function<bool(const Token&)>& visit) const {
    // One Token is reused for the whole walk, so a visitor must copy what it wants to keep.
    Token token;
    for (const std::vector<uint8_t>& block : blocks_) {
        for (size_t at = 0; at < block.size();) {
            unpackToken(block, &at, token);
            // Stopping early is the visitor's choice and not a failure, hence true.
            if (!visit(token)) return true;
        }
    }
    return true;
}

bool StreamContent::replay(ContentSink& sink) const {
    // A fresh decoder for each replay makes passes independent: each starts again in the stream's
    // starting encoding, whatever the last one ended in.
    ContentDecoder decoder(sink, startsInTwoByteText_);
    forEachToken([&](const Token& token) {
        decoder.take(token);
        return true;
    });
    decoder.finish();
    return true;
}

size_t StreamContent::heldBytes() const {
    // Counts capacity and not size, so the unused ends of blocks are included.
    size_t held = blocks_.capacity() * sizeof(std::vector<uint8_t>) + scratch_.capacity();
    for (const std::vector<uint8_t>& block : blocks_) held += block.capacity();
    return held;
}

void MainTextSurvey::take(const Token& token) {
    switch (token.tag) {
        case TokenTag::kPageLayout:
            if (!pageLayout) pageLayout = token;
            break;
        case TokenTag::kColor:
            if (token.form == TokenForm::kColorSet) {
                // The top byte is masked off before comparing, so values that differ only there
                // are one colour.
                const uint32_t color = colour(token) & 0xFFFFFF;
                if (color != 0 && std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
            }
            break;
        case TokenTag::kTextEncoding: twoByteText = true; break;
        case TokenTag::kSpecial:
            if (token.form == TokenForm::kReference) (host::referenceWhich(token) == 0 ? headerReferenced : footerReferenced) = true;
            break;
        case TokenTag::kTab:
            // Only a leader other than 0 settles it: with leaders 0, 2, 1 the paragraph keeps 2.
            if (paragraph_.leader == 0) paragraph_.leader = host::tabLeader(token);
            break;
        case TokenTag::kPageBreak: paragraph_.pageBreak = true; break;
        default: break;
    }
    // A single text token of 16383 bytes counts 16384 and so reaches the limit by itself. The
    // token's own effects are already in paragraph_ here, so the entry listed below includes them.
    paragraphUnits_ += 1 + token.text.size();
    // Listed once long enough, and kept up to date while it goes on.
    if (paragraphUnits_ >= kLongParagraphUnits) {
        // The index tells whether the last entry is this same paragraph. If it is, the entry is
        // overwritten, so that a page break found after the limit still gets into it.
        if (longParagraphs.empty() || longParagraphs.back().index != paragraph_.index)
            longParagraphs.push_back(paragraph_);
        else
            longParagraphs.back() = paragraph_;
    }
    // The reset comes last, so the TokParaEnd counts towards the paragraph it ends.
    if (token.tag == TokenTag::kParaEnd) {
        paragraph_ = LongParagraph{paragraph_.index + 1, 0, false};
        paragraphUnits_ = 0;
    }
}

MainText::MainText(StreamContent kept) : kept_(std::move(kept)) {
    kept_->forEachToken([&](const Token& token) {
        survey_.take(token);
        return true;
    });
}

MainText::MainText(Reading reading, MainTextSurvey survey) : reading_(std::move(reading)), survey_(std::move(survey)) {}

bool MainText::forEachToken(const std::function<bool(const Token&)>& visit) const {
    if (kept_) return kept_->forEachToken(visit);
    // A pass that failed earlier is not tried again. A main text with neither kept tokens nor a
    // reading counts as empty, which is a success.
    if (failure_ || !reading_) return !failure_;
    bool visiting = true;
    Failure failure;
    // Once visit returns false it is not called again, but the reading still runs to its end, so a
    // failure after that point is noticed too.
    if (reading_([&](const Token& token) { visiting = visiting && visit(token); }, &failure)) return true;
    failure_ = std::move(failure);
    return false;
}

bool MainText::replay(ContentSink& sink) const {
    if (kept_) return kept_->replay(sink);
    // The main text starts in single-byte text, as the reader's stream does.
    ContentDecoder decoder(sink, false);
    const bool read = forEachToken([&](const Token& token) {
        decoder.take(token);
        return true;
    });
    // Done even after a failed reading: the sink gets the rest of the open run, and only the
    // return value says the text is incomplete.
    decoder.finish();
    return read;
}

StreamReading::StreamReading(const char* streamName, std::function<void(const Token&)> take)
    : streamName_(streamName), decoder_(std::move(take)) {}

void StreamReading::fill(const FillRecord& fill) {
    ++fills_;
    // The first failure stands: later fills are counted but not decoded.
    if (failure_) return;
    // Tokens never straddle two fills, but a run of text does, and so may a surrogate pair; the
    // decoders carry both over to the next fill.
    if (fill.byteCount != fill.bytes.size()) {
        // Said as it is, under none of the reasons: the report's code for it is "other".
        failure_ = otherFailure(std::string("the ") + streamName_ + ": fill " + std::to_string(fills_) + " reports " +
                                std::to_string(fill.byteCount) + " bytes, more than the " +
                                std::to_string(fill.bytes.size()) + " of its buffer");
        return;
    }
    if (!decoder_.feed(fill.bytes))
        failure_ = Failure{FailureReason::kMalformedTokens, std::string(" in the ") + streamName_ + ": " + decoder_.problem()};
}

void StreamReading::finish() {
    if (!failure_ && !decoder_.finish())
        failure_ = Failure{FailureReason::kMalformedTokens, std::string(" in the ") + streamName_ + ": " + decoder_.problem()};
}

DocumentReading::DocumentReading(DocumentContent* content, ContentSink* mainText, bool keepHeader, bool keepFooter,
                                 bool keepMain, MainText::Reading mainAgain)
    : content_(content),
      keep_{keepHeader, keepFooter},
      mainAgain_(std::move(mainAgain)),
      main_("main text", [this](const Token& token) { takeMain(token); }),
      header_("header", [this](const Token& token) { if (keep_[0]) content_->header->append(token); }),
      footer_("footer", [this](const Token& token) { if (keep_[1]) content_->footer->append(token); }) {
    if (mainText) mainText_.emplace(*mainText, false);
    if (keepMain) keptMain_.emplace();
    // Clears what an earlier document left in content, since a header or footer slot with a value
    // means that the document has one.
    content_->main = MainText();
    content_->header.reset();
    content_->footer.reset();
}

void DocumentReading::announce(const Token& token) {
    switch (token.tag) {
        case TokenTag::kPageLayout: {
            const host::PageLayoutValues page = host::pageLayoutValues(token);
            // A later page layout replaces these kinds, whereas the survey keeps the first layout.
            announcement_->sawPageLayout = true;
            announcement_->headerKind = page.headerKind;
            announcement_->footerKind = page.footerKind;
            break;
        }
        case TokenTag::kObject: announcement_->objectNames.push_back(token.objectName); break;
        case TokenTag::kSpecial:
            if (token.form == host::TokenForm::kReference)
                (host::referenceWhich(token) == 0 ? announcement_->headerReferenced : announcement_->footerReferenced) =
                    true;
            break;
        default: break;
    }
}

void DocumentReading::takeMain(const Token& token) {
    survey_.take(token);
    // announcement_ is set only while attach()'s announcing callback runs; text announces nothing
    // and is skipped.
    if (announcement_ && token.tag != TokenTag::kText) announce(token);
    if (mainText_) mainText_->take(token);
    if (keptMain_) keptMain_->append(token);
}

void DocumentReading::takeMainFill(const FillRecord& fill) { main_.fill(fill); }

void DocumentReading::takePartFill(uint32_t part, const FillRecord& fill) {
    std::optional<StreamContent>& slot = part == kTarnHeader ? content_->header : content_->footer;
    // The slot is filled even for a part that is not kept: it records that the part exists, and
    // the token callbacks append through it without checking.
    if (!slot) slot.emplace();
    (part == kTarnHeader ? header_ : footer_).fill(fill);
}

// The callbacks set here hold this, so the reading must outlive the conversion's use of the
// options.
void DocumentReading::attach(ConversionOptions& options) {
    options.keepMainFills = false;
    if (!options.readObjects && !options.wantedObject && !options.announceMainFill) {
        options.announceMainFill = [this](const FillRecord& fill, host::HeaderFooterAnnouncement* announcement) {
            // The pointer is lent for one fill and cleared afterwards, so no later fill writes
            // through it.
            announcement_ = announcement;
            takeMainFill(fill);
            announcement_ = nullptr;
        };
    } else {
        // The former callback is moved into the new one before the assignment replaces it, and
        // runs after this reading has taken the fill.
        options.onMainFill = [this, also = std::move(options.onMainFill)](const FillRecord& fill) {
            takeMainFill(fill);
            if (also) also(fill);
        };
    }
    options.keepPartFills = false;
    options.onPartFill = [this, also = std::move(options.onPartFill)](uint32_t part, const FillRecord& fill) {
        takePartFill(part, fill);
        if (also) also(part, fill);
    };
}

bool DocumentReading::finish(const Conversion& conversion, const std::vector<RegisteredFont>& fonts,
                             Failure* failure) {
    main_.finish();
    // Hands the writer its last run of text, also when the main text has failed.
    if (mainText_) mainText_->finish();
    if (main_.failure()) {
        *failure = *main_.failure();
        return false;
    }
    // Two-byte text is a property of the whole document, announced once at the start of the
    // main text; a sub-stream is read by the same pump and starts in the encoding the main text
    // ends in.
    const std::tuple<const std::optional<SubStreamRead>*, std::optional<StreamContent>*, StreamReading*> parts[] = {
        {&conversion.header, &content_->header, &header_},
        {&conversion.footer, &content_->footer, &footer_},
    };
    for (const auto& [read, part, reading] : parts) {
        // The conversion decides whether a part exists: without one the slot is emptied, even if
        // fills came for it.
        if (!*read) {
            part->reset();
            continue;
        }
        // A part that had no fills still gets an empty stream. Its encoding can be set this late
        // because kept text is decoded only on replay.
        if (!*part) part->emplace();
        (*part)->setStartsInTwoByteText(survey_.twoByteText);
        reading->finish();
        if (reading->failure()) {
            *failure = *reading->failure();
            return false;
        }
    }
    content_->fontFaces = fontFacesOf(fonts);
    // Reached only when every stream succeeded. The members are moved out, so finish() works once
    // for a reading; a kept main text makes its survey anew from its tokens.
    content_->main = keptMain_ ? MainText(std::move(*keptMain_)) : MainText(std::move(mainAgain_), std::move(survey_));
    return true;
}

std::vector<std::u32string> fontFacesOf(const std::vector<RegisteredFont>& fonts) {
    std::vector<std::u32string> faces;
    // Equal names are not merged, because a font is found by its position.
    for (const RegisteredFont& font : fonts) faces.push_back(faceName(font.descriptor));
    return faces;
}

bool decodeStreamContent(std::span<const uint8_t> bytes, bool twoByteText, StreamContent* content,
                         std::string* problem) {
    *content = StreamContent(twoByteText);
    // Tokens decoded before a fault stay in content when this returns false.
    TokenStreamDecoder decoder([&](const Token& token) { content->append(token); });
    if (decoder.feed(bytes) && decoder.finish()) return true;
    *problem = decoder.problem();
    return false;
}

bool readDocumentContent(const Conversion& conversion, const std::vector<RegisteredFont>& fonts,
                         DocumentContent* content, Failure* failure) {
    // No writer and everything kept: the stored fills take the same path as live ones, without
    // attach().
    DocumentReading reading(content, nullptr, true, true, true);
    for (const FillRecord& fill : conversion.fills) reading.takeMainFill(fill);
    for (const auto& [read, part] : {std::pair{&conversion.header, kTarnHeader}, std::pair{&conversion.footer, kTarnFooter}})
        if (*read)
            for (const FillRecord& fill : (**read).fills) reading.takePartFill(part, fill);
    return reading.finish(conversion, fonts, failure);
}

std::u32string fieldPlaceholder(const Token& field) {
    // Any kind other than the page number is treated as a date.
    return fieldKind(field) == kFieldKindPageNumber ? U"[page]" : U"[date]";
}

std::u32string fieldText(const Token& field, const std::string& date) {
    if (fieldKind(field) == kFieldKindPageNumber || date.empty()) return fieldPlaceholder(field);
    return ascii(date);
}

std::string fieldTextUtf8(const Token& field, const std::string& date) {
    // Must choose as fieldText() does, so that UTF-8 and UTF-32 writers say the same.
    if (fieldKind(field) == kFieldKindPageNumber || date.empty()) return std::string(fieldPlaceholderUtf8(field));
    return date;
}

std::string_view fieldPlaceholderUtf8(const Token& field) {
    return fieldKind(field) == kFieldKindPageNumber ? "[page]" : "[date]";
}

std::u32string objectPlaceholder(const Token& object) { return U"[object " + ascii(object.objectName) + U"]"; }

}  // namespace tarn::convert
