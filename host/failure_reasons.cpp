// SPDX-License-Identifier: MIT
#include "host/failure_reasons.h"

namespace tarn::host {

namespace {

// One row of the table below, tying a reason to its two wordings. Both pointers refer to string
// literals, so a row owns nothing and can be handed out by reference.
struct ReasonWords {
    FailureReason reason;
    // Not unique: kLinkLoop and kLoopOfLinks share "link-loop", so a code cannot be turned back
    // into one reason.
    const char* code;
    // Empty for kOther, which leaves the detail to make up the whole sentence.
    const char* words;
};

// The one table of reasons: docs/converting.md lists the same codes for the report.
const ReasonWords kReasons[] = {
    {FailureReason::kNoSuchFile, "no-such-file", "no such file"},
    {FailureReason::kNotRegularFile, "not-regular-file", "not a regular file"},
    {FailureReason::kIoError, "io-error", "I/O error"},
    {FailureReason::kEmpty, "empty", "empty file"},
    {FailureReason::kNotCompound, "not-compound", "not a compound file"},
    {FailureReason::kDamaged, "damaged", "compound file damaged"},
    {FailureReason::kNoWorksStream, "no-works-stream", "compound file without a Works document stream"},
    {FailureReason::kUnknownHeader, "unknown-header", "unknown document header"},
    {FailureReason::kWorksSpreadsheet, "works-spreadsheet",
     "a Works spreadsheet, not a word-processor document: tarn reads Works word-processor documents only"},
    {FailureReason::kWorksDatabase, "works-database",
     "a Works database, not a word-processor document: tarn reads Works word-processor documents only"},
    {FailureReason::kPublisherFile, "publisher-file",
     "a Publisher file, not a Works document: tarn reads Works word-processor documents only"},
    {FailureReason::kTruncatedStream, "truncated-stream", "document stream ends early"},
    {FailureReason::kDamagedDocument, "damaged-document", "damaged document"},
    {FailureReason::kNoText, "no-text", "no text could be read"},
    {FailureReason::kIncomplete, "incomplete", "the conversion did not reach the end of the text"},
    {FailureReason::kMalformedTokens, "malformed-tokens", "malformed token stream"},
    {FailureReason::kUnreadable, "unreadable", "not a readable Works document"},
    {FailureReason::kOutOfMemory, "out-of-memory", "out of memory"},
    {FailureReason::kNoStorageLibrary, "no-storage-library", "the storage library cannot be loaded"},
    {FailureReason::kInternal, "internal", "internal error"},
    {FailureReason::kUnlistableFolder, "unlistable-folder", "cannot list the directory"},
    {FailureReason::kUnreadableEntry, "unreadable-entry", "cannot read the entry"},
    {FailureReason::kDanglingLink, "dangling-link", "a symbolic link to nothing"},
    {FailureReason::kLinkLoop, "link-loop", "a symbolic link back to"},
    {FailureReason::kLoopOfLinks, "link-loop", "a loop of symbolic links"},
    {FailureReason::kUnreadableList, "unreadable-list", "cannot read the list of documents"},
    {FailureReason::kOther, "other", ""},
};

// Searches by value rather than indexing by the enumerator, so the rows may stand in a different
// order from the enum.
const ReasonWords& wordsOf(FailureReason reason) {
    for (const ReasonWords& entry : kReasons)
        if (entry.reason == reason) return entry;
    // A new enumerator without a row would end up here and be reported as "no-such-file", with no
    // compile error: add the two together.
    return kReasons[0];  // every reason is in the table
}

}  // namespace

// The pointer stays valid for the life of the program and must not be freed.
const char* failureCode(FailureReason reason) { return wordsOf(reason).code; }

// No separator is put in, so detail brings its own: kDamagedDocument with ": the header cannot be
// opened" gives "damaged document: the header cannot be opened".
std::string failureText(FailureReason reason, std::string_view detail) {
    std::string text = wordsOf(reason).words;
    text += detail;
    return text;
}

std::string failureText(const Failure& failure) { return failureText(failure.reason, failure.detail); }

// A kOther failure with no detail also gives an empty string, so test the optional, not the text,
// to learn whether something failed.
std::string failureText(const std::optional<Failure>& failure) { return failure ? failureText(*failure) : std::string(); }

// The sentence goes into detail, and failureText returns it unchanged because kOther adds no
// words.
Failure otherFailure(std::string sentence) { return Failure{FailureReason::kOther, std::move(sentence)}; }

}  // namespace tarn::host
