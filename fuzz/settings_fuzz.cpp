// Fuzzes the settings reader with arbitrary config.ini bytes: it must never fail, and a
// file without a [MAIN] section in any encoding must give every default.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DisplaySettings s = ParseDisplaySettings(text);
  // The name as ANSI or UTF-8 bytes (stride 1) or as UTF-16 of either byte order (stride 2).
  bool hasMain = false;
  for (std::size_t stride = 1; stride <= 2; ++stride)
    for (std::size_t i = 0; i + 3 * stride < size && !hasMain; ++i)
      hasMain = (text[i] | 0x20) == 'm' && (text[i + stride] | 0x20) == 'a' &&
                (text[i + 2 * stride] | 0x20) == 'i' && (text[i + 3 * stride] | 0x20) == 'n';
  if (!hasMain) {
    const DisplaySettings d;
    if (s.fullScreen != d.fullScreen || s.width != d.width || s.height != d.height || s.top != d.top ||
        s.left != d.left || s.pixelDepth != d.pixelDepth || s.frequency != d.frequency || s.depthBits != d.depthBits)
      __builtin_trap();
  }
  return 0;
}
