// SPDX-License-Identifier: MIT
// A long paragraph's parts put together and what is laid out of it dropped from its front: the
// text, runs, tabs, page fields and pictures of the rest, counted from its new start.
#include <gtest/gtest.h>

#include "layout/paragraph_content.h"

namespace tarn::layout {
namespace {

CharacterFormat sized(uint32_t points) {
    CharacterFormat format;
    format.points = points;
    return format;
}

// "ab\tc#" + "d#e\uFFFC": a run of 10 points over the first part and the second's "d", then 12.
ParagraphContent firstPart() {
    ParagraphContent part;
    part.text = "ab\tc#";
    part.runs = {{sized(10), 0, 5}};
    part.tabs = {2};
    part.pageFields = {4};
    return part;
}

ParagraphContent secondPart() {
    ParagraphContent part;
    part.text = "d#e\uFFFC";
    part.runs = {{sized(10), 0, 1}, {sized(12), 1, 6}};
    part.pageFields = {1};
    part.pictures = {{3, std::make_shared<const Picture>()}};
    part.endFormat = sized(12);
    part.endsAtPageBreak = true;
    return part;
}

TEST(ParagraphContentParts, AppendedThenDroppedFromTheFront) {
    ParagraphContent content;
    content.continued = true;
    appendContent(content, firstPart());
    EXPECT_TRUE(content.continued);  // what the held paragraph knew stays
    appendContent(content, secondPart());
    EXPECT_EQ(content.text, "ab\tc#d#e\uFFFC");
    ASSERT_EQ(content.runs.size(), 2u);  // the 10-point runs of both parts are one
    EXPECT_EQ(content.runs[0].end, 6u);
    EXPECT_EQ(content.runs[1].start, 6u);
    EXPECT_EQ(content.runs[1].end, 11u);
    EXPECT_EQ(content.tabs, std::vector<uint32_t>({2}));
    EXPECT_EQ(content.pageFields, std::vector<uint32_t>({4, 6}));
    ASSERT_EQ(content.pictures.size(), 1u);
    EXPECT_EQ(content.pictures[0].at, 8u);
    EXPECT_EQ(content.endFormat, sized(12));
    EXPECT_TRUE(content.endsAtPageBreak);

    // From "c" on: the tab is gone, the first run starts at 0, both fields and the picture stay.
    dropFront(content, 3);
    EXPECT_EQ(content.text, "c#d#e\uFFFC");
    EXPECT_TRUE(content.tabs.empty());
    ASSERT_EQ(content.runs.size(), 2u);
    EXPECT_EQ(content.runs[0].start, 0u);
    EXPECT_EQ(content.runs[0].end, 3u);
    EXPECT_EQ(content.pageFields, std::vector<uint32_t>({1, 3}));
    EXPECT_EQ(content.pictures[0].at, 5u);

    // From the second field on: the first run and the first field are gone.
    dropFront(content, 3);
    EXPECT_EQ(content.text, "#e\uFFFC");
    ASSERT_EQ(content.runs.size(), 1u);
    EXPECT_EQ(content.runs[0].start, 0u);
    EXPECT_EQ(content.runs[0].end, 5u);
    EXPECT_EQ(content.pageFields, std::vector<uint32_t>({0}));
    EXPECT_EQ(content.pictures[0].at, 2u);
}

}  // namespace
}  // namespace tarn::layout
