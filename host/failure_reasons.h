// SPDX-License-Identifier: MIT
// Why a document cannot be converted, as the tool says it: one sentence after "tarn: FILE: "
// for a person, and a short stable word for a program (the error_code of tarn convert's report).
// Every sentence begins with its reason's fixed words and may go on with what was found
// ("compound file damaged: a sector chain loops"). A failure travels as a value, its reason and
// what was found (Failure below), and is worded only where it is said: the tool's line on
// standard error, the report's reason and error_code, the web page's message.
//
// The reader itself only says "failed": the reasons come from what the host can see around it,
// the file, the storage library's status, the streams, the document header (document_probe.h).
#ifndef TARN_HOST_FAILURE_REASONS_H
#define TARN_HOST_FAILURE_REASONS_H

#include <optional>
#include <string>
#include <string_view>

namespace tarn::host {

enum class FailureReason {
    kNoSuchFile,        // no-such-file: nothing at the path
    kNotRegularFile,    // not-regular-file: a directory, a pipe, a device
    kIoError,           // io-error: the system refused to open or read it
    kEmpty,             // empty: a file of no bytes
    kNotCompound,       // not-compound: no compound-file signature (a text file, say)
    kDamaged,           // damaged: the compound file's own structures are broken
    kNoWorksStream,     // no-works-stream: a compound file with neither MN0 nor CONTENTS
    kUnknownHeader,     // unknown-header: the document stream does not begin as a Works one
    // Files of Works' neighbours, told by their own signs (neighbour_files.h); where the signs
    // are weak the file keeps one of the two reasons above, with the kind as a guess.
    kWorksSpreadsheet,  // works-spreadsheet: a spreadsheet of Works
    kWorksDatabase,     // works-database: a database of Works
    kPublisherFile,     // publisher-file: a Microsoft Publisher file
    kTruncatedStream,   // truncated-stream: the document stream ends before what its header locates
    kDamagedDocument,   // damaged-document: the reader failed part way through the document
    kNoText,            // no-text: the reader gave not even its first block
    kIncomplete,        // incomplete: the reader stopped before the end of the text
    kMalformedTokens,   // malformed-tokens: what the reader wrote breaks the token layouts
    kUnreadable,        // unreadable: the reader refused it and the host sees nothing wrong
    kOutOfMemory,       // out-of-memory
    kNoStorageLibrary,  // no-storage-library: the storage library cannot be loaded
    kInternal,          // internal: the reader left memory or a handle behind, or the like
    // What a batch's walk meets instead of a document (status "error" in the report):
    kUnlistableFolder,  // unlistable-folder: a directory that cannot be listed
    kUnreadableEntry,   // unreadable-entry: an entry whose kind cannot be read
    kDanglingLink,      // dangling-link: a symbolic link to nothing
    kLinkLoop,          // link-loop: a link back into a directory being walked
    kLoopOfLinks,       // link-loop too: a loop of links the system met on its own
    kUnreadableList,    // unreadable-list: a --files-from list that cannot be read to its end
    // None of the above: what a run's outputs meet, a library that cannot be loaded. It has no
    // words of its own; its detail is the whole sentence.
    kOther,             // other
};

// Why something failed: the reason and, as failureText takes it, what was found (": a sector
// chain loops", " (CONTENTS)"; for kOther the whole sentence).
struct Failure {
    FailureReason reason = FailureReason::kOther;
    std::string detail = {};
};

// The reason's code, e.g. "not-compound".
const char* failureCode(FailureReason reason);

// The reason's sentence: its fixed words, then detail as it is (": what was found", " (...)").
std::string failureText(FailureReason reason, std::string_view detail = {});

// The failure's sentence and code.
std::string failureText(const Failure& failure);
inline const char* failureCode(const Failure& failure) { return failureCode(failure.reason); }
// Empty for no failure.
std::string failureText(const std::optional<Failure>& failure);

// A failure that is none of the reasons, in its own words ("cannot write out/a.txt: ...").
Failure otherFailure(std::string sentence);

}  // namespace tarn::host

#endif
