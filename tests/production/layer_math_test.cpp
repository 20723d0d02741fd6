// The closing block's body choice and the rounding of track values to ids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "production/layers.h"

namespace {

// Frame indexes 0 to 5 stagger the six figures by their table offsets; 100 to
// 109 put them in step; everything else shows the first pose.
struct BodyCase {
    int frameIndex;
    int offset;
    int body;
};

TEST(BodyFrame, ReadsTheTableInAndOutOfStepAndNeverOutsideIt) {
    const BodyCase cases[] = {
        // Out of step: frame index + offset.
        {0, 0, 5},
        {0, 4, 7},
        {0, 2, 7},
        {0, 3, 8},
        {0, 1, 6},
        {3, 0, 8},
        {3, 4, 6},
        {3, 2, 8},
        {3, 3, 5},
        {3, 1, 7},
        {5, 0, 8},
        {5, 4, 8},
        {5, 2, 6},
        {5, 3, 7},
        {5, 1, 5},
        // In step: the offset is ignored.
        {100, 0, 5},
        {101, 4, 6},
        {102, 2, 7},
        {103, 3, 8},
        {104, 1, 7},
        {105, 0, 8},
        {106, 4, 5},
        {107, 3, 6},
        {108, 2, 7},
        {109, 1, 8},
        // Outside the ten entries: the first pose.
        {110, 0, 5},
        {999, 3, 5},
        {6, 4, 5},
        {9, 1, 5},
        {-1, 0, 5},
        {-3, 2, 5},
        {99, 0, 5},
        {std::numeric_limits<int>::max(), 4, 5},
        {std::numeric_limits<int>::min(), 4, 5},
        {std::numeric_limits<int>::max() - 2, 4, 5},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame index " << c.frameIndex << " offset " << c.offset);
        EXPECT_EQ(bodyFrame(c.frameIndex, c.offset), c.body);
    }
}

struct RoundCase {
    double value;
    int32_t index;
};

TEST(RoundToIndex, RoundsHalvesToEvenAndSaturates) {
    const RoundCase cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {0.49999997, 0},
        {21.5, 22},
        {30.5, 30},
        {19.25, 19},
        {102.0, 102},
        {-2.5, -2},
        {1e300, std::numeric_limits<int32_t>::max()},
        {-1e300, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundToIndex(c.value), c.index);
    }
}

}  // namespace
