// SPDX-License-Identifier: MIT
// The documents the conversion benchmarks read: each kind of text at several sizes, stated with
// the tests' document builder and written as compound files (stream "MN0"). They are large, so
// they are written once per run into a folder of their own and never kept.
//
// Run-dense documents meet a limit of the file format. Property pages are addressed by 16-bit
// page numbers (page p lies at stream offset p * 128, so every page must lie in the first 8 MiB
// of the stream), a bin table's size is a 16-bit byte count (at most 10,921 pages), and a page
// holds only the runs whose positions, offset bytes and records fit its 128 bytes. A run every
// 16 bytes therefore exists only for a few megabytes of text; maxTextBytes says how many.
#ifndef TARN_BENCH_BENCH_DOCUMENTS_H
#define TARN_BENCH_BENCH_DOCUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::bench {

enum class DocumentKind {
    PlainText,      // words and spaces, a paragraph end every 512 bytes
    CharacterRuns,  // plain text with a character run every 16 bytes, bold and plain in turn
    ParagraphRuns,  // plain text with a paragraph run every 16 bytes, two records in turn, one with tab stops
    DenseControls,  // a tab, a field or a paragraph end every few bytes
    TwoByteText,    // the chunk variant: UTF-16 text with some letters beyond Latin-1
    DateFields,     // date fields, a paragraph end after every 1,022: the most tokens a byte of text writes
    OneParagraph,   // words and spaces in one paragraph, ended at the text's end: what a layout holds at once
};

struct DocumentKindInfo {
    DocumentKind kind;
    const char* name;  // for file names and benchmark names
    uint32_t textStart;  // the stream offset of the text's first byte
    // Timed by the conversion benchmarks; the others are for the whole-process memory alone.
    bool timed = true;
};

const std::vector<DocumentKindInfo>& documentKinds();
const DocumentKindInfo& kindInfo(DocumentKind kind);

// The largest text the format lets this kind have: the text size limit of the stream for the
// kinds without runs, the page and bin-table limits above for the run-dense ones.
uint64_t maxTextBytes(DocumentKind kind);

// The text sizes measured for a kind: 1, 16, 64 and 256 MiB, or for a run-dense kind 1 MiB and
// its largest possible size, or for date fields 256 KiB, 1 MiB and 8 MiB, or for one paragraph
// 1 and 16 MiB.
std::vector<uint64_t> measuredTextSizes(DocumentKind kind);

struct BenchDocument {
    DocumentKind kind;
    uint64_t textBytes;
    std::string path;
};

// "1mib", "3.50mib": a text size in MiB, for names.
std::string sizeLabel(uint64_t textBytes);

// "plain-1mib.wps", "char-runs-3.50mib.wps"; the same name in every run, so that the shell
// script and the benchmark find each other's files.
std::string documentFileName(DocumentKind kind, uint64_t textBytes);

// Writes the document into `folder` unless a file of that name is there already; throws
// std::runtime_error when it cannot, or when the builder's pages would break the limits above.
BenchDocument writeBenchDocument(const std::string& folder, DocumentKind kind, uint64_t textBytes);

}  // namespace tarn::bench

#endif
