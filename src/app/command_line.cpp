// The program's command line: help, version and usage errors, answered before any window.
#include "app/command_line.h"

#include "platform/platform.h"

#include <string_view>
#include <utility>

#ifndef VITRELLE_VERSION
// Used when the build defines no version. A definition given by the build must be a string literal
// too, because it is appended to a std::string.
#define VITRELLE_VERSION "0"
#endif

// The extern declaration in the header gives this array external linkage; a const array at
// namespace scope would otherwise be visible in this source file only.
const char kProgramUsage[] =
    "usage: vitrelle [FILE]\n"
    "       vitrelle --help | --version\n"
    "Walk through a room and look at models in a hologram plate.\n"
    "\n"
    "The program runs in the current directory, which holds its data:\n"
    "  config.ini   window or full screen, size, place, colour depth, refresh rate\n"
    "  bmp/         the pictures of the room and the models' stand pictures\n"
    "  model/       the models the digit keys load\n"
    "\n"
    "FILE is a model to show in the plate at the start: a model text file (.txt), or any\n"
    "format that vitrelle-model import reads (OBJ, STL, PLY, glTF/GLB, ...), imported\n"
    "into a temporary file while the room already runs (the HUD tells how far); the digit\n"
    "keys' files stay as they are. Started in a directory without its data (no model/\n"
    "folder there), the program uses the data beside itself, or the run/ folder beside\n"
    "it that a build makes; with neither, a box says where it looked.\n"
    "A model file dropped onto the window is shown the same way.\n"
    "\n"
    "Keys: the mouse looks around; W, S or the up and down arrows walk; A and D step\n"
    "sideways; the left and right arrows turn. Ctrl with the left or right arrow moves\n"
    "instead of turning: a step left or right when facing the start direction or the\n"
    "opposite one; turned away from those, the step turns the other way, twice as far\n"
    "(turned 45 degrees left, Ctrl and the left arrow walk forward, turned 45 right,\n"
    "back; turned 90 either way, they step right). 1-9 and 0 choose the model in the\n"
    "plate; H shows it as a hologram or plainly; F1 shows or hides the help; F12 saves a\n"
    "picture of the view into the pictures folder (the HUD names the file); T swings the\n"
    "camera in front of the plate (the turntable) until T, a walking or turning key or the\n"
    "mouse; F9 records one turntable cycle as a clip into the videos folder (F9 again ends\n"
    "it early), Shift+F9 a clip of what you do, up to 30 seconds, until Shift+F9 again;\n"
    "Escape ends the program.\n"
    "A game controller: the left stick walks, the right stick looks; A is H, Start is\n"
    "F1, Y is F12 (a picture); the shoulders choose the next and the previous model.\n"
    "\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n";

// Reads the arguments in one pass and prints nothing. A usage error does not end the pass, because
// a later --help or --version must still win: "--bad --help" gives Help.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool optionsEnded = false;
  // Only the first error is kept. For "--bad a b" the message names the unknown option, not the
  // second file.
  auto usageError = [&line](std::string message) {
    if (line.action != CommandLine::Action::Run) return;
    line.action = CommandLine::Action::UsageError;
    line.message = std::move(message);
  };
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty argument and so ends as a usage error below, instead of
    // being used to build a string_view.
    const std::string_view a = argv[i] ? argv[i] : "";
    if (!optionsEnded) {
      // Help and version win over everything else on the line.
      if (a == "--help" || a == "-h") return {CommandLine::Action::Help, "", ""};
      if (a == "--version") return {CommandLine::Action::Version, "", ""};
      // After "--" everything is a file name, so "-- -x.txt" opens "-x.txt", and a second "--" is
      // itself taken as a name.
      if (a == "--") {
        optionsEnded = true;
        continue;
      }
      // The size test lets a lone "-" through as a file name.
      if (a.size() > 1 && a[0] == '-') {
        usageError("unknown option '" + std::string(a) + "'");
        continue;
      }
    }
    // An empty name has to be refused here, since an empty file field means that no model was
    // given.
    if (a.empty()) {
      usageError("an empty file name");
    } else if (!line.file.empty()) {
      // The first file stays in the field, so callers must go by the action and not by whether a
      // file is set.
      usageError("one model file at a time ('" + line.file + "', then '" + std::string(a) + "')");
    } else {
      line.file = a;
    }
  }
  return line;
}

// Run prints nothing and also returns 0, so the result alone cannot tell the caller to exit; the
// action has to be checked as well.
int AnswerCommandLine(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::Help:
      plat::WriteCommandLineText(kProgramUsage, false);
      return 0;
    case CommandLine::Action::Version:
      plat::WriteCommandLineText(std::string("vitrelle ") + VITRELLE_VERSION + "\n", false);
      return 0;
    // The last argument is true for this text alone, marking it as an error and not as requested
    // output.
    case CommandLine::Action::UsageError:
      plat::WriteCommandLineText(
          "vitrelle: " + line.message + "\nTry 'vitrelle --help' for more information.\n", true);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}
