// SPDX-License-Identifier: MIT
// The checked primitives the reader reads file values through: sub-views that are empty when
// the range does not fit, and 32-bit sums and differences that report what does not fit or are
// held to the 32-bit range, each at the edges of its range.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/checked_math.h"
#include "common/little_endian.h"

namespace tarn {
namespace {

TEST(CheckedPrimitivesTest, SubViews) {
    const uint8_t bytes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const ByteView view = viewOf(bytes);
    struct Case {
        size_t offset;
        size_t width;
        bool fits;
    };
    const Case cases[] = {
        {0, 8, true},            // the whole view
        {0, 0, true},            // nothing at the start
        {8, 0, true},            // nothing at the end
        {3, 5, true},            // up to the last byte
        {3, 6, false},           // one past it
        {9, 0, false},           // an offset past the end
        {8, 1, false},
        {1, SIZE_MAX, false},    // a width whose end wraps
        {SIZE_MAX, 2, false},    // an offset whose end wraps
        {SIZE_MAX, SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", width " << c.width);
        const ByteView sub = view.sub(c.offset, c.width);
        if (c.fits) {
            EXPECT_EQ(sub.size, c.width);
            EXPECT_EQ(sub.data, bytes + c.offset);
        } else {
            EXPECT_EQ(sub.size, 0u);
        }
        // Nothing is read past the sub-view, even where the view it came from goes on.
        uint8_t value = 0xEE;
        EXPECT_EQ(sub.u8(sub.size, &value), false);
        EXPECT_EQ(value, 0xEE);
    }
    // Fields read from a sub-view count from its start.
    EXPECT_EQ(view.sub(2, 4).u32Or0(0), 0x05040302u);
    EXPECT_EQ(view.sub(2, 3).u32Or0(0), 0u);
    // An empty view's sub-views are empty.
    EXPECT_EQ((ByteView{nullptr, 0}.sub(0, 0).size), 0u);
    EXPECT_EQ((ByteView{nullptr, 0}.sub(0, 1).size), 0u);
}

TEST(CheckedPrimitivesTest, ThirtyTwoBitSumsAndDifferences) {
    struct Case {
        uint32_t a;
        uint32_t b;
        bool sumFits;
        uint32_t sum;
        bool differenceFits;
        uint32_t difference;
    };
    const Case cases[] = {
        {0, 0, true, 0, true, 0},
        {5, 3, true, 8, true, 2},
        {3, 5, true, 8, false, 0},
        {UINT32_MAX, 0, true, UINT32_MAX, true, UINT32_MAX},
        {UINT32_MAX - 1, 1, true, UINT32_MAX, true, UINT32_MAX - 2},
        {UINT32_MAX, 1, false, 0, true, UINT32_MAX - 1},
        {1, UINT32_MAX, false, 0, false, 0},
        {UINT32_MAX, UINT32_MAX, false, 0, true, 0},
        {0x80000000u, 0x80000000u, false, 0, true, 0},
        {0x7FFFFFFFu, 0x80000000u, true, UINT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " and " << c.b);
        uint32_t sum = 0xDEADBEEF, difference = 0xDEADBEEF;
        EXPECT_EQ(checkedAdd(c.a, c.b, &sum), c.sumFits);
        EXPECT_EQ(sum, c.sumFits ? c.sum : 0xDEADBEEF);  // left alone when it does not fit
        EXPECT_EQ(checkedSubtract(c.a, c.b, &difference), c.differenceFits);
        EXPECT_EQ(difference, c.differenceFits ? c.difference : 0xDEADBEEF);
    }
}

TEST(CheckedPrimitivesTest, ValuesHeldToTheSignedRange) {
    struct Case {
        int64_t value;
        int32_t held;
    };
    const Case cases[] = {
        {0, 0},
        {-1, -1},
        {INT32_MAX, INT32_MAX},
        {int64_t{INT32_MAX} + 1, INT32_MAX},
        {INT32_MIN, INT32_MIN},
        {int64_t{INT32_MIN} - 1, INT32_MIN},
        {INT64_MAX, INT32_MAX},
        {INT64_MIN, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(clampToInt32(c.value), c.held) << c.value;

    // A size near the bottom of the range less a header or a position stays at the bottom, and
    // one near the top less a negative position stays at the top: never wrapped to the other end.
    struct Difference {
        int32_t a;
        int64_t b;
        int32_t held;
    };
    const Difference differences[] = {
        {100, 8, 92},
        {INT32_MIN + 8, 8, INT32_MIN},
        {INT32_MIN + 7, 8, INT32_MIN},
        {INT32_MIN, 1, INT32_MIN},
        {-1, UINT32_MAX, INT32_MIN},
        {INT32_MAX, -1, INT32_MAX},
        {0, UINT32_MAX, INT32_MIN},
        {INT32_MAX, UINT32_MAX, INT32_MAX - static_cast<int64_t>(UINT32_MAX)},
    };
    for (const Difference& d : differences)
        EXPECT_EQ(clampedSubtract(d.a, d.b), d.held) << d.a << " - " << d.b;
}

}  // namespace
}  // namespace tarn
