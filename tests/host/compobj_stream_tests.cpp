// SPDX-License-Identifier: MIT
// The names in a CompObj stream, as a program's file carries them and as a damaged or hostile
// one gives them: what a length that lies cannot reach is not read, and what came before it
// stands.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/little_endian.h"
#include "host/compobj_stream.h"
#include "host/counting_allocator.h"
#include "testkit/neighbour_files.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {
namespace {

host::CompObjNames namesOf(const std::vector<uint8_t>& bytes) { return host::parseCompObj(bytes.data(), bytes.size()); }

std::vector<uint8_t> withU32(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
    storeU32(bytes.data() + offset, value);
    return bytes;
}

// The offsets of the counts in compObjStream("Microsoft Works Spreadsheet", "Biff8", "Works.Sheet").
constexpr size_t kUserTypeCount = 28, kClipboardCount = kUserTypeCount + 4 + 28, kProgIdCount = kClipboardCount + 4 + 6;

TEST(CompObjStreamTest, TheNamesAsTheStreamGivesThem) {
    const std::vector<uint8_t> whole = compObjStream("Microsoft Works Spreadsheet", "Biff8", "Works.Sheet");
    // A standard clipboard format: a marker and its number in place of the string.
    std::vector<uint8_t> standard = compObjStream("Microsoft Publisher 9.0 Publication");
    standard.resize(kUserTypeCount + 4 + 36);
    for (uint32_t field : {0xFFFFFFFFu, 3u, 21u}) {
        standard.resize(standard.size() + 4);
        storeU32(standard.data() + standard.size() - 4, field);
    }
    const std::string_view pub = "Publisher.Document.9";
    standard.insert(standard.end(), pub.begin(), pub.end());
    standard.push_back(0);
    // A string without its NUL.
    std::vector<uint8_t> unterminated = whole;
    unterminated[kProgIdCount + 4 + 11] = 'x';
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* userType;
        const char* clipboard;
        const char* progId;
    } cases[] = {
        {"a whole stream", whole, "Microsoft Works Spreadsheet", "Biff8", "Works.Sheet"},
        {"no clipboard format, no ProgID", compObjStream("Microsoft Works Database"), "Microsoft Works Database", "", ""},
        {"a standard clipboard format", standard, "Microsoft Publisher 9.0 Publication", "", "Publisher.Document.9"},
        {"a ProgID without its NUL", unterminated, "Microsoft Works Spreadsheet", "Biff8", "Works.Sheetx"},
        {"a ProgID count that takes in the bytes after its NUL", withU32(whole, kProgIdCount, 20),
         "Microsoft Works Spreadsheet", "Biff8", "Works.Sheet"},
        {"a user type that reaches past the end", withU32(whole, kUserTypeCount, 0xFFFFFFF0u), "", "", ""},
        {"a user type longer than any name", withU32(whole, kUserTypeCount, 300), "", "", ""},
        {"a clipboard format that reaches past the end", withU32(whole, kClipboardCount, 0x80000000u),
         "Microsoft Works Spreadsheet", "", ""},
        {"a ProgID that reaches past the end", withU32(whole, kProgIdCount, 0x7FFFFFFFu), "Microsoft Works Spreadsheet",
         "Biff8", ""},
        {"another version", withU32(whole, 0, 0xFFFE0002u), "", "", ""},
        {"another byte order", withU32(whole, 0, 0xFEFF0001u), "", "", ""},
        {"no bytes", {}, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::CompObjNames names = namesOf(c.bytes);
        EXPECT_EQ(names.userType, c.userType);
        EXPECT_EQ(names.clipboardFormat, c.clipboard);
        EXPECT_EQ(names.progId, c.progId);
    }
}

// Cut at every length, the stream gives each name whole or not at all, and never reads past
// what it was given (the sanitizer builds see to that).
TEST(CompObjStreamTest, AStreamCutAnywhereGivesWholeNamesOrNone) {
    const std::vector<uint8_t> whole = compObjStream("Microsoft Works Spreadsheet", "Biff8", "Works.Sheet");
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const host::CompObjNames names = namesOf(cut);
        EXPECT_EQ(names.userType, length >= kClipboardCount ? "Microsoft Works Spreadsheet" : "");
        EXPECT_EQ(names.clipboardFormat, length >= kProgIdCount ? "Biff8" : "");
        EXPECT_EQ(names.progId, length >= kProgIdCount + 4 + 12 ? "Works.Sheet" : "");
    }
}

// Real files' CompObj streams: the user type in the language of the program that wrote it, the
// clipboard format and the ProgID as they are everywhere.
TEST(CompObjStreamTest, RealFilesGiveTheirProgramsNames) {
    const std::filesystem::path fixtures = fixturesDirectory();
    if (fixtures.empty()) {
        if (fixturesRequired()) FAIL() << "the fixtures folder is missing";
        GTEST_SKIP() << "no fixtures folder";
    }
    const struct {
        const char* file;
        const char* userType;
        const char* clipboard;
        const char* progId;
    } cases[] = {
        {"cfb/sheet.xls", "Feuille de calcul Microsoft Office Excel", "Biff8", "Excel.Sheet.8"},
        {"cfb/word-simple.doc", "Microsoft Office Word 97-2003 Document", "MSWordDoc", "Word.Document.8"},
        {"cfb/word-large.doc", "Microsoft Word-Dokument", "MSWordDoc", "Word.Document.8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        host::CountingAllocator allocator;
        const std::string path = (fixtures / c.file).string();
        StorageHandle document = storageIo().openDocument(path.c_str(), allocator.block());
        ASSERT_NE(document, nullptr);
        std::vector<uint8_t> bytes(host::kCompObjBytesRead);
        ASSERT_NE(storageIo().selectStream(document, "\x01" "CompObj"), 0u);
        const uint32_t got = storageIo().read(document, bytes.data(), host::kCompObjBytesRead);
        storageIo().closeDocument(document);
        ASSERT_NE(got, kStorageIoFailure);
        bytes.resize(got);
        const host::CompObjNames names = namesOf(bytes);
        EXPECT_EQ(names.userType, c.userType);
        EXPECT_EQ(names.clipboardFormat, c.clipboard);
        EXPECT_EQ(names.progId, c.progId);
    }
}

}  // namespace
}  // namespace tarn::testing
