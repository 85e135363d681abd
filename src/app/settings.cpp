// The settings reader: INI file bytes the way the platform's profile reader reads them
// (encoding by byte-order mark, lines, sections, keys, quotes, the value buffer), then
// numbers by the shared integer rules; every problem gives the default.
#include "app/settings.h"

#include <algorithm>
#include <vector>

#include "assets/numtoken.h"
#include "platform/platform.h"

namespace {

// The file as UTF-16 code units. ANSI text keeps one unit per byte and gives its bytes
// back unchanged (the profile reader's round trip through the ANSI code page);
// Unicode text is given back in code page 1252.
struct IniText {
  bool unicode = false;
  std::u16string units;
};

constexpr char16_t kReplacement = 0xFFFD;

// One UTF-8 sequence starting at bytes[i] (a byte above 0x7F), i moved past what it
// took. An invalid sequence takes its lead byte and the continuation bytes that still
// fitted before the fault, and gives kReplacement, as the system's UTF-8 decoder does.
char32_t DecodeUtf8Sequence(std::string_view bytes, std::size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(bytes[i++]);
  const unsigned following = lead >= 0xC2 && lead <= 0xDF   ? 1
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                            : 0;
  if (following == 0) return kReplacement;
  if (bytes.size() - i < following) {  // cut short by the end of the file: all of it goes
    i = bytes.size();
    return kReplacement;
  }
  char32_t code = lead & (following == 1 ? 0x1F : following == 2 ? 0x0F : 0x07);
  for (unsigned k = following; k > 0; --k) {
    const unsigned c = static_cast<unsigned char>(bytes[i]) ^ 0x80u;
    if (c >= 0x40) return kReplacement;
    code = (code << 6) | c;
    // Too small for its length, beyond U+10FFFF, or a surrogate: the byte that showed
    // it is taken for the three-byte and four-byte checks only where they look.
    if (k == 3) {
      ++i;
      if (code < 0x10) return kReplacement;
    } else if (k == 2) {
      if (code >= (0x110000 >> 6)) return kReplacement;
      ++i;
      if (code < 0x20 || (code >= (0xD800 >> 6) && code <= (0xDFFF >> 6))) return kReplacement;
    } else {
      ++i;
      if (code < 0x80) return kReplacement;
    }
  }
  return code;
}

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

IniText Decode(std::string_view bytes) {
  IniText t;
  auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (startsWith("\xEF\xBB\xBF")) {
    t.unicode = true;
    for (std::size_t i = 3; i < bytes.size();) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80)
        t.units.push_back(static_cast<char16_t>(bytes[i++]));
      else
        AppendCodePoint(DecodeUtf8Sequence(bytes, i), t.units);
    }
  } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
    t.unicode = true;
    const bool little = bytes[0] == '\xFF';
    // An odd last byte is half a unit and is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      t.units.push_back(static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b));
    }
  } else {
    t.units.reserve(bytes.size());
    for (char c : bytes) t.units.push_back(static_cast<unsigned char>(c));
  }
  return t;
}

// The profile reader's blanks: tab to carriage return, space, and Ctrl-Z (an old
// end-of-file mark). No other character, not even a no-break space, is blank.
bool IsBlank(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == u' ' || c == 0x1A; }

