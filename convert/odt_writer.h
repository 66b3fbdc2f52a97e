// SPDX-License-Identifier: MIT
// A converted document as an ODT file (OpenDocument Text): a zip package whose first member is
// `mimetype`, stored, then content.xml (the main text and the automatic styles of its paragraphs
// and runs), styles.xml (the default style, the page layout with the page's size and margins,
// and the master page that holds the header and the footer), meta.xml and META-INF/manifest.xml.
//
// Paragraphs carry their indents, alignment, spacing and tab stops (type, position, leader); runs
// their font, size, colour, bold, italic, underline and strike-through; the page-number field is
// a text:page-number field and the date field a text:date field, each showing the placeholder of
// the plain text until the word processor updates it. A page break starts a new paragraph that
// breaks the page before it (ODF has no page break inside a paragraph). Embedded objects that
// are images are pictures in Pictures/ (see office_objects.h).
//
// Tab stops are measured from the paragraph's left indent in ODF, as LibreOffice places them,
// and from the page's left margin in the token stream: each stop is moved by the indent, and a
// stop left of the indent, where no tab of the paragraph can go, is left out. The header and the
// footer stand inside the page's margins, as ODF places them.
#ifndef TARN_CONVERT_ODT_WRITER_H
#define TARN_CONVERT_ODT_WRITER_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "convert/document_content.h"
#include "convert/document_rendering.h"
#include "convert/office_objects.h"

namespace tarn::convert {

using host::Failure;

// content.xml's automatic styles come before the main text. They are gathered from the main text
// as the document's first reading gives it, which spares the package a reading of the main text
// of their own: a sink for the main text of that reading (DocumentReading), finished when it
// ends. What it gathered is what a pass of its own over the main text would have, unless the
// main text names an object (whether it is a picture is known only once the objects are read),
// holds a paragraph whose markup grows large enough to start it early (which needs the whole
// reading's survey), or the fonts registered change after the main text began; the writer then
// makes that pass after all.
class OdtStylesGathering : public ContentSink {
public:
    // fontFaces: the face names of the fonts registered (fontFacesOf), asked for at the main
    // text's start.
    explicit OdtStylesGathering(std::function<std::vector<std::u32string>()> fontFaces);
    ~OdtStylesGathering() override;
    OdtStylesGathering(const OdtStylesGathering&) = delete;
    OdtStylesGathering& operator=(const OdtStylesGathering&) = delete;

    void text(std::u32string_view characters) override;
    void textUtf8(std::string_view utf8) override;
    void token(const Token& token) override;
    // The main text has ended.
    void finish();

    struct Gathered;
    // What was gathered, when it stands for the pass over a document whose fonts are fontFaces;
    // null otherwise.
    const Gathered* gathered(const std::vector<std::u32string>& fontFaces) const;

private:
    // The pass, made at the main text's start; null once it has stopped.
    Gathered* going();
    void stopWhenHeld();
    // The pass cannot stand for one of its own: it ends, and what it gathered goes.
    void stop();

    std::function<std::vector<std::u32string>()> fontFaces_;
    std::unique_ptr<Gathered> gathered_;
    bool stopped_ = false;
    bool finished_ = false;
};

// Writes the package to out. False, and why in *failure, when the zip library
// fails ("out of memory" when memory ran out); out then holds part of the package at most, which
// the caller throws away. The settings' title, when
// given, becomes the document's title in meta.xml. Every object is left out.
bool writeOdt(const DocumentContent& content, const RenderSettings& settings, std::ostream& out, Failure* failure);
// The same, with the images among the objects the conversion read.
// styles: what the first reading gathered of content.xml's automatic styles, or null.
bool writeOdt(const DocumentContent& content, const RenderSettings& settings, const OfficeObjects& objects,
              std::ostream& out, Failure* failure, const OdtStylesGathering* styles = nullptr);

}  // namespace tarn::convert

#endif
