// Command-line conventions shared by the tools: --help to stdout (exit 0), --version
// (exit 0), usage errors to stderr (exit 2), failures as "TOOL: FILE: message" (exit 1).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tool {

enum Exit : int { kOk = 0, kFailed = 1, kUsage = 2 };

// What a tool says about itself. synopsis is the "usage: ..." line or lines and details
// follow it, both in --help only; command is what a usage error's hint puts before
// --help (a subcommand's own help), nullptr for the tool's name.
struct Info {
  const char* name;
  const char* synopsis;
  const char* details;
  const char* command;
};

// An option of the form --name (a flag) or --name VALUE / --name=VALUE.
struct Option {
  std::string_view name;
  bool takesValue;
};

struct Args {
  std::vector<std::pair<std::string_view, std::string_view>> options;  // in command-line order
  std::vector<std::string_view> operands;
};

// Reads argv[first..]: options before "--", everything else (and all after "--") as
// operands. --help/-h and --version are answered here, wherever they stand. Returns -1 when
// the tool should go on with `out`, otherwise the exit code to end with (help, version, or
// a usage error already reported).
int Parse(const Info& info, int argc, char** argv, std::span<const Option> known, Args& out, int first = 1);

// "TOOL: message" and a line that points to --help on stderr; returns kUsage.
int UsageError(const Info& info, std::string_view message);

// "TOOL: FILE: message" on stderr (or "TOOL: message" when file is empty).
void Report(const Info& info, std::string_view file, std::string_view message);

// Report, then kFailed.
int Fail(const Info& info, std::string_view file, std::string_view message);

// The version every tool and the program carry.
const char* Version();

}  // namespace tool
