// The program's command line: help, version and usage errors, answered before any window.
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#ifndef VITRELLE_VERSION
#define VITRELLE_VERSION "0"
#endif

const char kProgramUsage[] =
    "usage: vitrelle [--help | --version]\n"
    "Walk through a room and look at models in a hologram plate.\n"
    "\n"
    "The program starts in the current directory, which must hold its data folder:\n"
    "  config.ini   window or full screen, size, place, colour depth, refresh rate\n"
    "  bmp/         the pictures of the room and the models' stand pictures\n"
    "  model/       the models the digit keys load\n"
    "\n"
    "Keys: the mouse looks around; W, S or the up and down arrows walk; A, D or the left\n"
    "and right arrows turn; 1-9 and 0 choose the model in the plate; H shows it as a\n"
    "hologram or plainly; F1 shows or hides the help; Escape ends the program.\n"
    "\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n";

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i] ? argv[i] : "";
    // Help and version win over everything else on the line.
    if (a == "--help" || a == "-h") return {CommandLine::Action::Help, ""};
    if (a == "--version") return {CommandLine::Action::Version, ""};
    if (line.action == CommandLine::Action::Run) {
      line.action = CommandLine::Action::UsageError;
      line.message = a.size() > 1 && a[0] == '-' ? "unknown option '" + std::string(a) + "'"
                                                 : "unexpected argument '" + std::string(a) + "'";
    }
  }
  return line;
}

int AnswerCommandLine(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(kProgramUsage, stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("vitrelle %s\n", VITRELLE_VERSION);
      return 0;
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "vitrelle: %s\nTry 'vitrelle --help' for more information.\n", line.message.c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}
