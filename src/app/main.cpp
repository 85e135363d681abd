// The program entry: the command line is answered first, then everything happens in the
// program body.
#include "app/command_line.h"
#include "app/mainloop.h"

#include <string>
#include <vector>

#include "platform/platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = plat::CommandLineArguments(argc, argv);
  std::vector<const char*> words{argc > 0 ? argv[0] : "vitrelle"};
  for (const std::string& a : args) words.push_back(a.c_str());
  words.push_back(nullptr);
  const CommandLine line = ParseCommandLine(static_cast<int>(words.size() - 1), words.data());
  if (line.action != CommandLine::Action::Run) return AnswerCommandLine(line);
  return ProgramMain(line.file);
}
