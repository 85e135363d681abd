// The settings file config.ini: section "MAIN", eight keys, every problem gives the
// key's default. One reader of our own, the same on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The value of key in section of INI text, as the profile reader gives it: names
// matched without regard to case, blanks around the value removed. False when missing.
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
