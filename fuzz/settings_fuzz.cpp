// Fuzzes the settings reader with arbitrary config.ini text: it must never fail, and a
// text without a [MAIN] section must give every default.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DisplaySettings s = ParseDisplaySettings(text);
  bool hasMain = false;
  for (std::size_t i = 0; i + 4 <= size && !hasMain; ++i)
    hasMain = (text[i] | 0x20) == 'm' && (text[i + 1] | 0x20) == 'a' && (text[i + 2] | 0x20) == 'i' &&
              (text[i + 3] | 0x20) == 'n';
  if (!hasMain) {
    const DisplaySettings d;
    if (s.fullScreen != d.fullScreen || s.width != d.width || s.height != d.height || s.top != d.top ||
        s.left != d.left || s.pixelDepth != d.pixelDepth || s.frequency != d.frequency || s.depthBits != d.depthBits)
      __builtin_trap();
  }
  return 0;
}
