// SPDX-License-Identifier: MIT
// A document converted and written out: plain text goes out as the document is read, and nothing
// the writers say depends on where the reader's fills end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "convert/document_rendering.h"
#include "host/document_session.h"
#include "tests/support/converter_test_support.h"
#include "testkit/document_builder.h"
#include "testkit/format_documents.h"
#include "testkit/object_table_builder.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {
namespace {

struct Rendered {
    bool converted = false;
    std::string problem;
    std::string out;
    // How much of the output the stream had when each main fill came.
    std::vector<std::streamoff> writtenAtEachFill;
};

Rendered render(const std::string& path, const convert::RenderSettings& settings, uint32_t bufferCapacity = 0) {
    std::ostringstream out;
    Rendered result;
    convert::DocumentRendering rendering(out, settings);
    host::ConversionOptions options;
    options.bufferCapacity = bufferCapacity;
    options.onMainFill = [&](const host::FillRecord&) { result.writtenAtEachFill.push_back(out.tellp()); };
    host::Failure failure;
    result.converted = rendering.convert(path, options, &failure);
    if (!result.converted) result.problem = host::failureText(failure);
    if (result.converted) rendering.finish();
    result.out = out.str();
    return result;
}

convert::RenderSettings textSettings(bool header, bool footer) {
    convert::RenderSettings settings;
    settings.textParts = {header, footer};
    return settings;
}

convert::RenderSettings pageSettings() {
    convert::RenderSettings settings;
    settings.format = convert::OutputFormat::kHtml;
    return settings;
}

convert::RenderSettings markdownSettings() {
    convert::RenderSettings settings;
    settings.format = convert::OutputFormat::kMarkdown;
    return settings;
}

TEST(DocumentRenderingTest, PlainTextGoesOutAsTheDocumentIsReadAndWhatWaitsGoesOutAtTheEnd) {
    std::string text;
    while (text.size() < (size_t{1} << 20)) text += "A line of the document with a date \x03 in it.\r\n";
    const TemporaryFile file = DocumentBuilder(Variant::FE04).text(text).writeCompoundFile();
    struct Case {
        const char* name;
        convert::RenderSettings settings;
        bool streamed;
    };
    const Case cases[] = {
        {"plain text", textSettings(false, false), true},
        {"plain text and the footer after it", textSettings(false, true), true},
        {"plain text after the header", textSettings(true, false), false},
        {"a page", pageSettings(), false},
        {"Markdown", markdownSettings(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered result = render(file.path(), c.settings);
        ASSERT_TRUE(result.converted) << result.problem;
        ASSERT_GT(result.writtenAtEachFill.size(), 32u);
        const std::streamoff beforeTheLastFill = result.writtenAtEachFill.back();
        if (c.streamed) {
            // All but the last fill's text and a buffer of 64 KiB is out before the last fill.
            EXPECT_GT(beforeTheLastFill, static_cast<std::streamoff>(result.out.size()) - (200 << 10));
        } else {
            EXPECT_EQ(beforeTheLastFill, 0);
        }
    }
}

// Fills end at other places at other capacities: inside runs of text, between the two units of
// a surrogate pair, among fields and formatting.
TEST(DocumentRenderingTest, WhereTheFillsEndChangesNothing) {
    std::u16string twoByte;
    for (int i = 0; twoByte.size() < 30000; ++i)
        twoByte += i % 5 == 0 ? u"\U0001F600" : i % 7 == 0 ? u"\xD800" : i % 11 == 0 ? u"\r\n" : u"caf\u00e9 ";
    std::string singleByte;
    for (int i = 0; singleByte.size() < 30000; ++i)
        singleByte += i % 9 == 0 ? "\x03\x02\t" : i % 13 == 0 ? "\r\n" : i % 17 == 0 ? "\x0C" : "w\xE9rds ";
    DocumentBuilder formatted(Variant::FE04);
    formatted.text(singleByte).font(0, "Arial").font(1, "Courier New").headerString(40000, 7).setBytes(40000, "Page &p");
    for (uint32_t at = 0; at < singleByte.size(); at += 97)
        formatted.charRun(at, CharProps{.font = static_cast<uint8_t>(at % 2), .bold = at % 3 == 0});
    for (uint32_t at = 0; at < singleByte.size(); at += 301) formatted.paraRun(at, para::alignment(static_cast<uint8_t>(at % 4)));
    const TemporaryFile documents[] = {DocumentBuilder(Variant::Chunk).text16(twoByte).writeCompoundFile(),
                                       formatted.writeCompoundFile()};
    const convert::RenderSettings settings[] = {textSettings(false, false), textSettings(true, true), pageSettings()};
    for (const TemporaryFile& document : documents) {
        for (const convert::RenderSettings& setting : settings) {
            const Rendered usual = render(document.path(), setting);
            ASSERT_TRUE(usual.converted) << usual.problem;
            for (const uint32_t capacity : {4096u, 4097u, 4099u, 5001u, 65536u}) {
                SCOPED_TRACE(std::to_string(capacity) + " bytes a fill");
                const Rendered other = render(document.path(), setting, capacity);
                ASSERT_TRUE(other.converted) << other.problem;
                EXPECT_EQ(other.out, usual.out);
            }
        }
    }
}

// A paragraph whose markup grows past what the office writers hold before they start it early
// (office_paragraphs.h) even without its text, tabs as it is, with a run of its own at its end:
// a pass over it names the run's style after the paragraph's, as the paragraph started early.
TemporaryFile longParagraphDocument() {
    std::string text = "Before.\r\n";
    const uint32_t tabs = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 110000; ++i) text += "x\t";
    const uint32_t end = static_cast<uint32_t>(text.size());
    text += "the end in bold\r\n";
    return DocumentBuilder(Variant::FE04)
        .text(text)
        .paraRun(tabs, para::tabs({}, {{2160, 0x08}}))
        .charRun(end, CharProps{.bold = true})
        .writeCompoundFile();
}

// Every format of the table (output_formats.h) through its writer, and plain text with its header
// and footer; a zip package exactly for the formats the table says are packages. ODT's styles,
// gathered as the document is first read, are those of a pass of their own over the main text,
// or that pass is made, as for a paragraph that starts early.
TEST(DocumentRenderingTest, TheStreamingFormIsTheWholeDocumentForm) {
    // The long paragraph is there for ODT, whose styles its early start changes.
    const std::pair<TemporaryFile, bool> files[] = {{formattedDocument().writeCompoundFile(), true},
                                                    {longParagraphDocument(), false}};
    std::vector<convert::RenderSettings> everySetting = {textSettings(true, true), pageSettings()};
    for (const convert::OutputFormatEntry& format : convert::outputFormats()) {
        convert::RenderSettings settings = pageSettings();
        settings.format = format.format;
        everySetting.push_back(settings);
    }
    for (const auto& [file, everyFormat] : files) {
        for (const convert::RenderSettings& settings : everySetting) {
            if (!everyFormat && settings.format != convert::OutputFormat::kOdt) continue;
            SCOPED_TRACE(file.path() + ": " + convert::outputFormat(settings.format).name);
            host::DocumentSession session;
            convert::DocumentContent content;
            host::Failure failure;
            ASSERT_TRUE(convert::convertToContent(file.path(), {}, session, &content, &failure)) << host::failureText(failure);
            std::ostringstream streamed;
            const convert::DocumentRendered rendered = convert::renderDocumentTo(streamed, file.path(), settings);
            ASSERT_FALSE(rendered.failure) << host::failureText(rendered.failure);
            EXPECT_EQ(streamed.str(), convert::renderDocument(content, settings, file.path()));
            EXPECT_EQ(streamed.str().rfind("PK\x03\x04", 0) == 0, convert::isPackageFormat(settings.format));
        }
    }
    std::ostringstream nothing;
    const convert::DocumentRendered missing = convert::renderDocumentTo(nothing, "/nonexistent/a.wps", textSettings(false, false));
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->reason, host::FailureReason::kNoSuchFile);
    EXPECT_EQ(host::failureText(missing.failure), "no such file");
}

// A document with a picture (a GIF's first bytes are all the signature needs) and another object.
TemporaryFile documentWithObjects() {
    // The two 0x07 characters in the text are the places of the two objects, in the same order.
    // The GIF's length is given explicitly because its bytes contain zeros, at which a plain
    // literal would be cut.
    ObjectTableBuilder objects;
    objects.inStream(1, 10, 20, std::string("GIF89a\x01\x00\x01\x00", 10)).inStream(1, 30, 40, "other");
    DocumentBuilder document(Variant::FE04);
    document.text("A\x07 B\x07.\r\n");
    objects.placeInto(document, 16384);
    return document.writeCompoundFile();
}

TEST(DocumentRenderingTest, ObjectsArePlacedBeforeThePageIsWrittenOrEmbeddedInIt) {
    const TemporaryFile file = documentWithObjects();
    convert::RenderSettings settings;
    settings.format = convert::OutputFormat::kHtml;
    std::vector<std::string> seen;
    settings.placeObjects = [&](const std::vector<host::ObjectRead>& objects, std::vector<std::string>* links,
                                host::Failure*) {
        for (const host::ObjectRead& object : objects) {
            seen.emplace_back(object.bytes.begin(), object.bytes.end());
            links->push_back("objects/" + std::to_string(links->size()));
        }
        return true;
    };
    std::ostringstream page;
    const convert::DocumentRendered placed = convert::renderDocumentTo(page, file.path(), settings);
    ASSERT_FALSE(placed.failure) << host::failureText(placed.failure);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string("GIF89a\x01\x00\x01\x00", 10), "other"}));
    EXPECT_NE(page.str().find("<img class=\"object\" src=\"objects/0\" alt=\"[object 0]\">"), std::string::npos) << page.str();
    EXPECT_NE(page.str().find("<a class=\"object\" href=\"objects/1\">[object 1]</a>"), std::string::npos) << page.str();

    // A place that cannot take them fails the document, with its reason.
    settings.placeObjects = [](const std::vector<host::ObjectRead>&, std::vector<std::string>*, host::Failure* why) {
        *why = host::otherFailure("no room");
        return false;
    };
    std::ostringstream failed;
    const convert::DocumentRendered unplaced = convert::renderDocumentTo(failed, file.path(), settings);
    EXPECT_EQ(host::failureText(unplaced.failure), "no room");
    ASSERT_TRUE(unplaced.failure);
    EXPECT_STREQ(host::failureCode(*unplaced.failure), "other");

    // Embedded, the page needs nothing beside it.
    settings.placeObjects = nullptr;
    settings.embedObjects = true;
    std::ostringstream embedded;
    const convert::DocumentRendered embeddedRendering = convert::renderDocumentTo(embedded, file.path(), settings);
    ASSERT_FALSE(embeddedRendering.failure) << host::failureText(embeddedRendering.failure);
    EXPECT_NE(embedded.str().find("<img class=\"object\" src=\"data:image/gif;base64,R0lGODlhAQABAA==\""), std::string::npos)
        << embedded.str();
    EXPECT_NE(embedded.str().find("download=\"object-1.bin\" href=\"data:application/octet-stream;base64,b3RoZXI=\""),
              std::string::npos);
}


