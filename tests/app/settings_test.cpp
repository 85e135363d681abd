#include <gtest/gtest.h>

#include "app/settings.h"

TEST(Settings, MissingFileGivesDefaults) {
  DisplaySettings s = ParseDisplaySettings("");
  EXPECT_TRUE(s.fullScreen);
  EXPECT_EQ(s.width, 1024);
}
