// The program's command line: which words make a model file, help, version or a usage
// error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// The file is compared only when the action is Run, so the other rows leave it empty.
struct LineCase {
  std::vector<const char*> args;  // after the program's name
  CommandLine::Action action;
  std::string file;
};

TEST(CommandLineTest, WordsDecideTheAction) {
  using A = CommandLine::Action;
  // Help and version win over an earlier file or unknown word, while after "--" even "--help" is a
  // file name.
  const LineCase cases[] = {
      {{}, A::Run, ""},
      {{"boat.glb"}, A::Run, "boat.glb"},
      {{"--", "-odd name.stl"}, A::Run, "-odd name.stl"},
      {{"-"}, A::Run, "-"},
      {{"a.obj", "b.obj"}, A::UsageError, ""},
      {{"--fullscreen"}, A::UsageError, ""},
      {{""}, A::UsageError, ""},
      {{"a.obj", "--version"}, A::Version, ""},
      {{"--bogus", "--help"}, A::Help, ""},
      {{"--", "--help"}, A::Run, "--help"},
  };
  for (const LineCase& c : cases) {
    // No null pointer ends this list, so the parser has to stop at the count: two words give 3.
    std::vector<const char*> argv = {"vitrelle"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    // Brackets keep an empty word visible: {""} traces as " []", no words as nothing.
    for (const char* a : c.args) shown += std::string(" [") + a + "]";
    SCOPED_TRACE(shown);
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    if (c.action == A::Run) {
      EXPECT_EQ(line.file, c.file);
    }
    if (c.action == A::UsageError) {
      EXPECT_FALSE(line.message.empty());
    }
  }
}

}  // namespace
