// The settings reader: INI text the way the platform's profile reader reads it, numbers
// by the shared integer rules, every problem gives the default.
#include "app/settings.h"

#include <cctype>
#include <vector>

#include "assets/numtoken.h"
#include "platform/platform.h"

namespace {

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

bool FindIniValue(std::string_view text, std::string_view section, std::string_view key, std::string& value) {
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !SameName(Trim(line.substr(0, eq)), key)) continue;
    std::string_view v = Trim(line.substr(eq + 1));
    // A value wholly in matching quotes loses them, as the profile reader does.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    value.assign(v);
    return true;
  }
  return false;
}

std::int32_t ReadIniInteger(std::string_view text, std::string_view section, std::string_view key,
                            std::int32_t defaultValue) {
  std::string value;
  if (!FindIniValue(text, section, key, value)) return defaultValue;
  std::string_view v = value;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  std::int32_t number = 0;
  return ParseIntegerToken(v, number) ? number : defaultValue;
}

bool ReadIniBool(std::string_view text, std::string_view section, std::string_view key, bool defaultValue) {
  return ReadIniInteger(text, section, key, defaultValue ? 1 : 0) != 0;
}

DisplaySettings ParseDisplaySettings(std::string_view text) {
  DisplaySettings s;
  s.fullScreen = ReadIniBool(text, "MAIN", "fulscreen", true);
  s.width = ReadIniInteger(text, "MAIN", "width", 1024);
  s.height = ReadIniInteger(text, "MAIN", "height", 768);
  s.top = ReadIniInteger(text, "MAIN", "top", 0);
  s.left = ReadIniInteger(text, "MAIN", "left", 0);
  s.pixelDepth = ReadIniInteger(text, "MAIN", "pixeldepth", 32);
  s.frequency = ReadIniInteger(text, "MAIN", "frequency", 85);
  s.depthBits = ReadIniInteger(text, "MAIN", "depthbits", 32);
  return s;
}

std::string SettingsFilePath() { return plat::CurrentDirectory() + "\\" + "config.ini"; }

DisplaySettings ReadDisplaySettings() {
  std::vector<char> bytes;
  if (plat::ReadWholeFile(SettingsFilePath(), bytes) != 0) return ParseDisplaySettings({});
  return ParseDisplaySettings(std::string_view(bytes.data(), bytes.size()));
}
