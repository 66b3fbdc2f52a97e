// SPDX-License-Identifier: MIT
// The font table: one registration with the host per entry, in table order, the descriptor's
// exact bytes, the id kept per font index, and tables that end inside an entry.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/formatting_test_support.h"

namespace tarn::testing {
namespace {

using FontTableTest = FormattingTest;

// Builds one table entry: the font index, a byte that is 0x7F throughout, the length byte, then
// the name. The length is passed separately from the name so that a case can state one that does
// not match, as with Tim and 9. The braces take single characters, so an index or length of 0
// stays in the string.
std::string entry(uint8_t index, std::string_view name, uint8_t statedLength) {
    return std::string{static_cast<char>(index), '\x7F', static_cast<char>(statedLength)} + std::string(name);
}

TEST_F(FontTableTest, Tables) {
    struct Case {
        const char* name;
        std::string table;
        std::vector<std::string> faceNames;                 // in the order registered
        // Ids count registrations from 1, whatever the font index. With index 255 first and index
        // 0 second, Serif is the second font registered and slot 0 holds 2.
        std::vector<std::pair<uint8_t, uint32_t>> slots;    // font index, id; every other slot 0
    };
    // The stated length moves the walk on, not the length of the name that is kept. For the name
    // with a NUL inside, the host sees Ab, but all 5 bytes are stepped over, so the next entry is
    // still found at X.
    const Case cases[] = {
        {"a table of one byte holds no entry", "\x03", {}, {}},
        {"a table of two bytes holds no entry", "\x03\x00", {}, {}},
        {"one entry of five characters", entry(3, "Arial", 5), {"Arial"}, {{3, 1}}},
        {"a name of length 0, the next entry three bytes later", entry(1, "", 0) + entry(2, "Symbol", 6), {"", "Symbol"},
         {{1, 1}, {2, 2}}},
        {"a last two bytes that are no entry header", entry(4, "Arial", 5) + "\x05\x00", {"Arial"}, {{4, 1}}},
        {"index 255 is registered but has no slot", entry(255, "Wing", 4) + entry(0, "Serif", 5), {"Wing", "Serif"}, {{0, 2}}},
        {"index 254 has the last slot", entry(254, "Last", 4), {"Last"}, {{254, 1}}},
        {"a repeated index keeps the later id", entry(6, "Old", 3) + entry(6, "New", 3), {"Old", "New"}, {{6, 2}}},
        {"a name ends at its first NUL", entry(0, std::string("Ab\0cd", 5), 5) + entry(1, "X", 1), {"Ab", "X"}, {{0, 1}, {1, 2}}},
        {"a name of 40 characters keeps 31", entry(0, std::string(40, 'n'), 40), {std::string(31, 'n')}, {{0, 1}}},
        // Left to us: a name whose length runs past the table is cut at the table's end, and the
        // walk ends there.
        {"a name running past the table is cut at its end", entry(0, "Arial", 5) + entry(1, "Tim", 9), {"Arial", "Tim"},
         {{0, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the fonts of the previous case would still be listed and the ids would not
        // start from 1 again.
        host.resetDocumentState();
        withOpenedContext(DocumentBuilder().text("a").fontTableBytes(c.table), [&](ReaderContext& context) {
            const std::vector<host::RegisteredFont>& fonts = host.fonts();
            // An assertion and not an expectation, because the loop below indexes faceNames by the
            // number of registered fonts.
            ASSERT_EQ(fonts.size(), c.faceNames.size());
            for (size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(std::string(fonts[i].descriptor.faceName), c.faceNames[i]);
            // Starts as all zeros, so slots that a case does not list are checked to be untouched.
            uint32_t expectedIds[kFontSlots] = {};
            for (const auto& [index, id] : c.slots) expectedIds[index] = id;
            for (int i = 0; i < kFontSlots; ++i) EXPECT_EQ(context.fontIds[i], expectedIds[i]) << "slot " << i;
        });
    }
}

TEST_F(FontTableTest, TheDescriptorIsTheNameAndZerosOnly) {
    const struct {
        const char* name;
        std::string faceName;
        size_t kept;
    } cases[] = {
        {"five characters", "Arial", 5},
        {"31 characters fill the name", std::string(31, 'x'), 31},
        {"40 characters are cut to 31", std::string(40, 'y'), 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.resetDocumentState();
        withOpenedContext(DocumentBuilder().text("a").font(3, c.faceName), [&](ReaderContext&) {
            ASSERT_EQ(host.fonts().size(), 1u);
            uint8_t bytes[kFontDescriptorSize];
            std::memcpy(bytes, &host.fonts()[0].descriptor, sizeof bytes);
            for (size_t i = 0; i < kFontDescriptorSize; ++i) {
                // Below the name's offset this subtraction wraps to a huge value, so the test of i
                // in the next line has to come first. For Arial, nameAt 0 to 4 expect its letters
                // and the other bytes expect 0; for 40 characters the letters stop after nameAt
                // 30.
                const size_t nameAt = i - kFontDescriptorNameOffset;
                const uint8_t expected = i >= kFontDescriptorNameOffset && nameAt < c.kept ? static_cast<uint8_t>(c.faceName[nameAt]) : 0;
                EXPECT_EQ(bytes[i], expected) << "byte " << i;
            }
        });
    }
}

TEST_F(FontTableTest, AnEmptyTableRegistersNothingAndReadsNothing) {
    // The position lies far past the end of the stream, but the size is 0, so opening must succeed
    // without going there. The same position with a font in the table fails the document in the
    // next test.
    withOpenedContext(DocumentBuilder().text("a").setU32(94, 1u << 20).setU16(98, 0), [&](ReaderContext& context) {
        EXPECT_TRUE(host.fonts().empty());
        for (uint32_t id : context.fontIds) EXPECT_EQ(id, 0u);
    });
}

TEST_F(FontTableTest, ATableThatCannotBeReadFailsTheDocument) {
    struct Case {
        const char* name;
        DocumentBuilder document;
    };
    // The first case moves the table's start out of the stream; the second leaves the start alone
    // and states 4000 bytes, more than this short stream has left.
    const Case cases[] = {
        {"past the end of the stream", DocumentBuilder().text("a").font(0, "Arial").setU32(94, 1u << 20)},
        {"running past the end of the stream", DocumentBuilder().text("a").font(0, "Arial").setU16(98, 4000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.resetDocumentState();
        EXPECT_EQ(initResultOf(c.document), kTarnFailed);
        // Arial itself is intact in the second case, yet it must not be registered: the table has
        // to be read whole before the host hears of any font.
        EXPECT_TRUE(host.fonts().empty());
    }
}

}  // namespace
}  // namespace tarn::testing
