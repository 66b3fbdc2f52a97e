// SPDX-License-Identifier: MIT
// The table of output formats: the names tarn convert --to and the web page take. Each format's
// writer, reached through the table, is checked in document_rendering_tests.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "convert/output_formats.h"

namespace tarn::testing {
namespace {

using convert::OutputFormat;

TEST(OutputFormatsTest, NamesAndAliasesAsTyped) {
    const struct {
        const char* name;
        std::optional<OutputFormat> format;
    } cases[] = {
        {"text", OutputFormat::kText},  {"txt", OutputFormat::kText},      {"plain", OutputFormat::kText},
        {"html", OutputFormat::kHtml},  {"htm", OutputFormat::kHtml},      {"docx", OutputFormat::kDocx},
        {"odt", OutputFormat::kOdt},    {"rtf", OutputFormat::kRtf},       {"md", OutputFormat::kMarkdown},
        {"markdown", OutputFormat::kMarkdown},
        // Names are exact: no case folding, no dot, no spaces, no prefixes.
        {"TEXT", std::nullopt},         {".txt", std::nullopt},            {"html ", std::nullopt},
        {"mark", std::nullopt},         {"", std::nullopt},                {"doc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const convert::OutputFormatEntry* entry = convert::outputFormatNamed(c.name);
        ASSERT_EQ(entry != nullptr, c.format.has_value());
        if (entry) {
            EXPECT_EQ(entry->format, *c.format);
        }
    }
}

// A format added to the table with a name another one has would be unreachable by it.
TEST(OutputFormatsTest, EachNameNamesOneFormatAndEachFormatHasOneEntry) {
    std::set<std::string> names;
    std::set<OutputFormat> formats;
    for (const convert::OutputFormatEntry& entry : convert::outputFormats()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(formats.insert(entry.format).second);
        EXPECT_EQ(&convert::outputFormat(entry.format), &entry);
        EXPECT_TRUE(names.insert(entry.name).second);
        EXPECT_EQ(convert::outputFormatNamed(entry.name), &entry);
        for (const char* alias : entry.aliases) {
            EXPECT_TRUE(names.insert(alias).second) << alias;
            EXPECT_EQ(convert::outputFormatNamed(alias), &entry) << alias;
        }
    }
}

}  // namespace
}  // namespace tarn::testing
