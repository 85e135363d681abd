// The settings file config.ini: section "MAIN", eight keys, every problem gives the
// key's default. One reader of our own, the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The eight settings with their defaults, the values a missing or malformed key gives.
struct DisplaySettings {
  bool fullScreen = true;
  std::int32_t width = 1024;
  std::int32_t height = 768;
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t pixelDepth = 32;
  std::int32_t frequency = 85;
  std::int32_t depthBits = 32;
};

// The buffer each value is read into, terminating zero included: a longer value is cut
// to one character less, as the profile reader cuts it.
inline constexpr std::size_t kIniValueBufferSize = 2048;

// The value of key in section of the INI file bytes text, as the profile reader gives
// it into a kIniValueBufferSize buffer: the text read as UTF-16 after a UTF-16 byte-order
// mark (either order), as UTF-8 after a UTF-8 one, otherwise as ANSI bytes; lines end at
// CR or LF; only the first section of that name counts, and in it the first line naming
// the key; names matched without regard to ASCII case; blanks around names and values
// removed; one pair of matching quotes around the value removed; Unicode text given back
// in code page 1252. False when missing (a line with the key but no '=' also counts as
// missing).
bool FindIniValue(std::string_view text, std::string_view section, std::string_view key, std::string& value);
std::int32_t ReadIniInteger(std::string_view text, std::string_view section, std::string_view key,
                            std::int32_t defaultValue);
bool ReadIniBool(std::string_view text, std::string_view section, std::string_view key, bool defaultValue);

// The eight keys from INI text, in the order they are read.
DisplaySettings ParseDisplaySettings(std::string_view text);
// The path of the settings file: current directory, "\", "config.ini".
std::string SettingsFilePath();
// Reads the file at SettingsFilePath(); a missing or unreadable file gives the defaults.
DisplaySettings ReadDisplaySettings();