std::u16string_view TrimLeft(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::u16string_view TrimRight(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names and values are zero-terminated strings to the profile reader: a NUL in the
// file ends them there.
std::u16string_view UpToNul(std::u16string_view s) { return s.substr(0, s.find(u'\0')); }

// ASCII case is ignored; no other character equals an ASCII one.
bool SameName(std::u16string_view fromFile, std::string_view name) {
  if (fromFile.size() != name.size()) return false;
  auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (std::size_t i = 0; i < name.size(); ++i)
    if (lower(fromFile[i]) != lower(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The stored value of key in the first section named section, before the buffer and
// the quotes have had their say.
bool FindStoredValue(const IniText& t, std::string_view section, std::string_view key,
                     std::u16string_view& value) {
  const std::u16string_view text = t.units;
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = TrimRight(TrimLeft(text.substr(pos, end - pos)));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      const std::size_t close = line.find(u']');
      if (close == std::u16string_view::npos) continue;  // not a header: the section goes on
      // Only the first section of that name counts; a later one is never looked at.
      if (inSection) return false;
      inSection = SameName(UpToNul(TrimRight(TrimLeft(line.substr(1, close - 1)))), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find(u'=');
    if (!SameName(UpToNul(TrimRight(line.substr(0, eq))), key)) continue;
    // The first line with the name decides, even one without a value (which reads as
    // missing).
    if (eq == std::u16string_view::npos) return false;
    value = UpToNul(TrimLeft(line.substr(eq + 1)));
    return true;
  }
  return false;
}

// Code page 1252 for the characters above U+00FF that it holds, from byte 0x80 on
// (0 where the byte is unassigned).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The ANSI code page of the profile reader's system decides this; 1252 serves here.
// Full-width ASCII forms become the plain characters (as in every ANSI code page); the
// system's other near-miss substitutions (superscript digits, wide spaces, a minus
// sign as '-') depend on the code page and are not made, so such a value is no number.
char ToCp1252(char16_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFEE0);
  if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == 0 ? c == 0x80 + i : c == kCp1252High[i]) return static_cast<char>(0x80 + i);
  return '?';
}

bool FindValue(const IniText& t, std::string_view section, std::string_view key, std::string& value) {
  std::u16string_view v;
  if (!FindStoredValue(t, section, key, v)) return false;
  // One pair of matching quotes goes. The value is then cut to the buffer, and the
  // closing quote is dropped as the last character of what was copied whenever the
  // rest after the opening quote would have fitted with the terminating zero: so a
  // quoted value one character too long loses a character of its own.
  const bool quoted = v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0];
  if (quoted) v.remove_prefix(1);
  std::u16string_view copied = v.substr(0, kIniValueBufferSize - 1);
  if (quoted && kIniValueBufferSize >= v.size()) copied.remove_suffix(1);
  value.clear();
  value.reserve(copied.size());
  for (char16_t c : copied) value.push_back(t.unicode ? ToCp1252(c) : static_cast<char>(c));
  return true;
}

std::int32_t ReadInteger(const IniText& t, std::string_view section, std::string_view key,
                         std::int32_t defaultValue) {
  std::string value;
  if (!FindValue(t, section, key, value)) return defaultValue;
  std::string_view v = value;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  std::int32_t number = 0;
  return ParseIntegerToken(v, number) ? number : defaultValue;
}

}  // namespace

bool FindIniValue(std::string_view text, std::string_view section, std::string_view key, std::string& value) {
  return FindValue(Decode(text), section, key, value);
}

std::int32_t ReadIniInteger(std::string_view text, std::string_view section, std::string_view key,
                            std::int32_t defaultValue) {
  return ReadInteger(Decode(text), section, key, defaultValue);
}

bool ReadIniBool(std::string_view text, std::string_view section, std::string_view key, bool defaultValue) {
  return ReadIniInteger(text, section, key, defaultValue ? 1 : 0) != 0;
}

DisplaySettings ParseDisplaySettings(std::string_view text) {
  const IniText t = Decode(text);
  // Each key's default is the value the record starts with.
  DisplaySettings s;
  s.fullScreen = ReadInteger(t, "MAIN", "fulscreen", s.fullScreen ? 1 : 0) != 0;
  s.width = ReadInteger(t, "MAIN", "width", s.width);
  s.height = ReadInteger(t, "MAIN", "height", s.height);
  s.top = ReadInteger(t, "MAIN", "top", s.top);
  s.left = ReadInteger(t, "MAIN", "left", s.left);
  s.pixelDepth = ReadInteger(t, "MAIN", "pixeldepth", s.pixelDepth);
  s.frequency = ReadInteger(t, "MAIN", "frequency", s.frequency);
  s.depthBits = ReadInteger(t, "MAIN", "depthbits", s.depthBits);
  return s;
}

std::string SettingsFilePath() { return plat::CurrentDirectory() + "\\" + "config.ini"; }

DisplaySettings ReadDisplaySettings() {
  std::vector<char> bytes;
  if (plat::ReadWholeFile(SettingsFilePath(), bytes) != 0) return ParseDisplaySettings({});
  return ParseDisplaySettings(std::string_view(bytes.data(), bytes.size()));
}
