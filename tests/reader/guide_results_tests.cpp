// SPDX-License-Identifier: MIT
// The host guide's results (docs/host-guide.md, "Results and failures") against the reader: each
// result code the guide lists must be the constant it names, and each way of not handing over a
// storage library that its initDoc table lists must give, when the host's services are set up
// so, the result and the reason the guide says. A row this file does not know fails, as does a
// case the guide leaves out, so that the guide and the reader cannot drift apart unseen. The same
// holds for its table of failure reasons, against the header's enum and the library's texts, and
// for the ordinals of the functions that give them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/memory_storage.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {
namespace {

// The guide's lines from the heading that starts with title up to the next heading.
std::vector<std::string> guideSection(const std::string& title) {
    std::ifstream file(std::string(TARN_SOURCE_DIR) + "/docs/host-guide.md");
    EXPECT_TRUE(file) << "docs/host-guide.md cannot be read";
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("## ", 0) == 0) inside = line.rfind("## " + title, 0) == 0;
        else if (inside) lines.push_back(line);
    }
    return lines;
}

// The cells of each body row of the table whose header row's first cell is firstHeader.
std::vector<std::vector<std::string>> tableRows(const std::vector<std::string>& lines, const std::string& firstHeader) {
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != '|') {
            inTable = false;
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            const size_t first = cell.find_first_not_of(' ');
            const size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        if (cells.empty()) continue;
        if (cells[0] == firstHeader) inTable = true;
        else if (inTable && cells[0].rfind("---", 0) != 0) rows.push_back(cells);
    }
    return rows;
}

TEST(GuideResults, EveryCodeIsTheConstantItNames) {
    const std::map<std::string, uint32_t> constants = {
        {"kTarnOk", kTarnOk}, {"kTarnStorageLibraryNotLoaded", kTarnStorageLibraryNotLoaded}, {"kTarnFailed", kTarnFailed}};
    const auto rows = tableRows(guideSection("Results and failures"), "result");
    std::map<std::string, bool> listed;
    const std::regex code("^([0-9]+) \\(`(k[A-Za-z]+)`\\)$");
    for (const auto& row : rows) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(row[0], match, code)) << "not a code and its constant: " << row[0];
        const auto constant = constants.find(match[2]);
        ASSERT_NE(constant, constants.end()) << "the guide names an unknown constant: " << match[2];
        EXPECT_EQ(std::stoul(match[1]), constant->second) << match[2];
        listed[match[2]] = true;
    }
    for (const auto& [name, value] : constants) EXPECT_TRUE(listed[name]) << "the guide leaves out " << name;
}

// The reasons the header states: each `kTarnFailure... = N` of enum TarnFailureReason.
std::map<std::string, uint32_t> headerReasons() {
    std::ifstream file(std::string(TARN_SOURCE_DIR) + "/include/tarnwks/entry_points.h");
    EXPECT_TRUE(file) << "include/tarnwks/entry_points.h cannot be read";
    std::map<std::string, uint32_t> reasons;
    bool inside = false;
    const std::regex entry("^\\s*(kTarnFailure[A-Za-z]+) = ([0-9]+),?\\s*(//.*)?$");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("enum TarnFailureReason", 0) == 0) inside = true;
        else if (inside && line.rfind("};", 0) == 0) break;
        std::smatch match;
        if (inside && std::regex_match(line, match, entry)) reasons[match[1]] = static_cast<uint32_t>(std::stoul(match[2]));
    }
    return reasons;
}

// A storage table filled as the memory library's, with its read slot left null.
uint32_t TARN_STDCALL fillTableWithoutRead(StorageIo* table) {
    const uint32_t result = fillMemoryStorageTable(table);
    table->read = nullptr;
    return result;
}

// Each row of the guide's initDoc table, by its first cell: how to set the host up so.
using Arrangement = std::function<void(host::HostEnvironment&, MemoryDocument&)>;
const std::map<std::string, Arrangement>& arrangements() {
    static const std::map<std::string, Arrangement> map = {
        {"`loadLibrary` refuses \"brindlio.dll\"",
         [](host::HostEnvironment& h, MemoryDocument&) { h.provideLibrary("brindlio.dll", nullptr); }},
        {"no `loadLibrary` (the slot is null)", [](host::HostEnvironment& h, MemoryDocument&) { h.removeLibraryLoading(); }},
        {"no `getEntry` (the slot is null)",
         [](host::HostEnvironment& h, MemoryDocument&) { h.services()->getEntry = nullptr; }},
        {"`getEntry` gives null for entry 26",
         [](host::HostEnvironment& h, MemoryDocument&) {
             h.provideLibrary("brindlio.dll", [](uint32_t) -> void* { return nullptr; });
         }},
        {"entry 26 leaves a slot of the storage table null",
         [](host::HostEnvironment& h, MemoryDocument&) {
             h.provideLibrary("brindlio.dll", [](uint32_t number) -> void* {
                 return number == kStorageEntryNumber ? reinterpret_cast<void*>(&fillTableWithoutRead) : nullptr;
             });
         }},
        {"the storage library opens no document from the source",
         [](host::HostEnvironment&, MemoryDocument& d) { d.failOpen = true; }},
        {"the document has neither an `MN0` nor a `CONTENTS` stream",
         [](host::HostEnvironment&, MemoryDocument& d) { d.streams.clear(); }},
    };
    return map;
}

