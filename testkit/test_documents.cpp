// SPDX-License-Identifier: MIT
#include "testkit/test_documents.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/counting_allocator.h"
#include "tarnwks/brindlio_api.h"
#include "testkit/document_builder.h"
#include "testkit/host_timing_documents.h"
#include "testkit/negative_run_start_documents.h"
#include "testkit/object_table_builder.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {

namespace {

namespace fs = std::filesystem;

// Added to a text offset to give the range starts of the header and footer document below. Its
// header text, "Head \x02\r\n", is 8 characters long, so the footer starts at 256 + 8 = 264, while
// the range ends 8 and 14 are counted from the start of the text.
constexpr uint32_t kTextStart = 256;

// Converts UTF-16 units to UTF-8, one code point per turn of the loop. Unpaired surrogates become
// U+FFFD, so malformed names still give valid UTF-8.
std::string utf8Of(const uint16_t* units, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = units[i];
        // The test of i + 1 comes before the next unit is read, so a high surrogate at the very
        // end is treated as a lone one and nothing past count is touched.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra increment skips the low half just used.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // The shift binds tighter than the or, so 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, the
            // bytes C3 A9.
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// What is kept of each stream after the enumeration callback returns: the id to select it by, its
// key in the memory document and the number of bytes to read.
struct ListedStream {
    uint32_t entryId;
    std::string path;
    uint64_t size;
};

// The context is the caller's vector of ListedStream. Path components are converted separately and
// joined with '/', so "A" and "B" become "A/B" and a single component gets no slash.
uint32_t TARN_STDCALL collectStream(void* context, const BrindlioStreamInfo* stream) {
    std::string path;
    for (uint32_t c = 0; c < stream->componentCount; ++c) {
        if (c) path += '/';
        path += utf8Of(stream->components[c], stream->componentLengths[c]);
    }
    static_cast<std::vector<ListedStream>*>(context)->push_back({stream->entryId, path, stream->size});
    return 1;
}

// Builds both forms of a document from one builder, so that they hold the same streams. Objects to
// be placed in the main stream must already be in the builder, because its stream is taken here;
// the pointer serves only for the streams that storage objects add beside it.
TestDocument fromBuilder(std::string name, const DocumentBuilder& builder, const ObjectTableBuilder* objects = nullptr) {
    TestDocument document{std::move(name), {}, builder.memoryDocument(), true};
    CompoundFileWriter writer;
    writer.addStream("MN0", builder.stream());
    if (objects) {
        // Added to both forms, before the compound file is built; adding to one alone would make
        // the two disagree.
        objects->addStorageStreams(document.memory);
        objects->addStorageStreams(writer);
    }
    document.compoundFile = writer.build();
    return document;
}

// Body text with every control character the main pump treats apart: tabs, a line break, a
// page break, page-number and date fields, paragraph ends.
const std::string kFormattedText =
    "Reliability\r\n"
    "Bold and italic words\tthen a tab, a line\x0B" "break and a page\x0C"
    "On page \x02 of the report dated \x03.\r\n"
    "A last paragraph in another font.\r\n";

DocumentBuilder formattedDocument() {
    DocumentBuilder b(Variant::FE04);
    b.text(kFormattedText).font(0, "Times New Roman").font(1, "Arial").font(2, "Courier New");
    // Run starts are offsets into the text. "Reliability" and its line end take 13 characters, so
    // the second run opens the second paragraph; 21 characters later, at 34, the third begins on
    // the tab.
    b.charRun(0, CharProps{.font = 1, .halfPoints = 32, .bold = true})
        .charRun(13, CharProps{.halfPoints = 24, .colorIndex = 6, .bold = true, .italic = true})
        .charRun(34, CharProps{.halfPoints = 20, .underline = true, .strikeout = true})
        .charRunWithoutRecord(60)
        .charRun(80, CharProps{.font = 2, .halfPoints = 18, .colorIndex = 2});
    b.paraRun(0, para::alignment(1) + para::word(18, 720) + para::word(22, 240))
        .paraRun(13, para::word(17, 360) + para::word(20, 180) + para::tabs({}, {{1440, 0x09}, {2880, 0x1A}}))
        .paraRun(80, para::alignment(3) + para::word(21, 1) + para::word(23, 120));
    return b;
}

// A long text over many property pages and many fills: page reloads and run starts at fill ends.
DocumentBuilder manyPagesDocument() {
    DocumentBuilder b(Variant::FE06);
    std::string text;
    for (int line = 0; text.size() < 40000; ++line)
        text += "Line " + std::to_string(line) + (line % 7 == 3 ? "\tcolumn\r\n" : " of a long document.\r\n");
    b.text(text).font(0, "Times New Roman").font(1, "Arial");
    // Low limits spread the runs over several pages: steps of 997 give 41 character runs, five
    // pages at nine each, and steps of 1511 give 27 paragraph runs, four pages at seven each.
    b.charRunsPerPage(9).paraRunsPerPage(7);
    // The step ignores line ends, so formatting can change in mid-line. Neighbouring runs differ
    // in font, size and colour, which makes a run applied at the wrong place show in the output.
    for (uint32_t at = 0, i = 0; at < text.size(); at += 997, ++i)
        b.charRun(at, CharProps{.font = static_cast<uint8_t>(i % 2), .halfPoints = static_cast<uint8_t>(16 + i % 12),
                                .colorIndex = static_cast<uint8_t>(i % 16), .bold = i % 3 == 0});
    // The tab position 720 + i is different in each run, so properties taken from the wrong run
    // can be told apart.
    for (uint32_t at = 0, i = 0; at < text.size(); at += 1511, ++i)
        b.paraRun(at, para::alignment(static_cast<uint8_t>(i % 4)) + para::word(18, static_cast<uint16_t>(i * 10)) +
                          para::tabs({}, {{static_cast<uint16_t>(720 + i), 0x08}}));
    return b;
}

}  // namespace

std::vector<TestDocument> builtDocuments() {
    std::vector<TestDocument> documents;
    documents.push_back(fromBuilder("formatted FE04", formattedDocument()));
    documents.push_back(fromBuilder("many pages FE06", manyPagesDocument()));

    // Formatted header and footer ranges, their references and the page setup that announces them.
    documents.push_back(fromBuilder(
        "header and footer ranges FE06",
        DocumentBuilder(Variant::FE06)
            .text("Head \x02\r\nFoot\r\nThe body of the document.\r\n")
            .headerRangeStart(kTextStart)
            .footerRangeStart(kTextStart + 8)
            .rangeEnds(8, 14)
            .font(0, "Arial")
            .charRun(0, CharProps{.halfPoints = 18, .italic = true})
            .charRun(14, CharProps{.halfPoints = 24})
            .paraRun(0, para::alignment(1))
            .paraRun(14, para::word(18, 360))
            .page(WorksPage{.noFooterOnFirstPage = true})));

    // Stored header and footer strings with their ampersand codes.
    documents.push_back(fromBuilder("stored strings FE04", DocumentBuilder(Variant::FE04)
                                                                .text("Body text under a stored header.\r\n")
                                                                .headerString(8192, 20)
                                                                .setBytes(8192, "Page &p of &f &d &&")
                                                                .footerString(8300, 11)
                                                                .setBytes(8300, "&cCentred &t")
                                                                .page({})));

    // Objects of every kind: in-stream records of the three types and a storage object.
    ObjectTableBuilder objects;
    // Four objects are added, as many as the 0x07 characters in the text below. Their sizes range
    // from 14 to 5000 bytes.
    objects.inStream(1, 10, 20, std::string(300, 'p'))
        .inStream(2, 30, 40, "metafile bytes")
        .skipped(7)
        .inStream(3, 50, 60, std::string(5000, 'q'))
        .inStorage(70, 80, 12, std::string(2000, 'o'));
    DocumentBuilder withObjects(Variant::FE04);
    // The literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // the b of "between" and the a of "and" would become part of the escape.
    withObjects.text("Before\x07" "between\x07" "and\x07" "after\x07" "the end.\r\n").font(0, "Arial");
    // Has to come before fromBuilder, which copies the builder's stream. The same objects are
    // passed there again for the streams of the storage object.
    objects.placeInto(withObjects, 16384);
    documents.push_back(fromBuilder("objects FE04", withObjects, &objects));

    documents.push_back(fromBuilder(
        "two-byte text", DocumentBuilder(Variant::Chunk)
                             .text16(u"Two-byte text: caf\u00e9, \u20ac, \u4e2d\u6587\r\nSecond paragraph.\r\n\r\n")));

    // Ranges whose sub-streams once read differently depending on when the host opened them,
    // and what the walk through the text once lost.
    for (auto& [name, builder] : hostTimingDocuments()) documents.push_back(fromBuilder(name, builder));
    for (auto& [name, builder] : negativeRunStartDocuments()) documents.push_back(fromBuilder(name, builder));
    return documents;
}

std::string fixtureDirectory() { return TARN_SHARED_FIXTURES_DIR; }

// Gathers the paths first, then loads them in sorted order. Files the storage library cannot read
// are left out rather than reported, so a shorter result is not an error here.
std::vector<TestDocument> fixtureDocuments() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const char* folder : {"works", "cfb"}) {
        const fs::path dir = fs::path(fixtureDirectory()) / folder;
        // A missing folder is passed over, and the error_code overload keeps the test from
        // throwing.
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file() && entry.path().extension() != ".streams" && entry.path().extension() != ".md")
                files.push_back(entry.path());
    }
    const fs::path sample = fs::path(TARN_SOURCE_DIR) / "samples" / "sample.wps";
    if (fs::exists(sample, ec)) files.push_back(sample);
    // Directory iteration has no specified order; sorting keeps the sequence of documents the same
    // from run to run.
    std::sort(files.begin(), files.end());

    std::vector<TestDocument> documents;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        TestDocument document;
        document.name = file.filename().string();
        document.compoundFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::optional<MemoryDocument> memory = memoryDocumentOf(document.compoundFile);
        if (!memory) continue;
        document.memory = std::move(*memory);
        // Keys are whole paths, so only a stream with exactly one of these names counts;
        // "Sub/CONTENTS" would not.
        document.isWorksDocument = document.memory.streams.count("MN0") || document.memory.streams.count("CONTENTS");
        documents.push_back(std::move(document));
    }
    return documents;
}

