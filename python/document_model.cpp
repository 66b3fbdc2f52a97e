// SPDX-License-Identifier: MIT
#include "python/document_model.h"

#include "convert/document_content.h"
#include "convert/office_paragraphs.h"
#include "host/document_session.h"
#include "host/text_decoding.h"
#include "host/text_recovery.h"

namespace tarn::python {

using convert::CharacterFormat;
using convert::ParagraphFormat;
using host::Failure;
using host::Token;

namespace {

// Collects a stream's paragraphs: each run of one format joined, whatever the pieces the text
// came in.
class ParagraphCollector final : public convert::OfficeParagraphs {
public:
    // The finished paragraphs in stream order; paragraphsOf moves them out once write has
    // returned.
    std::vector<ParagraphModel> paragraphs;

private:
    // Joins characters to the last run when the format is equal, and starts a new run when it is
    // not: "a", a tab and "b", all in one format, end as the single run "a\tb". Empty input is
    // dropped, so no run is ever without text.
    void add(std::u32string_view characters, const CharacterFormat& format) {
        if (characters.empty()) return;
        if (runs_.empty() || !(runs_.back().format == format)) runs_.push_back({{}, format});
        runs_.back().text += host::toUtf8(characters);
    }
    // A paragraph's runs are the model's: it is kept whole, never started early.
    size_t heldBytes() const override { return 0; }
    void startEarly(const ParagraphFormat&, uint32_t) override {}
    void handOnHeld() override {}
    // A page break therefore stays inside its paragraph, as the "\f" that pageBreak adds.
    bool pageBreakEndsParagraph() const override { return false; }
    // The same joining rule as add, for text that is UTF-8 already and needs no conversion.
    void runText(std::string_view utf8, const CharacterFormat& format) override {
        if (utf8.empty()) return;
        if (runs_.empty() || !(runs_.back().format == format)) runs_.push_back({{}, format});
        runs_.back().text += utf8;
    }
    void tab(const CharacterFormat& format) override { add(U"\t", format); }
    void lineBreak(const CharacterFormat& format) override { add(U"\n", format); }
    void pageBreak(const CharacterFormat& format) override { add(U"\f", format); }
    void field(const Token& field, const CharacterFormat& format) override { add(convert::fieldPlaceholder(field), format); }
    void object(const Token& object, size_t, const CharacterFormat& format) override {
        add(convert::objectPlaceholder(object), format);
    }
    // The format comes after the runs it belongs to, so this closes what runs_ has gathered. A
    // paragraph without text is kept too, with no runs. The clear makes runs_ surely empty again
    // after the move.
    void paragraph(const ParagraphFormat& format, uint32_t leader) override {
        paragraphs.push_back({std::move(runs_), format, leader});
        runs_.clear();
    }

    // The runs of the paragraph still open; only paragraph() hands them over.
    std::vector<RunModel> runs_;
};

std::vector<ParagraphModel> paragraphsOf(const convert::TokenSource& stream) {
    ParagraphCollector collector;
    collector.write(stream);
    return std::move(collector.paragraphs);
}

// One reading, with every stream kept and the objects' bytes (no more of them than the document
// holds, as the tool reads them), through the view without `tablesDropped` when that is not 0.
bool readOnce(const host::OpenedDocument& document, uint32_t tablesDropped, host::DocumentSession& session,
              convert::DocumentContent* content, Failure* failure) {
    host::ConversionOptions options;
    options.readObjects = true;
    options.keepObjectBytes = true;
    options.objectBytesLimit = document.size();
    // The main text kept whole: a document's model holds all of its paragraphs anyway.
    convert::DocumentReading reading(content, nullptr, true, true, /*keepMain=*/true);
    // Has to come before the conversion, which is given these same options.
    reading.attach(options);
    const bool converted = tablesDropped ? session.convertTextOnly(document, tablesDropped, failure, options)
                                         : session.convert(document, failure, options);
    // finish runs only after a conversion that succeeded; otherwise *failure stays as the
    // conversion left it.
    return converted && reading.finish(session.conversion(), session.host().fonts(), failure);
}

}  // namespace

// Writes to *model only once a reading has succeeded, so a false return leaves it untouched.
bool readDocumentModel(const host::OpenedDocument& document, DocumentModel* model, Failure* failure) {
    auto session = std::make_unique<host::DocumentSession>();
    auto content = std::make_unique<convert::DocumentContent>();
    if (!readOnce(document, 0, *session, content.get(), failure)) {
        // The plan is made from what the failed conversion left behind, so the first session must
        // live until here and is replaced only afterwards.
        const std::optional<host::TextRecovery> recovery = host::planTextRecovery(session->conversion(), document);
        if (!recovery) return false;
        session = std::make_unique<host::DocumentSession>();
        content = std::make_unique<convert::DocumentContent>();
        // The second reading's failure is dropped: the caller is told why the first one failed,
        // which is the document's real trouble.
        Failure again;
        if (!readOnce(document, recovery->tables, *session, content.get(), &again) ||
            !host::gaveTheWholeText(session->conversion()))
            return false;
    }
    model->paragraphs = paragraphsOf(content->main);
    // A document without a header keeps nullopt, which is not the same as a header with no
    // paragraphs.
    if (content->header) model->header = paragraphsOf(*content->header);
    if (content->footer) model->footer = paragraphsOf(*content->footer);
    model->page = convert::documentPage(content->main);
    // The order must stay as it is, since a run's format names its font by the index in this list.
    for (const std::u32string& face : content->fontFaces) model->fonts.push_back(host::toUtf8(face));
    for (const host::ObjectRead& read : session->conversion().objects) {
        // An object that was not read whole stays in the list with its name, but with no bytes, so
        // a partial one is never taken for complete.
        ObjectModel object{read.name, {}, read.whole()};
        if (object.whole) object.bytes = read.bytes;
        model->objects.push_back(std::move(object));
    }
    return true;
}

}  // namespace tarn::python
