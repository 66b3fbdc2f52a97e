// SPDX-License-Identifier: MIT
#include "testkit/neighbour_files.h"

#include "common/little_endian.h"
#include "testkit/compound_file_writer.h"

namespace tarn::testing {

namespace {

constexpr std::string_view kCompObj = "\x01" "CompObj";
constexpr std::string_view kSummary = "\x05" "SummaryInformation";

void appendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t field[4];
    storeU32(field, value);
    bytes.insert(bytes.end(), field, field + 4);
}

// A length-prefixed string, its NUL counted; a count of 0 for none.
void appendString(std::vector<uint8_t>& bytes, std::string_view text) {
    if (text.empty()) return appendU32(bytes, 0);
    appendU32(bytes, static_cast<uint32_t>(text.size() + 1));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// A property set stream's first bytes: the byte-order mark and a version; enough for a stream
// the host only lists.
const std::string_view kPropertySet("\xFE\xFF\x00\x00\x05\x01\x02\x00", 8);
// An Excel BIFF8 workbook stream's first record, BOF: the kind of file Works 6 and later save
// a spreadsheet as.
const std::string_view kWorkbookStart("\x09\x08\x10\x00\x00\x06\x05\x00", 8);
// Publisher's contents stream and its text engine's, each by its first bytes.
const std::string_view kPublisherContents("\xE8\xAC\x2C\x00\x05\x00\x01\x00", 8);
const std::string_view kQuillContents("CHNKINK \x04\x00\x07\x00", 12);

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// The stream with its 4-byte field at offset set to value.
std::vector<uint8_t> withU32(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
    storeU32(bytes.data() + offset, value);
    return bytes;
}

std::string notWordProcessing(std::string_view kind) {
    return std::string(kind) + ", not a word-processor document: tarn reads Works word-processor documents only";
}
const std::string kPublisher = "a Publisher file, not a Works document: tarn reads Works word-processor documents only";
const std::string kExcelGuess =
    "compound file without a Works document stream (it holds Workbook, \\x01CompObj: an Excel workbook?)";

}  // namespace

std::vector<uint8_t> compObjStream(std::string_view userType, std::string_view clipboardFormat, std::string_view progId) {
    // Version 1, the byte-order mark, the system's version, FFFFFFFF, then the class id.
    std::vector<uint8_t> bytes = {0x01, 0x00, 0xFE, 0xFF, 0x0A, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint8_t i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(0x10 + i));
    appendString(bytes, userType);
    appendString(bytes, clipboardFormat);
    appendString(bytes, progId);
    appendU32(bytes, 0x71B239F4u);
    appendU32(bytes, 0);
    return bytes;
}

std::vector<NeighbourFile> neighbourFiles() {
    const std::vector<uint8_t> spreadsheetCompObj = compObjStream("Microsoft Works Spreadsheet");
    // The user type's count sits right after the 28-byte header, the clipboard format's after it.
    constexpr size_t kUserTypeCountAt = 28;
    const size_t progIdCountAt = kUserTypeCountAt + 4 + spreadsheetCompObj[kUserTypeCountAt] + 4;
    auto spreadsheetWith = [](std::vector<uint8_t> compObj) {
        return CompoundFileWriter()
            .addStream("Workbook", kWorkbookStart)
            .addStream(kCompObj, std::move(compObj))
            .addStream(kSummary, kPropertySet)
            .build();
    };
    auto workbookWith = [](std::vector<uint8_t> compObj) {
        return CompoundFileWriter().addStream("Workbook", kWorkbookStart).addStream(kCompObj, std::move(compObj)).build();
    };
    return {
        {"works-spreadsheet.xlr", spreadsheetWith(spreadsheetCompObj), notWordProcessing("a Works spreadsheet"),
         "works-spreadsheet"},
        {"works-database.wdb",
         CompoundFileWriter()
             .addStream(kCompObj, compObjStream("Microsoft Works Database"))
             .addStream(kSummary, kPropertySet)
             .build(),
         notWordProcessing("a Works database"), "works-database"},
        {"publisher.pub",
         CompoundFileWriter()
             .addStream("Contents", kPublisherContents)
             .addStream("Quill/QuillSub/CONTENTS", kQuillContents)
             .addStream("Escher/EscherStm", std::string_view("\x0F\x00\x02\xF0", 4))
             .addStream(kCompObj, compObjStream("Microsoft Publisher 9.0 Publication", "", "Publisher.Document.9"))
             .addStream(kSummary, kPropertySet)
             .build(),
         kPublisher, "publisher-file"},
        // Two weak signs together: the contents stream's first bytes and the Quill storage.
        {"publisher-without-compobj.pub",
         CompoundFileWriter()
             .addStream("CONTENTS", kPublisherContents)
             .addStream("Quill/QuillSub/CONTENTS", kQuillContents)
             .build(),
         kPublisher, "publisher-file"},
        // The CompObj alone, in a file without a contents stream.
        {"publisher-by-compobj.pub",
         CompoundFileWriter()
             .addStream("Escher/EscherStm", std::string_view("\x0F\x00\x02\xF0", 4))
             .addStream(kCompObj, compObjStream("", "", "Publisher.Document.9"))
             .build(),
         kPublisher, "publisher-file"},
        // One weak sign: a guess, under the reason the file had before.
        {"publisher-contents-only.pub", CompoundFileWriter().addStream("CONTENTS", kPublisherContents).build(),
         "unknown document header e8 ac 2c 00 05 00 01 00 (a Publisher file?)", "unknown-header"},
        {"publisher-quill-only.pub", CompoundFileWriter().addStream("Quill/QuillSub/CONTENTS", kQuillContents).build(),
         "compound file without a Works document stream (it holds no stream at its top: a Publisher file?)",
         "no-works-stream"},
        // CompObj streams that break: what they cannot say is not said, and the streams name
        // the file as before.
        {"compobj-cut-in-its-user-type.xlr", workbookWith(cut(spreadsheetCompObj, kUserTypeCountAt + 10)), kExcelGuess,
         "no-works-stream"},
        {"compobj-cut-in-its-header.xlr", workbookWith(cut(spreadsheetCompObj, 3)), kExcelGuess, "no-works-stream"},
        {"compobj-user-type-past-its-end.xlr", workbookWith(withU32(spreadsheetCompObj, kUserTypeCountAt, 0xFFFFFFF0u)),
         kExcelGuess, "no-works-stream"},
        {"compobj-without-byte-order-mark.xlr", workbookWith(withU32(spreadsheetCompObj, 0, 0x00000001u)), kExcelGuess,
         "no-works-stream"},
        // A lie after the user type leaves the user type standing.
        {"compobj-progid-past-its-end.xlr", spreadsheetWith(withU32(spreadsheetCompObj, progIdCountAt, 0x7FFFFFFFu)),
         notWordProcessing("a Works spreadsheet"), "works-spreadsheet"},
    };
}

}  // namespace tarn::testing
