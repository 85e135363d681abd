// The line format shared by the Windows profile-reader probe and our own printer, so
// that their outputs compare line by line: one line per file, then one per key.
#pragma once

#include <cstdio>
#include <string_view>

namespace probe {

// The section and the eight keys of the settings file, in the order they are read.
inline constexpr const char* kSection = "MAIN";
inline constexpr const char* kKeys[8] = {"fulscreen", "width",     "height", "top",
                                         "left",      "pixeldepth", "frequency", "depthbits"};

inline void PrintFile(std::string_view name) {
  std::printf("file %.*s\n", static_cast<int>(name.size()), name.data());
}

// A value in double quotes, every byte outside printable ASCII (and '"', '\') as \xHH;
// a missing key as <missing>.
inline void PrintValue(const char* key, bool found, std::string_view value) {
  std::printf("  %s ", key);
  if (!found) {
    std::printf("<missing>\n");
    return;
  }
  std::putchar('"');
  for (char ch : value) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
      std::putchar(c);
    else
      std::printf("\\x%02X", c);
  }
  std::printf("\"\n");
}

}  // namespace probe
