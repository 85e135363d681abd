// Argument reading and the message forms the tools share (see tool_args.h).
#include "tool_args.h"

#include <cstdio>

namespace tool {

namespace {

// A string_view need not end in a zero byte, so the text goes out by its length and not through
// %s.
void Print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// Matches the whole name exactly, dashes included, so abbreviations are unknown. The result points
// into the caller's table.
const Option* Find(std::span<const Option> known, std::string_view name) {
  for (const Option& s : known)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

const char* Version() { return VITRELLE_VERSION; }

int UsageError(const Info& info, std::string_view message) {
  std::fprintf(stderr, "%s: ", info.name);
  Print(stderr, message);
  std::fprintf(stderr, "\nTry '%s --help' for more.\n", info.command != nullptr ? info.command : info.name);
  return kUsage;
}

void Report(const Info& info, std::string_view file, std::string_view message) {
  std::string line = std::string(info.name) + ": ";
  if (!file.empty()) line.append(file).append(": ");
  line.append(message).push_back('\n');
  // One write, so lines of tools run side by side do not interleave.
  std::fflush(stdout);
  Print(stderr, line);
}

int Fail(const Info& info, std::string_view file, std::string_view message) {
  Report(info, file, message);
  return kFailed;
}

// Runs two passes: the first only looks for help and version, the second fills out. A usage error
// stops at once and leaves out partly filled. The views stored in out point into argv and copy
// nothing.
int Parse(const Info& info, int argc, char** argv, std::span<const Option> known, Args& out, int first) {
  // Help and version win over everything else on the line, so that "tool check --help"
  // or "tool --bogus --help" still explain themselves.
  for (int i = first; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Whatever follows "--" is an operand, so a "--help" there must not print the help.
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      Print(stdout, info.synopsis);
      Print(stdout, info.details);
      return kOk;
    }
    if (a == "--version") {
      std::printf("%s %s\n", info.name, Version());
      return kOk;
    }
  }
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string_view a = argv[i];
    // A lone "-" has size 1 and counts as an operand, while "-5" is looked up as an option.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Only the first '=' splits: "--out=a=b" gives name "--out" and value "a=b". Without one, eq
    // is npos and substr keeps the whole argument.
    const std::size_t eq = a.find('=');
    const std::string_view name = a.substr(0, eq);
    const Option* option = Find(known, name);
    if (option == nullptr) return UsageError(info, "unknown option " + std::string(a));
    if (!option->takesValue) {
      if (eq != std::string_view::npos) return UsageError(info, "option " + std::string(name) + " takes no value");
      out.options.emplace_back(name, std::string_view());
    } else if (eq != std::string_view::npos) {
      out.options.emplace_back(name, a.substr(eq + 1));
    } else if (i + 1 < argc) {
      // Takes the next argument even if it starts with a dash; the increment keeps the loop from
      // reading it again.
      out.options.emplace_back(name, argv[++i]);
    } else {
      return UsageError(info, "option " + std::string(name) + " needs a value");
    }
  }
  // Negative, so it cannot be confused with the exit codes 0 to 2.
  return -1;
}

}  // namespace tool
