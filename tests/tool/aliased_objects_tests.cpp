// SPDX-License-Identifier: MIT
// A document whose object records all point at one block: 900 objects, one picture of 1 MiB.
// Every output of it, and the memory that makes it, stays within a small multiple of the
// document: the first object is kept, those whose data would take the objects past the
// document's own size are left out, each with a note.
#include <gtest/gtest.h>

#include <filesystem>

#if !defined(_WIN32)
#  include <sys/resource.h>
#endif

#include "testkit/document_builder.h"
#include "testkit/format_documents.h"
#include "testkit/object_table_builder.h"
#include "tests/support/converter_test_support.h"
#include "tool/commands.h"
#include "tool/output_files.h"

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;

std::string u8(const fs::path& path) { return tool::pathToUtf8(path); }

constexpr uint32_t kObjects = 900;
constexpr uint32_t kTablePosition = 16384;

// The picture of 1 MiB (a PNG that readers take: the tiny one, then bytes no decoder looks at)
// and 899 more records pointing at its bytes, with an object character for each in the text.
std::vector<uint8_t> aliasingDocument() {
    std::string picture = kTinyPng;
    picture.resize(size_t{1} << 20, 'p');
    ObjectTableBuilder objects;
    objects.inStream(1, 0, 0, picture);
    // Where placeInto puts the first object's data: after the table, on 16 bytes.
    const uint32_t dataAt = (kTablePosition + 4 + 40 * kObjects + 15) / 16 * 16;
    for (uint32_t i = 1; i < kObjects; ++i) objects.record(1, 0, 0, static_cast<uint32_t>(picture.size()), dataAt);
    DocumentBuilder builder(Variant::FE04);
    std::string text;
    for (uint32_t i = 0; i < kObjects; ++i) text += "picture \x07\r\n";
    builder.text(text);
    objects.placeInto(builder, kTablePosition);
    return builder.compoundFile();
}

long peakMemoryKib() {
#if defined(_WIN32)
    return 0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

TEST(AliasedObjectsTest, OutputsAndMemoryStayWithinASmallMultipleOfTheDocument) {
    const TemporaryDirectory scratch;
    const fs::path document = scratch / "aliases.wps";
    writeWholeFile(document, aliasingDocument());
    const uint64_t input = fs::file_size(document);
    ASSERT_GT(input, uint64_t{1} << 20);
    const uint64_t bound = 4 * input + (1 << 20);
    const long memoryBefore = peakMemoryKib();

    struct Case {
        const char* name;
        CommandFunction command;
        tool::CommandArgs options;
        const char* output;
    };
    const Case cases[] = {
        {"html --embed-objects", &tool::runHtmlCommand, {"--embed-objects"}, "a.html"},
        {"html --objects", &tool::runHtmlCommand, {"--objects", u8(scratch / "objects")}, "b.html"},
        {"rtf", &tool::runRtfCommand, {}, "a.rtf"},
        {"docx", &tool::runDocxCommand, {}, "a.docx"},
        {"odt", &tool::runOdtCommand, {}, "a.odt"},
        {"md", &tool::runMarkdownCommand, {}, "a.md"},
        {"text", &tool::runTextCommand, {}, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool::CommandArgs args = c.options;
        const fs::path output = scratch / c.output;
        args.insert(args.end(), {"-o", u8(output), u8(document)});
        const CommandResult result = runCommand(c.command, args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_LE(fs::file_size(output), bound) << "bytes, of a document of " << input;
        if (c.command != &tool::runTextCommand && c.command != &tool::runMarkdownCommand) {
            // Each object left out is said once; the first is kept.
            EXPECT_NE(result.err.find(": object 1 shares its data with other objects"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(": object 899 shares its data with other objects"), std::string::npos);
            EXPECT_EQ(result.err.find(": object 0 "), std::string::npos) << result.err;
        }
    }
    uint64_t objectFiles = 0;
    for (const auto& entry : fs::directory_iterator(scratch / "objects")) objectFiles += entry.file_size();
    EXPECT_LE(objectFiles, input) << "html --objects writes the kept objects only";

    // A batch of the same document in every format, on two workers.
    for (const char* format : {"html", "rtf", "docx", "odt"}) {
        SCOPED_TRACE(format);
        tool::CommandArgs args = {"--to", format, "--out", u8(scratch / "out" / format), "-j", "2", u8(document)};
        if (std::string(format) == "html") args.insert(args.begin(), "--embed-objects");
        const CommandResult result = runCommand(&tool::runConvertCommand, args);
        EXPECT_EQ(result.code, 0) << result.err;
        uint64_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(scratch / "out" / format))
            if (entry.is_regular_file()) written += entry.file_size();
        EXPECT_LE(written, bound);
    }
#if !defined(_WIN32)
    // Memory: the objects kept (at most the document) and the writers' buffers, nowhere near
    // the 900 MiB that 900 copies of the picture take. The bound is generous; the fault it
    // catches costs gigabytes.
    // Under AddressSanitizer freed blocks wait in its quarantine (256 MiB by default) and every
    // block carries red zones, so the same run peaks higher: a looser bound, still well below
    // what 900 copies of the picture would take.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKib = 640 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr long kBoundKib = 640 * 1024;
#else
    constexpr long kBoundKib = 256 * 1024;
#endif
#else
    constexpr long kBoundKib = 256 * 1024;
#endif
    EXPECT_LT(peakMemoryKib() - memoryBefore, kBoundKib) << "KiB more at the peak";
#else
    (void)memoryBefore;
#endif
}

}  // namespace
}  // namespace tarn::testing
