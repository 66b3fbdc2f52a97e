// SPDX-License-Identifier: MIT
#include "host/neighbour_files.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/compobj_stream.h"

namespace tarn::host {

namespace {

// Where a sign is looked for.
enum class Place {
    kUserType,         // the CompObj user type: words, each found whole, in any case
    kProgId,           // the CompObj ProgID: the same
    kTopStreamStart,   // the first bytes of a stream at the top of the file
    kTopStorage,       // a storage at the top of the file that holds streams
};

// A sign in which the program names its own file; the weak ones take two.
constexpr int kNames = 2, kHints = 1;

struct Sign {
    FailureReason kind;
    Place place;
    const char* name;  // the stream or storage, for those places
    std::string_view what;  // the words, or the first bytes
    int weight;
};

// Where each sign comes from:
//   - A program that saves through OLE writes its document class's user type into CompObj, the
//     name OLE shows for it ("Insert Object"): Works "Microsoft Works Spreadsheet" and
//     "Microsoft Works Database" (with a version between the words in some releases), Publisher
//     "Microsoft Publisher ..." ("Microsoft Publisher 9.0 Publication" and the like).
//     The user type is in the language of the program (a French Excel writes "Feuille de
//     calcul Microsoft Office Excel"), so the table knows the English ones.
//   - Publisher's ProgID is "Publisher.Document" with the version after it, in every language.
//   - Publisher keeps its publication's contents in a top-level stream named "CONTENTS"
//     ("Contents"), which begins with the bytes E8 AC 2C 00; other programs' CONTENTS streams
//     (an embedded object's, a Works document's own "CHNKWKS") begin otherwise.
//   - Publisher keeps the publication's text in a storage named "Quill" (Quill/QuillSub/CONTENTS),
//     its text engine's name.
// Word and Excel files are named by their streams (compound_file_reasons.cpp): a Works
// spreadsheet holds an Excel workbook stream too, and its CompObj tells the two apart.
const Sign kSigns[] = {
    {FailureReason::kWorksSpreadsheet, Place::kUserType, nullptr, "Microsoft Works Spreadsheet", kNames},
    {FailureReason::kWorksDatabase, Place::kUserType, nullptr, "Microsoft Works Database", kNames},
    {FailureReason::kPublisherFile, Place::kUserType, nullptr, "Microsoft Publisher", kNames},
    {FailureReason::kPublisherFile, Place::kProgId, nullptr, "Publisher Document", kNames},
    {FailureReason::kPublisherFile, Place::kTopStreamStart, "CONTENTS", std::string_view("\xE8\xAC\x2C\x00", 4), kHints},
    {FailureReason::kPublisherFile, Place::kTopStorage, "Quill", {}, kHints},
};

// The kinds, and how a guess says each.
const struct {
    FailureReason kind;
    const char* guess;
} kKinds[] = {
    {FailureReason::kWorksSpreadsheet, "a Works spreadsheet"},
    {FailureReason::kWorksDatabase, "a Works database"},
    {FailureReason::kPublisherFile, "a Publisher file"},
};

constexpr size_t kLongestSignature = 4;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool sameName(const std::u16string& name, const char* ascii) {
    const size_t length = std::strlen(ascii);
    if (name.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] > 0x7F || upper(static_cast<char>(name[i])) != upper(ascii[i])) return false;
    return true;
}

// The letters of a name as words: "Publisher.Document.9" -> PUBLISHER DOCUMENT, "Microsoft
// Works 6.0 Spreadsheet" -> MICROSOFT WORKS SPREADSHEET (digits and marks only part words).
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isLetter(text[i])) {
            word += upper(text[i]);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Every word of the sign's, in its order, among the name's (others may stand between them).
bool saysWords(std::string_view name, std::string_view sign) {
    const std::vector<std::string> have = wordsOf(name), want = wordsOf(sign);
    size_t next = 0;
    for (const std::string& word : have)
        if (next < want.size() && word == want[next]) ++next;
    return !want.empty() && next == want.size();
}

// The first size bytes of the listed stream, as many as it has.
std::string firstBytes(const StorageLibrary& library, StorageHandle document, const StorageStreamEntry& stream,
                       uint32_t size) {
    const uint32_t wanted = stream.size < size ? static_cast<uint32_t>(stream.size) : size;
    std::string bytes(wanted, '\0');
    if (wanted == 0 || !library.selectStreamByEntry(document, stream.entryId) ||
        library.io().seek(document, 0, kSeekFromStart) != 0)
        return "";
    const uint32_t got = library.io().read(document, bytes.data(), wanted);
    if (got == kStorageIoFailure) return "";
    bytes.resize(got);
    return bytes;
}

// What the file shows of the signs' places.
struct Places {
    CompObjNames compObj;
    std::vector<std::pair<const StorageStreamEntry*, std::string>> starts;  // top streams' first bytes
    std::vector<const std::u16string*> storages;                            // top storages
};

bool present(const Sign& sign, const Places& places) {
    switch (sign.place) {
        case Place::kUserType: return saysWords(places.compObj.userType, sign.what);
        case Place::kProgId: return saysWords(places.compObj.progId, sign.what);
        case Place::kTopStreamStart:
            for (const auto& [stream, start] : places.starts)
                if (sameName(stream->components.front(), sign.name) && start.size() >= sign.what.size() &&
                    std::string_view(start).substr(0, sign.what.size()) == sign.what)
                    return true;
            return false;
        case Place::kTopStorage:
            for (const std::u16string* storage : places.storages)
                if (sameName(*storage, sign.name)) return true;
            return false;
    }
    return false;
}

}  // namespace

Neighbour neighbourOf(const StorageLibrary& library, StorageHandle document) {
    Neighbour neighbour;
    std::vector<StorageStreamEntry> streams;
    std::string error;
    if (!library.listStreams(document, &streams, &error)) return neighbour;
    Places places;
    for (const StorageStreamEntry& stream : streams) {
        if (stream.components.empty()) continue;
        const std::u16string& top = stream.components.front();
        if (stream.components.size() > 1) {
            places.storages.push_back(&top);
        } else if (top == kCompObjStreamName) {
            const std::string bytes = firstBytes(library, document, stream, kCompObjBytesRead);
            places.compObj = parseCompObj(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        } else {
            for (const Sign& sign : kSigns)
                if (sign.place == Place::kTopStreamStart && sameName(top, sign.name)) {
                    places.starts.emplace_back(&stream, firstBytes(library, document, stream, kLongestSignature));
                    break;
                }
        }
    }
    // The kind its signs weigh most for; a tie goes to the kind first in the table.
    const char* guess = nullptr;
    int best = 0;
    for (const auto& kind : kKinds) {
        int weight = 0;
        for (const Sign& sign : kSigns)
            if (sign.kind == kind.kind && present(sign, places)) weight += sign.weight;
        if (weight <= best) continue;
        best = weight;
        guess = kind.guess;
        neighbour.named = weight >= kNames ? std::optional<FailureReason>(kind.kind) : std::nullopt;
    }
    if (!neighbour.named) neighbour.guess = guess;
    return neighbour;
}

}  // namespace tarn::host
