// Windows probe: reads each settings file given on the command line through the
// system's profile reader and prints the eight raw values, for comparison with our
// own reader on the same files. Built with the Windows tree only; never shipped.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "probe_format.h"

namespace {

// No line of a file can hold a line break, so a default made of them never comes from one.
constexpr const char kMissing[] = "\n<missing>\n";

}  // namespace

int main(int argc, char** argv) {
  // The buffer the program would read each value into; --size N tries other sizes.
  DWORD size = 2048;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--size") == 0) {
    size = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    first = 3;
  }
  if (first >= argc || size == 0) {
    std::fprintf(stderr, "usage: settings_probe [--size N] FILE...\n");
    return 2;
  }
  // Bytes as they are, without CR before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<char> buffer(size);
  for (int i = first; i < argc; ++i) {
    const char* path = argv[i];
    const char* name = path;
    for (const char* p = path; *p; ++p)
      if (*p == '\\' || *p == '/') name = p + 1;
    probe::PrintFile(name);
    for (const char* key : probe::kKeys) {
      const DWORD n = GetPrivateProfileStringA(probe::kSection, key, kMissing, buffer.data(), size, path);
      const std::string value(buffer.data(), n);
      probe::PrintValue(key, value != kMissing, value);
    }
  }
  std::fflush(stdout);
  return 0;
}
