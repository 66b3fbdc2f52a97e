// SPDX-License-Identifier: MIT
// Every block the formatting asks the host for, refused in turn: the document does not open,
// or the fill that loads the page fails, and whatever was given is given back.
#include <gtest/gtest.h>

#include "tests/support/formatting_test_support.h"

namespace tarn::testing {
namespace {

using FormattingAllocationTest = FormattingTest;

// Both bin tables and their page lists, a tab-stop block on the first paragraph page and one
// on the second, and the font table.
DocumentBuilder formattedDocument() {
    return DocumentBuilder()
        .text("ab\r\ncd\r\n")
        .font(0, "Serif")
        .charRun(0)
        .charRun(4, {.bold = true})
        .paraRun(0, para::tabs({}, {{720, 0x08}}))
        .paraPageBreak()
        .paraRun(4, para::tabs({}, {{1440, 0x00}}));
}

TEST_F(FormattingAllocationTest, EveryRefusedBlockFailsCleanly) {
    // Count the blocks of a conversion that succeeds, then refuse each in turn.
    host.allocator().failAllocationNumber(0);
    const uint64_t before = host.allocator().allocationCount();
    ASSERT_TRUE(convertStream(formattedDocument().stream()).finished());
    const uint64_t blocks = host.allocator().allocationCount() - before;
    ASSERT_GE(blocks, 7u) << "context, two bin tables, two page lists, a tab-stop block, the font table";
    for (uint64_t k = 1; k <= blocks; ++k) {
        SCOPED_TRACE(::testing::Message() << "block " << k << " refused");
        host.allocator().failAllocationNumber(k);
        const host::Conversion conversion = convertStream(formattedDocument().stream());
        host.allocator().failAllocationNumber(0);
        EXPECT_FALSE(conversion.finished());
        EXPECT_EQ(host.allocator().liveBlocks(), 0u);
    }
}

}  // namespace
}  // namespace tarn::testing
