// Our side of the profile-reader comparison: reads each settings file given on the
// command line with the program's own reader and prints the eight raw values in the
// probe's format.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/settings.h"
#include "probe_format.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: settings_print FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "settings_print: %s: cannot open\n", path.c_str());
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    probe::PrintFile(path.substr(path.find_last_of("/\\") + 1));
    for (const char* key : probe::kKeys) {
      std::string value;
      const bool found = FindIniValue(text, probe::kSection, key, value);
      probe::PrintValue(key, found, value);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
