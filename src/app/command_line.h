// The program's command line: an optional model file to show in the plate; --help and
// --version answer on standard output without opening a window; any other option, or a
// second file, is a usage error.
#pragma once

#include <string>

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  std::string message;  // the usage error's own line
  std::string file;     // the model file to show, "" for none
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
// What --help prints.
extern const char kProgramUsage[];
// Prints what the action asks for; returns the exit code (0 for help and version, 2 for a
// usage error).
int AnswerCommandLine(const CommandLine& line);
