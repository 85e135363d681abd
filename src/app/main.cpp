// The program entry: the command line is answered first, then everything happens in the
// program body.
#include "app/command_line.h"
#include "app/mainloop.h"

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.action != CommandLine::Action::Run) return AnswerCommandLine(line);
  return ProgramMain(line.file);
}