// The streams are listed first and read afterwards, all through one handle. The result is all or
// nothing: a failure at any stream discards those already read.
std::optional<MemoryDocument> memoryDocumentOf(const std::vector<uint8_t>& compoundFile) {
    // The library opens documents by path, so the bytes need a real file. Declared before the
    // handle, the file and the allocator both outlive it and are destroyed only after the document
    // is closed.
    const TemporaryFile file(compoundFile, ".cfb");
    host::CountingAllocator allocator;
    StorageIo io{};
    brindlioFillStorageIo(&io);
    uint32_t status = 0;
    StorageHandle handle = brindlioOpenDocumentWithStatus(file.c_str(), allocator.block(), &status);
    if (!handle) return std::nullopt;
    std::vector<ListedStream> listed;
    bool ok = brindlioEnumerateStreams(handle, &collectStream, &listed) != 0;
    MemoryDocument document;
    // A failure breaks out of the loop instead of returning, so that the handle is still closed
    // below.
    for (const ListedStream& stream : listed) {
        if (!ok) break;
        std::vector<uint8_t> bytes(static_cast<size_t>(stream.size));
        // The read acts on the stream just selected, so it is tried only if selecting succeeded.
        // An empty stream needs no read, and a short read counts as failure: 90 bytes of a
        // 100-byte stream reject the document.
        ok = brindlioSelectStreamByEntry(handle, stream.entryId) != 0 &&
             (bytes.empty() || io.read(handle, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size());
        document.streams[stream.path] = std::move(bytes);
    }
    // Closed before the result is examined, so success and failure both release the handle.
    io.closeDocument(handle);
    if (!ok) return std::nullopt;
    return document;
}

}  // namespace tarn::testing