// A reading that takes no objects finds the header's, the footer's and the objects'
// announcements in its own walk of each fill, not in the host's second scan: it finds what that
// scan finds, in documents with page layouts, references, headers, footers and objects, in
// small fills and in large.
TEST(DocumentRenderingTest, TheReadingsWalkAnnouncesWhatTheHostsScanDoes) {
    size_t withObjects = 0, withParts = 0;
    for (const auto& [name, builder] : formatDocuments()) {
        SCOPED_TRACE(name);
        const TemporaryFile file = builder.writeCompoundFile();
        for (uint32_t capacity : {uint32_t{kTarnMinimumBufferCapacity}, uint32_t{0}}) {
            host::HeaderFooterAnnouncement scanned;
            host::ConversionOptions options;
            options.bufferCapacity = capacity;
            options.onMainFill = [&](const host::FillRecord& fill) { host::scanAnnouncements(fill.bytes, &scanned); };
            host::DocumentSession session;
            convert::DocumentContent content;
            host::Failure failure;
            ASSERT_TRUE(convert::convertToContent(file.path(), options, session, &content, &failure))
                << host::failureText(failure);
            const host::HeaderFooterAnnouncement& found = session.conversion().announced;
            EXPECT_EQ(found.sawPageLayout, scanned.sawPageLayout);
            EXPECT_EQ(found.headerKind, scanned.headerKind);
            EXPECT_EQ(found.footerKind, scanned.footerKind);
            EXPECT_EQ(found.headerReferenced, scanned.headerReferenced);
            EXPECT_EQ(found.footerReferenced, scanned.footerReferenced);
            EXPECT_EQ(found.objectNames, scanned.objectNames);
            withObjects += !found.objectNames.empty();
            withParts += session.conversion().header || session.conversion().footer;
        }
    }
    EXPECT_GT(withObjects, 0u) << "the documents name objects";
    EXPECT_GT(withParts, 0u) << "the documents have headers or footers read from their announcements";
}

