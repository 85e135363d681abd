// The settings file: INI layout, case-blind names, number forms, and defaults for
// everything that is missing or malformed.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "support/temp_dir.h"

namespace {

TEST(Settings, EmptyOrMissingTextGivesEveryDefault) {
  for (const char* text : {"", "[OTHER]\nwidth=5\n", "width=5\n", "[MAIN]\n"}) {
    DisplaySettings s = ParseDisplaySettings(text);
    EXPECT_TRUE(s.fullScreen) << text;
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 768);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.pixelDepth, 32);
    EXPECT_EQ(s.frequency, 85);
    EXPECT_EQ(s.depthBits, 32);
  }
}

TEST(Settings, IntegerValueForms) {
  struct Case {
    const char* value;
    std::int32_t expected;  // default 1024 when not a number
  };
  const Case cases[] = {
      {"800", 800},         {"+800", 800},      {"-800", -800},     {"   800", 800},    {"0x400", 1024},
      {"0X400", 1024},      {"$400", 1024},     {"x400", 1024},     {"X400", 1024},    {"$FFFFFFFF", -1},
      {"-$10", -16},        {"2147483647", 2147483647},             {"-2147483648", -2147483647 - 1},
      {"2147483648", 1024}, {"12abc", 1024},    {"abc", 1024},      {"", 1024},        {"1.5", 1024},
      {"0x", 1024},         {"$1FFFFFFFF", 1024}, {"--5", 1024},    {"800 ", 800},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[MAIN]\nwidth=") + c.value + "\n";
    EXPECT_EQ(ParseDisplaySettings(text).width, c.expected) << '"' << c.value << '"';
  }
}

TEST(Settings, BooleanIsAnyNonZeroNumber) {
  struct Case {
    const char* value;
    bool expected;
  };
  const Case cases[] = {{"0", false}, {"1", true},  {"-3", true},   {"$0", false},
                        {"no", true}, {"false", true}, {"", true},  {"0x0", false}};
  for (const Case& c : cases)
    EXPECT_EQ(ParseDisplaySettings(std::string("[MAIN]\nfulscreen=") + c.value).fullScreen, c.expected)
        << c.value;
}

TEST(Settings, LayoutRules) {
  const char* text =
      "; a comment line\n"
      "[Other]\nwidth=1\n"
      "  [ main ]  \r\n"
      "  WIDTH = 640 \r\n"
      ";height=1\n"
      "Height=480\n"
      "height=111\n"  // the first one counts
      "left=\"12\"\n"
      "top\n"
      "[MAIN]\nfrequency=60\n";
  DisplaySettings s = ParseDisplaySettings(text);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(s.left, 12);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.frequency, 60);
}

TEST(Settings, FileIsReadFromTheCurrentDirectory) {
  TempCurrentDir dir;
  EXPECT_EQ(ReadDisplaySettings().width, 1024);
  dir.Write("config.ini", "[MAIN]\nwidth=320\n");
  EXPECT_EQ(ReadDisplaySettings().width, 320);
  EXPECT_NE(SettingsFilePath().find("\\config.ini"), std::string::npos);
}

}  // namespace
