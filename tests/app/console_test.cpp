#include <gtest/gtest.h>

#include "app/console.h"

TEST(Countdown, ValuesFollowElapsedMilliseconds) {
    EXPECT_EQ(countdownValue(0, 0), 10);
    EXPECT_EQ(countdownValue(0, 1), 9);
}
