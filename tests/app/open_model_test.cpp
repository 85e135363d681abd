// Opening a model file, the parts that need no tool: the reason a tool's failure gives for
// every way it can end, the file's name in the HUD's code page and the HUD's import line.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "app/frame.h"
#include "app/open_model.h"
#include "base/cp1251.h"
#include "support/fake_platform.h"

namespace {

using Kind = plat::ProgramEnd::Kind;

// N differs with the length of each literal, so texts of several sizes become one type here, plain
// bytes that a table of cases can hold and compare.
template <std::size_t N>
std::string Bytes(const Cp1251Text<N>& t) {
  return std::string(t.c_str(), t.size());
}

// What decides the reason is first how the tool ended and only then what it printed. After a plain
// exit its last line that isn't blank is used, so "first" gives way to "no triangles". A crash
// ignores the printed text ("half a line"). A Failed end uses the text when its code is 0, but
// with code 10 the warning already printed must not pass for the reason.
TEST(ToolReason, EachEndHasItsOwnWords) {
  struct Case {
    const char* name;
    std::string text;
    plat::ProgramEnd end;
    std::string reason;  // its start
  };
  // The number in each end is read by its kind: an exit code for Exited, a system error for
  // NotStarted, a signal or an exception code for Crashed, where 11 is written in decimal and
  // 0xC0000005 in hex.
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
    // Only the start is compared, because some reasons go on after "(" with text the table doesn't
    // fix. A result shorter than the expected start still fails, since substr stops at its end.
    EXPECT_EQ(got.substr(0, c.reason.size()), c.reason) << got;
  }
}

TEST(HudFileName, Cp1251BytesAndQuestionMarks) {
  // size is the room in the buffer with the closing zero counted: "abc" just fits in 4, and 12
  // leaves 11 characters, 8 of the long name and three points.
  struct Case {
    const char* name;
    std::string utf8;
    std::size_t size;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain", "boat.stl", 48, "boat.stl"},
      {"Cyrillic", "\xd0\x9b\xd0\xbe\xd0\xb4\xd0\xba\xd0\xb0.obj", 48, "\xcb\xee\xe4\xea\xe0.obj"},  // Лодка
      {"outside the code page", "\xe8\x88\xb9.glb", 48, "<U+8239>.glb"},                              // 船
      {"Latin letters with marks", "\xc5\x81\xc3\xb3" "d\xc5\xba.obj", 48, "Lodz.obj"},                    // Łódź
      {"two-letter ones", "Stra\xc3\x9f" "e \xc3\x86\xc5\x93.stl", 48, "Strasse AEoe.stl"},            // Straße Æœ
      {"a combining mark goes, its letter stays", "Cafe\xcc\x81.ply", 48, "Cafe.ply"},
      {"a character beyond the first plane", "\xf0\x9f\x9a\xa2.glb", 48, "<U+1F6A2>.glb"},              // 🚢
      {"cut inside an escaped character", "ab\xe8\x88\xb9\xe8\x88\xb9", 12, "ab<U+823..."},
      {"broken UTF-8", "a\xff\xc3(b", 48, "a??" "(b"},
      {"cut", "a-rather-long-name.stl", 12, "a-rather..."},
      {"fits exactly", "abc", 4, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must stay at least as large as the largest size in the table, 48.
    char out[64];
    EXPECT_EQ(std::string(HudFileName(c.utf8, out, c.size)), c.bytes);
  }
}

// What a reader, the tool or the model text said, as the box's plain first line (and the
// detail after it when it tells more).
TEST(UnshownModelText, PlainReasonThenTheDetail) {
  // detailShown is false only where the detail equals the plain reason, so that the box doesn't
  // say the same thing twice.
  struct Case {
    std::string detail;
    std::string plain;
    bool detailShown;
  };
  const std::string empty = "the file is empty", damaged = "the file is damaged or cut short",
                    format = "the file is not in a format the program reads", large = "the file is too large to read",
                    none = "the file holds no triangles", unreadable = "the file could not be read",
                    tool = "the import could not be done";
  // Near wordings must land in different classes: "either empty or corrupt" counts as damaged, not
  // empty, and "no reader of .glb files takes it" as damaged, while "No suitable reader found" is
  // a matter of format.
  const Case cases[] = {
      {"the file is empty", empty, false},
      {"File empty.ply is empty", empty, true},
      {"Failed to determine STL storage representation for cut.stl", damaged, true},
      {"OBJ-file is too small", damaged, true},
      {"3DS file is either empty or corrupt: a.3ds", damaged, true},
      {"no reader of .glb files takes it: it is damaged, or not what its name says", damaged, true},
      {"the reader crashed on this file (SIGSEGV)", damaged, true},
      {"Invalid numeric input", damaged, true},
      {"No suitable reader found for the file format of file \"a.foo\"", format, true},
      {"Draco-compressed glTF meshes are not read by this build (the Linux tool reads them)", format, true},
      {"the reader needs more memory than 128 MB (--max-memory)", large, true},
      {"reading took longer than 61 seconds; stopped (--timeout)", large, true},
      {"more than 20000000 triangles", large, true},
      {"Out of memory", large, true},
      {"no triangles in the file (points or lines only)", none, true},
      {"the file holds no triangles", none, false},
      {"No such file or directory", unreadable, true},
      {"File not found", unreadable, true},
      {"the model tool is not there (/x/vitrelle-model)", tool, true},
      {"cannot write in its directory: No space left on device", tool, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    std::string want = "Unable to show the model a.obj: " + c.plain + ".";
    if (c.detailShown) {
      std::string said = c.detail;
      // The cast is needed because toupper is undefined for negative char values. A detail that
      // starts with a digit, such as "3DS file", stays as it is.
      said[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])));
      want += "\n" + said + (said.back() == '.' ? "" : ".");
    }
    // For "Out of memory" the whole text is "Unable to show the model a.obj: the file is too large
    // to read.", then "Out of memory." on a second line.
    EXPECT_EQ(UnshownModelText("a.obj", c.detail), want);
  }
}

