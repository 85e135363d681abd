// The settings file: encodings, INI layout as the profile reader reads it, number forms,
// and defaults for everything that is missing or malformed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// Follows a settings text from its bytes to the numbers used for the display. The encoding is
// settled first, then the section and the key are found, the value string is stripped of blanks
// and quotes, and last it becomes a number or gives way to the default. FindIniValue shows the
// string before conversion, and ParseDisplaySettings shows the end result. The last test alone
// goes through a real file, in a temporary current directory.
TEST(Settings, EmptyOrMissingTextGivesEveryDefault) {
  // Four ways to have no value: no text, the wrong section, a key before any section, and the
  // right section without keys.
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
  // 0x400 and $400 are 4 * 256 = 1024, the same number as the default. Hexadecimal values fill 32
  // bits, so $FFFFFFFF is -1, while a decimal 2147483648 is out of range and gives the default.
  // The lowest integer is written as a difference because its digits without the sign do not fit
  // in 32 bits.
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
  // "no", "false" and the empty value are not numbers, so they give the default, which is full
  // screen on. Only a value that parses to zero turns it off.
  const Case cases[] = {{"0", false}, {"1", true},  {"-3", true},   {"$0", false},
                        {"no", true}, {"false", true}, {"", true},  {"0x0", false}};
  // The text ends right after the value, so this also covers a last line without a line end.
  for (const Case& c : cases)
    EXPECT_EQ(ParseDisplaySettings(std::string("[MAIN]\nfulscreen=") + c.value).fullScreen, c.expected)
        << c.value;
}

// The bytes of text in UTF-16 after a byte-order mark.
std::string Utf16(std::u16string_view text, bool littleEndian = true) {
  // The mark tells the reader the byte order: FF FE for low byte first, FE FF for high byte first.
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    bytes += littleEndian ? lo : hi;
    bytes += littleEndian ? hi : lo;
  }
  return bytes;
}

// Files as editors write them: every encoding and line end gives the same settings.
TEST(Settings, EncodingsAndLineEnds) {
  // Each value differs from its default, so a line lost to a wrong encoding or line end shows up
  // as a failure.
  const std::u16string full =
      u"[MAIN]\nfulscreen=0\nwidth=800\nheight=600\ntop=10\nleft=20\npixeldepth=16\nfrequency=60\ndepthbits=24\n";
  auto withEnds = [](std::u16string s, std::u16string_view end) {
    std::u16string out;
    for (char16_t c : s) {
      if (c == u'\n')
        out.append(end);
      else
        out.push_back(c);
    }
    return out;
  };
  // Narrowing each unit to one byte is lossless here because the text is plain ASCII.
  auto ansi = [](std::u16string_view s) { return std::string(s.begin(), s.end()); };
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"LF", ansi(full)},
      {"CRLF", ansi(withEnds(full, u"\r\n"))},
      {"CR", ansi(withEnds(full, u"\r"))},
      {"UTF-16LE", Utf16(withEnds(full, u"\r\n"))},
      {"UTF-16LE, CR", Utf16(withEnds(full, u"\r"))},
      {"UTF-16BE", Utf16(withEnds(full, u"\r\n"), false)},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + ansi(withEnds(full, u"\r\n"))},
  };
  for (const auto& f : files) {
    const DisplaySettings s = ParseDisplaySettings(f.bytes);
    EXPECT_FALSE(s.fullScreen) << f.name;
    EXPECT_EQ(s.width, 800) << f.name;
    EXPECT_EQ(s.height, 600) << f.name;
    EXPECT_EQ(s.top, 10) << f.name;
    EXPECT_EQ(s.left, 20) << f.name;
    EXPECT_EQ(s.pixelDepth, 16) << f.name;
    EXPECT_EQ(s.frequency, 60) << f.name;
    EXPECT_EQ(s.depthBits, 24) << f.name;
  }
  // A mark alone, or UTF-16 without one (read as ANSI bytes, every other one a NUL).
  for (const std::string& bytes : {"\xFF\xFE"s, "\xFE\xFF"s, "\xEF\xBB\xBF"s, Utf16(full).substr(2)})
    EXPECT_EQ(ParseDisplaySettings(bytes).width, 1024);
}

