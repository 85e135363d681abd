// Opening a model file, the parts that need no tool: the reason a tool's failure gives for
// every way it can end, the file's name in the HUD's code page and the HUD's import line.
#include <gtest/gtest.h>

#include <string>

#include "app/frame.h"
#include "app/open_model.h"

namespace {

using Kind = plat::ProgramEnd::Kind;

// Checks the three texts a user sees while a model file is opened. ToolReason picks a reason from
// the tool's output and the way it ended, HudFileName turns a UTF-8 name into single bytes, and
// FormatImportLine puts such a name and a percentage into one line. The two HUD functions write
// into the caller's buffer and cut whatever does not fit.
TEST(ToolReason, EachEndHasItsOwnWords) {
  struct Case {
    const char* name;
    std::string text;
    plat::ProgramEnd end;
    std::string reason;  // its start
  };
  // Progress lines and blank lines are passed over, and the last line left is the reason. A crash,
  // or a failure with a system error code, outweighs whatever was printed.
  const Case cases[] = {
      {"the tool's last line without its and the file's names",
       "@progress 3\nvitrelle-model: /m/a.obj: first\nvitrelle-model: /m/a.obj: no triangles\n\n",
       {Kind::Exited, 1}, "no triangles"},
      {"a line of another form as it is", "Out of memory\r\n", {Kind::Exited, 1}, "Out of memory"},
      {"nothing said", "", {Kind::Exited, 3}, "the model tool ended with code 3"},
      {"not found", "", {Kind::NotFound, 2}, "the model tool is not there ("},
      {"not allowed", "", {Kind::NotAllowed, 13}, "the model tool may not be run ("},
      {"another start failure", "", {Kind::NotStarted, 12}, "the model tool could not be started (system error 12)"},
      {"a signal", "half a line", {Kind::Crashed, 11}, "the model tool crashed with signal 11"},
      {"an exception code", "", {Kind::Crashed, 0xC0000005u}, "the model tool crashed with the exception code 0xC0000005"},
      {"the runner failed and said why", "the model tool failed: no worker\n", {Kind::Failed, 0},
       "the model tool failed: no worker"},
      {"the runner failed silently", "", {Kind::Failed, 0}, "the model tool failed"},
      {"its end could not be learned, never an exit code", "@progress 40\nvitrelle-model: /m/a.obj: warning\n",
       {Kind::Failed, 10}, "how the model tool ended could not be learned (system error 10)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = ToolReason(c.text, "/m/a.obj", c.end);
    // Only the start is compared, because an expected reason ending in "(" is followed by more
    // detail.
    EXPECT_EQ(got.substr(0, c.reason.size()), c.reason) << got;
  }
}

TEST(HudFileName, Cp1251BytesAndQuestionMarks) {
  struct Case {
    const char* name;
    std::string utf8;
    std::size_t size;
    std::string bytes;
  };
  // The size includes the closing zero: 12 leaves 11 bytes, eight of the name and three points,
  // while "abc" just fits in 4.
  const Case cases[] = {
      {"plain", "boat.stl", 48, "boat.stl"},
      {"Cyrillic", "\xd0\x9b\xd0\xbe\xd0\xb4\xd0\xba\xd0\xb0.obj", 48, "\xcb\xee\xe4\xea\xe0.obj"},  // Лодка
      {"outside the code page", "\xe8\x88\xb9.glb", 48, "?.glb"},                                     // 船
      {"broken UTF-8", "a\xff\xc3(b", 48, "a??" "(b"},
      {"cut", "a-rather-long-name.stl", 12, "a-rather..."},
      {"fits exactly", "abc", 4, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[64];
    EXPECT_EQ(std::string(HudFileName(c.utf8, out, c.size)), c.bytes);
  }
}

TEST(FormatImportLine, NamePercentAndCut) {
  char buf[64];
  EXPECT_EQ(std::string(FormatImportLine("boat.stl", 42, buf, sizeof buf)),
            "\xc8\xec\xef\xee\xf0\xf2 \xec\xee\xe4\xe5\xeb\xe8 \"boat.stl\": 42%");  // Импорт модели
  // Eight bytes hold seven characters and the zero: the first word and its blank, with no points
  // to mark the cut.
  char small[8];
  EXPECT_EQ(std::string(FormatImportLine("boat.stl", 100, small, sizeof small)), "\xc8\xec\xef\xee\xf0\xf2 ");
}

}  // namespace
