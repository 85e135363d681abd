// Linux backend, the command line's answer: standard output, or standard error for an
// error. The web backend links this file too (the page shows both streams in its log).
#include <cstdio>

#include "platform/platform.h"

namespace plat {

void WriteCommandLineText(const std::string& text, bool isError) {
  std::FILE* stream = isError ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace plat
