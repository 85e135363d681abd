// Fuzzes the image loader with arbitrary bytes: it must either refuse them or hand back
// an image whose every padded row lies inside its pixel block and whose every byte was
// written (each one decides a branch, so valgrind or MemorySanitizer sees an
// uninitialised one).
#include <cstddef>
#include <cstdint>

#include "assets/BMP.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImageRecord* image = DecodeImageMemory(data, size);
  if (image == nullptr) return 0;
  if (image->width <= 0 || image->height <= 0 || image->width > 16384 || image->height > 16384) __builtin_trap();
  // Every byte OpenGL would read, so ASan sees any short block.
  const std::size_t row = (static_cast<std::size_t>(image->width) * 3 + 3) & ~std::size_t{3};
  const std::size_t total = row * static_cast<std::size_t>(image->height);
  unsigned sum = 0;
  for (std::size_t i = 0; i < total; ++i) sum = sum * 31 + image->data[i];
  static volatile unsigned odd;
  if (sum & 1) odd = odd + 1;
  FreeImage(image);
  return 0;
}