std::vector<std::vector<std::string>> initDocRows() {
    return tableRows(guideSection("Results and failures"), "the host's services");
}

TEST(GuideResults, TheInitDocTableListsEveryCaseThisTestKnows) {
    const auto rows = initDocRows();
    ASSERT_FALSE(rows.empty()) << "the guide has no initDoc table";
    std::map<std::string, bool> listed;
    for (const auto& row : rows) {
        EXPECT_EQ(arrangements().count(row[0]), 1u) << "a row this test cannot set up: " << row[0];
        listed[row[0]] = true;
    }
    for (const auto& [name, arrange] : arrangements()) EXPECT_TRUE(listed[name]) << "the guide leaves out: " << name;
}

class GuideInitDocRow : public ReaderTest {};

TEST_F(GuideInitDocRow, EachRowGivesTheResultTheGuideSays) {
    // One host set-up per row, each with a host and document of its own.
    const auto rows = initDocRows();
    ASSERT_FALSE(rows.empty()) << "the guide has no initDoc table";
    const std::map<std::string, uint32_t> reasons = headerReasons();
    for (const auto& row : rows) {
        const auto arrange = arrangements().find(row[0]);
        if (arrange == arrangements().end() || row.size() < 2) continue;  // reported above
        host::HostEnvironment rowHost;
        installMemoryStorage(rowHost);
        MemoryDocument rowDocument;
        rowDocument.withStream("MN0", DocumentBuilder().stream());
        arrange->second(rowHost, rowDocument);
        uint32_t status = 0;
        void* context = reader.allocateContext(rowHost.cookie(), rowHost.callback(), &status, rowHost.services(), 0);
        ASSERT_NE(context, nullptr) << row[0];
        EXPECT_EQ(reader.initDoc(context, 0, 0, &rowDocument), std::stoul(row[1])) << row[0];
        if (row.size() >= 3) {
            const auto reason = reasons.find(row[2].size() > 2 ? row[2].substr(1, row[2].size() - 2) : row[2]);
            ASSERT_NE(reason, reasons.end()) << "not a reason of the header: " << row[2];
            EXPECT_EQ(tarnLastFailure(context), reason->second) << row[0];
        } else {
            ADD_FAILURE() << "no reason given for: " << row[0];
        }
        EXPECT_EQ(reader.freeContext(context), 0u) << row[0];
        EXPECT_EQ(rowHost.liveLibraryHandles(), 0u) << row[0];
        EXPECT_EQ(rowHost.allocator().liveBlocks(), 0u) << row[0];
        EXPECT_EQ(rowDocument.liveHandles, 0u) << row[0];
    }
}

TEST(GuideResults, TheReasonsTableIsTheHeadersWithTheLibrarysTexts) {
    const std::map<std::string, uint32_t> reasons = headerReasons();
    ASSERT_EQ(reasons.size(), static_cast<size_t>(kTarnFailureReasonCount)) << "every value of the enum, none left out";
    const auto rows = tableRows(guideSection("Results and failures"), "reason");
    ASSERT_FALSE(rows.empty()) << "the guide has no table of reasons";
    std::map<std::string, bool> listed;
    const std::regex name("^`(kTarnFailure[A-Za-z]+)`$");
    for (const auto& row : rows) {
        std::smatch match;
        ASSERT_EQ(row.size(), 3u) << row[0];
        ASSERT_TRUE(std::regex_match(row[0], match, name)) << "not a reason's name: " << row[0];
        const auto reason = reasons.find(match[1]);
        ASSERT_NE(reason, reasons.end()) << "the guide names a reason the header does not: " << match[1];
        EXPECT_EQ(row[1], std::to_string(reason->second)) << match[1];
        EXPECT_EQ(row[2], tarnFailureText(reason->second)) << match[1];
        listed[match[1]] = true;
    }
    for (const auto& [reasonName, value] : reasons) EXPECT_TRUE(listed[reasonName]) << "the guide leaves out " << reasonName;
}

TEST(GuideResults, TheTextFunctionsHaveTheOrdinalsTheGuideSays) {
    const std::map<std::string, uint32_t> ordinals = {{"tarnResultText", kTarnOrdinalResultText},
                                                      {"tarnLastFailure", kTarnOrdinalLastFailure},
                                                      {"tarnFailureText", kTarnOrdinalFailureText}};
    const auto rows = tableRows(guideSection("Results and failures"), "function");
    ASSERT_EQ(rows.size(), ordinals.size());
    const std::regex declaration("^`[a-z0-9_ ]+\\*? ?(tarn[A-Za-z]+)\\(.*\\)`$");
    for (const auto& row : rows) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(row[0], match, declaration)) << "not a declaration: " << row[0];
        const auto ordinal = ordinals.find(match[1]);
        ASSERT_NE(ordinal, ordinals.end()) << match[1];
        EXPECT_EQ(row[1], std::to_string(ordinal->second)) << match[1];
    }
}

}  // namespace
}  // namespace tarn::testing
