// SPDX-License-Identifier: MIT
#include "host/compound_file_reasons.h"

#include <algorithm>
#include <cctype>

#include "host/failure_reasons.h"

namespace tarn::host {

namespace {

// The library words its damage "damaged compound file: what"; the reason says that half already.
constexpr std::string_view kLibraryDamageWords = "damaged compound file: ";

// Streams at the top of a compound file that tell which program's file it is.
struct KindByStream {
    const char* stream;
    const char* kind;
};
// The order matters: whatTheFileHolds takes the first row that matches, so a file with both
// WordDocument and Workbook is called a Word document.
const KindByStream kKindsByStream[] = {
    {"WordDocument", "a Word document"},
    {"Workbook", "an Excel workbook"},
    {"Book", "an Excel workbook"},
    {"PowerPoint Document", "a PowerPoint presentation"},
    {"__properties_version1.0", "an Outlook message"},
    {"VisioDocument", "a Visio drawing"},
};
// So many names are listed; the rest are counted.
constexpr size_t kMostNamesListed = 6;

// Ignores ASCII case, as compound files do when they compare names. The length test keeps both
// indexes in range, and the casts keep toupper from getting a negative value.
bool sameName(const std::string& escaped, const char* name) {
    const std::string_view other = name;
    if (escaped.size() != other.size()) return false;
    for (size_t i = 0; i < other.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(escaped[i])) != std::toupper(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

}  // namespace

// Statuses without a case of their own count as damage. "damaged compound file: a sector chain
// loops" met on MN0 gives the detail ": a sector chain loops (MN0)".
Failure storageFailure(const StorageLibrary& library, uint32_t status, std::string_view stream) {
    const std::string text = library.statusText(status);
    switch (status) {
        case kBrindlioCannotOpenFile:
        case kBrindlioReadError: return Failure{FailureReason::kIoError, ": " + text};
        case kBrindlioNotCompoundFile: return Failure{FailureReason::kNotCompound};
        case kBrindlioNotRegularFile: return Failure{FailureReason::kNotRegularFile};
        case kBrindlioOutOfMemory: return Failure{FailureReason::kOutOfMemory};
        default: break;
    }
    // Only a view, so text must live until the detail has been copied from it.
    std::string_view what = text;
    if (what.substr(0, kLibraryDamageWords.size()) == kLibraryDamageWords) what.remove_prefix(kLibraryDamageWords.size());
    Failure failure{FailureReason::kDamaged, ": " + std::string(what)};
    if (!stream.empty()) failure.detail += " (" + std::string(stream) + ")";
    return failure;
}

std::string whatTheFileHolds(const StorageLibrary& library, StorageHandle document, const char* guess) {
    std::vector<StorageStreamEntry> streams;
    std::string error;
    if (!library.listStreams(document, &streams, &error)) return "";
    std::vector<std::string> named, properties;
    for (const StorageStreamEntry& stream : streams) {
        // One component means the top of the file; a Workbook inside a storage says nothing about
        // the file itself.
        if (stream.components.size() != 1) continue;
        const std::u16string& name = stream.components.front();
        (!name.empty() && name.front() < 0x20 ? properties : named).push_back(escapedStreamName(name));
    }
    // Stays empty without a guess, so the endings below can append it either way.
    const std::string guessed = guess ? std::string(": ") + guess + "?" : std::string();
    if (named.empty() && properties.empty()) return " (it holds no stream at its top" + guessed + ")";
    std::sort(named.begin(), named.end());
    std::sort(properties.begin(), properties.end());
    // The two lists are sorted apart and then joined, which keeps the property streams last and
    // the first to be left out.
    named.insert(named.end(), properties.begin(), properties.end());
    std::string text = " (it holds ";
    for (size_t i = 0; i < named.size() && i < kMostNamesListed; ++i) text += (i ? ", " : "") + named[i];
    // With eight names, six are listed and " and 2 more" follows.
    if (named.size() > kMostNamesListed) text += " and " + std::to_string(named.size() - kMostNamesListed) + " more";
    // Searches the names left out of the list as well, so a telling stream still counts when it is
    // only among the "more". A match here takes precedence over the caller's guess.
    for (const KindByStream& kind : kKindsByStream)
        for (const std::string& name : named)
            if (sameName(name, kind.stream)) return text + ": " + kind.kind + "?)";
    return text + guessed + ")";
}

}  // namespace tarn::host