// The HUD's line says it in Russian, the file's name readable in the HUD's code page.
TEST(UnshownModelLine, RussianReasonAndReadableName) {
  struct Case {
    const char* detail;
    std::string line;
  };
  const Case cases[] = {
      {"OBJ-file is too small", Bytes(Cp1251(u8"Модель \"Lodz <U+8239>.obj\" не открыта: файл повреждён или обрезан"))},
      {"the file is empty", Bytes(Cp1251(u8"Модель \"Lodz <U+8239>.obj\" не открыта: файл пуст"))},
      {"No suitable reader found for the file format of file \"x\"",
       Bytes(Cp1251(u8"Модель \"Lodz <U+8239>.obj\" не открыта: формат файла не поддерживается"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    // Clears the box of the case before, so that the count of one below holds for each case.
    fake::Reset();
    // A full path goes in, but the expected line has just its last part, with the marked Latin
    // letters made plain and the Chinese character escaped.
    ReportUnshownModel("/home/u/\xc5\x81\xc3\xb3" "d\xc5\xba \xe8\x88\xb9.obj", c.detail);
    ASSERT_EQ(fake::boxes.size(), 1u);
    const char* line = UnshownModelLine();
    // Stops the test here on null, as building a std::string from a null pointer is undefined.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), c.line);
  }
}

TEST(FormatImportLine, NamePercentAndCut) {
  char buf[64];
  EXPECT_EQ(std::string(FormatImportLine("boat.stl", 42, buf, sizeof buf)),
            "\xc8\xec\xef\xee\xf0\xf2 \xec\xee\xe4\xe5\xeb\xe8 \"boat.stl\": 42%");  // Импорт модели
  // Room for seven bytes and the closing zero: the first word's six letters and the space after
  // it. This cut adds no points, unlike the one in HudFileName.
  char small[8];
  EXPECT_EQ(std::string(FormatImportLine("boat.stl", 100, small, sizeof small)), "\xc8\xec\xef\xee\xf0\xf2 ");
}

}  // namespace