// The formats that say something before the main text read it a second time as they write it,
// and the second reading must give what the first did: a document whose bytes change between the
// two fails, for each of them, rather than giving a file whose head and body disagree. Plain text
// without its header and Markdown read the document once and are done before the change. A
// document of at most 64 KiB is read whole when it is opened, and every reading of it reads
// those bytes: it gives its first bytes in every format, whatever happens to the file after.
TEST(DocumentRenderingTest, ADocumentThatChangesBetweenItsReadingsFailsTheFormatsThatReadItTwice) {
    const std::string padding(70 * 1024, 'x');  // past what an opened document holds in memory
    const auto document = [](const std::string& body) {
        return DocumentBuilder(Variant::FE04).text("Top\r\n" + body + "\r\n").headerRangeStart(256)
            .font(0, "Arial").compoundFile();
    };
    struct Case {
        const char* name;
        convert::RenderSettings settings;
        bool readOnce;  // a format that reads the document once
    };
    std::vector<Case> cases = {{"text", textSettings(false, false), true},
                               {"text --header", textSettings(true, false), false},
                               {"md", markdownSettings(), true}};
    for (const convert::OutputFormatEntry& format : convert::outputFormats()) {
        if (format.format == convert::OutputFormat::kText || format.format == convert::OutputFormat::kMarkdown) continue;
        convert::RenderSettings settings;
        settings.format = format.format;
        cases.push_back({format.name, settings, false});
    }
    const TemporaryDirectory scratch;
    for (const bool large : {true, false}) {
        // The change comes at the end of the text: the second reading is checked against the first
        // by its fill count, its length and its last fill (cheap, and what a file rewritten or
        // grown under the reading changes).
        const std::string head = large ? padding + "\r\n" : "";
        const std::vector<uint8_t> first = document(head + "First body"), second = document(head + "Other body");
        ASSERT_EQ(first.size(), second.size());
        ASSERT_EQ(first.size() > 64 * 1024, large);
        const std::filesystem::path path = scratch / (large ? "changing-large.wps" : "changing-small.wps");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (large ? ", larger than 64 KiB" : ", held whole"));
            writeWholeFile(path, first);
            std::ostringstream expected;
            if (!large || c.readOnce) {
                // What the format gives of the first bytes, read in one go.
                convert::DocumentRendering reference(expected, c.settings);
                host::Failure failure;
                ASSERT_TRUE(reference.convert(path.string(), {}, &failure)) << host::failureText(failure);
                ASSERT_TRUE(reference.finish(nullptr, &failure)) << host::failureText(failure);
            }
            std::ostringstream out;
            convert::DocumentRendering rendering(out, c.settings);
            host::Failure failure;
            ASSERT_TRUE(rendering.convert(path.string(), {}, &failure)) << host::failureText(failure);
            // Written over in place: the rendering's open file reads the new bytes.
            writeWholeFile(path, second);
            const bool finished = rendering.finish(nullptr, &failure);
            if (!large || c.readOnce) {
                EXPECT_TRUE(finished) << host::failureText(failure);
                EXPECT_EQ(out.str(), expected.str());
            } else {
                EXPECT_FALSE(finished);
                EXPECT_EQ(failure.reason, host::FailureReason::kInternal);
                EXPECT_NE(host::failureText(failure).find("read a second time"), std::string::npos) << host::failureText(failure);
            }
        }
    }
}

}  // namespace
}  // namespace tarn::testing