// The raw value string, as the profile reader gives it, for the layouts where that is
// plain; std::nullopt where the key reads as missing.
TEST(Settings, ValueStringsAsTheProfileReaderGivesThem) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> width;
  };
  // 2047 characters are the most a value keeps, so digits after these zeros are lost.
  const std::string zeros2047(2047, '0');
  // Some literals are split, as in "\xA0" "800", because a hexadecimal escape would swallow the
  // digits after it, and "\0" "00" because an octal one takes up to three. The s suffix keeps the
  // text after an embedded NUL, which a plain character pointer would cut off.
  const Case cases[] = {
      {"only the first section of the name", "[MAIN]\nheight=1\n[MAIN]\nwidth=800\n", std::nullopt},
      {"section names ignore case", "[Main]\nwidth=1\n[MAIN]\nwidth=2\n", "1"},
      {"blanks inside the brackets", "[ \tMAIN\x0B\x1A]\nwidth=1\n", "1"},
      {"text after the bracket", "[MAIN] main section\nwidth=1\n", "1"},
      {"a header without ']' leaves the section", "[MAIN]\n[OTHER\nwidth=1\n", "1"},
      {"nor does it open one", "[OTHER]\n[MAIN\nwidth=1\n", std::nullopt},
      {"keys before any section", "width=1\n[MAIN]\n", std::nullopt},
      {"the first key wins", "[MAIN]\nwidth=800\nWIDTH=900\n", "800"},
      {"an empty first key wins", "[MAIN]\nwidth=\nwidth=900\n", ""},
      {"a first key without '=' is missing", "[MAIN]\nwidth\nwidth=900\n", std::nullopt},
      {"blanks, tabs, VT, FF, Ctrl-Z", "[MAIN]\n \t width \x0B= \t\x0C 800 \x1A\t\n", "800"},
      {"a no-break space is no blank", "[MAIN]\nwidth=\xA0" "800\n", "\xA0" "800"},
      {"blanks inside a name", "[MAIN]\nwid th=1\n", std::nullopt},
      {"';' comments", "[MAIN]\n  ;width=1\nwidth=2\n", "2"},
      {"'#' starts a name", "[MAIN]\n#width=1\n", std::nullopt},
      {"comment text after a value", "[MAIN]\nwidth=4 ; four\n", "4 ; four"},
      {"'=' in the value", "[MAIN]\nwidth = = 800=9\n", "= 800=9"},
      {"double quotes", "[MAIN]\nwidth=\"800\"\n", "800"},
      {"single quotes", "[MAIN]\nwidth='800'\n", "800"},
      {"blanks inside quotes stay", "[MAIN]\nwidth=\" 16 \"\n", " 16 "},
      {"quotes that differ", "[MAIN]\nwidth=\"10'\n", "\"10'"},
      {"a lone quote", "[MAIN]\nwidth=\"\n", "\""},
      {"an empty quoted value", "[MAIN]\nwidth=''\n", ""},
      {"inner quotes", "[MAIN]\nwidth=\"6\"0\"\n", "6\"0"},
      {"a NUL ends the value", "[MAIN]\nwidth=8\0" "00\n"s, "8"},
      {"a NUL ends the name", "[MAIN]\nwidth\0junk=800\n"s, "800"},
      {"after the blanks are gone", "[MAIN]\nwidth \0=800\n"s, std::nullopt},
      {"a NUL in the section name", "[MAIN\0x]\nwidth=5\n"s, "5"},
      {"a long value is cut to the buffer", "[MAIN]\nwidth=" + zeros2047 + "800\n", zeros2047},
      {"a quoted one loses a character more at the edge", "[MAIN]\nwidth=\"" + zeros2047 + "\"\n",
       zeros2047.substr(1)},
      {"UTF-16: code page 1252, '?' for the rest",
       Utf16(u"[MAIN]\r\nwidth=\u00E9\u20AC\u0417\u4E2D\U0001D7CE\r\n"), "\xE9\x80????"},
      {"UTF-16: full-width forms are ASCII", Utf16(u"[MAIN]\r\nwidth=\uFF10\uFF58\uFF13\uFF12\uFF10\r\n"), "0x320"},
      {"UTF-16: no Unicode case folding", Utf16(u"[MA\u0130N]\r\nwidth=1\r\n"), std::nullopt},
      {"UTF-8: a bad sequence is one '?'", "\xEF\xBB\xBF[MAIN]\nwidth=1\xE2\x82 2\xFF\xED\xA0\x80\n", "1? 2???"},
      {"ANSI bytes come back as they are", "[MAIN]\nwidth=\x81\xE9\n", "\x81\xE9"},
  };
  for (const Case& c : cases) {
    // A found key must overwrite this even when its value is empty, as in the rows that expect "".
    std::string value = "unchanged";
    const bool found = FindIniValue(c.text, "MAIN", "width", value);
    EXPECT_EQ(found, c.width.has_value()) << c.what;
    // Both sides must have a value before the optional is read; a mismatch has already been
    // reported above.
    if (found && c.width) {
      EXPECT_EQ(value, *c.width) << c.what;
    }
  }
}

// What the value strings above mean as numbers.
TEST(Settings, NumbersFromOddValues) {
  // Blanks outside quotes go with the value string, but a blank kept by quotes reaches the number
  // parser, which accepts it in front and not behind. 2040 zeros and "800" make 2043 characters
  // and fit, whereas after 2047 zeros only 0 is left. The full-width row reads as 0x320, which is
  // 3 * 256 + 2 * 16 = 800.
  const struct {
    std::string text;
    std::int32_t width;
  } cases[] = {
      {"[MAIN]\nwidth=\" 800\"\n", 800},                    // blanks before the number are skipped
      {"[MAIN]\nwidth=\"800 \"\n", 1024},                   // not after it
      {"[MAIN]\nwidth=" + std::string(2047, '0') + "800\n", 0},  // the buffer cut off the 800
      {"[MAIN]\nwidth=" + std::string(2040, '0') + "800\n", 800},
      {Utf16(u"[MAIN]\r\nwidth=\uFF10\uFF58\uFF13\uFF12\uFF10\r\n"), 800},
      {"[MAIN]\nwidth=\xA0" "800\n", 1024},
      {"[MAIN]\nwidth=8\0" "00\n"s, 8},
  };
  // The text is cut for the failure message, since some rows are about two thousand characters
  // long.
  for (const auto& c : cases) EXPECT_EQ(ParseDisplaySettings(c.text).width, c.width) << c.text.substr(0, 40);
}

TEST(Settings, FileIsReadFromTheCurrentDirectory) {
  TempCurrentDir dir;
  // With no file yet, reading gives the default; the second read then has to pick up the new file
  // rather than an earlier result.
  EXPECT_EQ(ReadDisplaySettings().width, 1024);
  dir.Write("config.ini", "[MAIN]\nwidth=320\n");
  EXPECT_EQ(ReadDisplaySettings().width, 320);
  EXPECT_NE(SettingsFilePath().find("\\config.ini"), std::string::npos);
}

}  // namespace
