// Linux backend, the command line: its arguments as they are, and its answer on standard
// output, or standard error for an error. The web backend links this file too (the page shows both streams in its log).
#include <cstdio>

#include "platform/platform.h"

namespace plat {

void WriteCommandLineText(const std::string& text, bool isError) {
  std::FILE* stream = isError ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace plat
