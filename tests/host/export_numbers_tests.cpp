// SPDX-License-Identifier: MIT
// The export numbers hosts load the libraries by: the named constants of the headers, the
// module-definition files the Windows libraries are linked with, and the host's own tables
// must agree, name for name.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/library_loader.h"
#include "tarnwks/entry_points.h"
#include "tarnwks/brindlio_api.h"

namespace tarn::testing {
namespace {

// "name = symbol @N" lines of a .def file.
std::map<std::string, int> exportNumbersOf(const std::string& definitionFile) {
    std::map<std::string, int> numbers;
    std::ifstream in(definitionFile);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string name, equals, symbol, number;
        if (!(words >> name >> equals >> symbol >> number) || equals != "=" || number.size() < 2 || number[0] != '@')
            continue;
        numbers[name] = std::stoi(number.substr(1));
    }
    return numbers;
}

TEST(ExportNumbers, HeadersDefinitionFilesAndTheHostAgree) {
    const std::map<std::string, int> reader = {
        {"tarnGetReaderInterface", kTarnOrdinalGetReaderInterface}, {"tarnAllocateContext", kTarnOrdinalAllocateContext},
        {"tarnCloseStream", kTarnOrdinalCloseStream},               {"tarnFillBuffer", kTarnOrdinalFillBuffer},
        {"tarnFreeContext", kTarnOrdinalFreeContext},               {"tarnInitDoc", kTarnOrdinalInitDoc},
        {"tarnOpenStream", kTarnOrdinalOpenStream},                 {"tarnVersion", kTarnOrdinalVersion},
        {"tarnResultText", kTarnOrdinalResultText},                 {"tarnLastFailure", kTarnOrdinalLastFailure},
        {"tarnFailureText", kTarnOrdinalFailureText},
    };
    const std::map<std::string, int> storage = {
        {"brindlioFillStorageIo", kBrindlioOrdinalFillStorageIo},
        {"brindlioOpenDocumentWithStatus", kBrindlioOrdinalOpenDocumentWithStatus},
        {"brindlioLastStatus", kBrindlioOrdinalLastStatus},
        {"brindlioStatusText", kBrindlioOrdinalStatusText},
        {"brindlioEnumerateStreams", kBrindlioOrdinalEnumerateStreams},
        {"brindlioSelectStreamByEntry", kBrindlioOrdinalSelectStreamByEntry},
        {"brindlioOpenDocumentFromFile", kBrindlioOrdinalOpenDocumentFromFile},
        {"brindlioOpenDocumentFromMemory", kBrindlioOrdinalOpenDocumentFromMemory},
        {"brindlioVersion", kBrindlioOrdinalVersion},
    };
    EXPECT_EQ(exportNumbersOf(TARN_SOURCE_DIR "/reader/entry/tarnwks.def"), reader);
    EXPECT_EQ(exportNumbersOf(TARN_SOURCE_DIR "/storage/brindlio.def"), storage);

    // What the host resolves by number is the same name under the same number, and it resolves
    // every entry of the reader but the version and the texts, which it does not call.
    for (const auto& [number, name] : host::readerLibraryOrdinals()) EXPECT_EQ(reader.at(name), number) << name;
    for (const auto& [number, name] : host::storageLibraryOrdinals()) EXPECT_EQ(storage.at(name), number) << name;
    std::map<std::string, int> resolvedByTheHost;
    for (const auto& [number, name] : host::readerLibraryOrdinals()) resolvedByTheHost[name] = static_cast<int>(number);
    std::map<std::string, int> readerButTheTexts = reader;
    for (const char* name : {"tarnVersion", "tarnResultText", "tarnFailureText"}) readerButTheTexts.erase(name);
    EXPECT_EQ(resolvedByTheHost, readerButTheTexts);
}

}  // namespace
}  // namespace tarn::testing
