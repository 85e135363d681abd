// The desktop backends' picture save (sdl/ and win32/): the pixels go to a thread of the
// save's own, which encodes the PNG and hands it to the backend's WritePictureInto; the
// loop only looks at whether it has ended. One save at a time; a save still running when
// the program ends is waited for, so that no picture is cut short.
#include "platform/shared/pictures.h"

#include <atomic>
#include <thread>
#include <utility>

// The PNG writer, compiled here with its functions kept inside this file (the tools have
// their own copy).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"  // the writer's other formats, unused here
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace plat {

namespace shared {

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

struct Save {
  std::thread thread;
  std::atomic<bool> done{false};
  bool running = false;
  PictureSaved result;
  ~Save() {
    if (thread.joinable()) thread.join();
  }
};

Save& TheSave() {
  static Save save;
  return save;
}

}  // namespace

std::vector<std::uint8_t> EncodePicturePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* from = rgba.data() + (h - 1 - y) * w * 4;
    std::uint8_t* to = rgb.data() + y * w * 3;
    for (std::size_t x = 0; x < w; ++x, from += 4, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  std::vector<std::uint8_t> png;
  if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 3, rgb.data(), width * 3)) png.clear();
  return png;
}

}  // namespace shared

bool StartPictureSave(int width, int height, std::vector<std::uint8_t>& rgba) {
  shared::Save& save = shared::TheSave();
  if (save.running) return false;
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return false;
  if (save.thread.joinable()) save.thread.join();
  save.running = true;
  save.done = false;
  const std::tm when = shared::LocalTimeNow();
  save.thread = std::thread([&save, width, height, when, pixels = std::move(rgba)]() {
    PictureSaved result;
    const std::vector<std::uint8_t> png = shared::EncodePicturePng(width, height, pixels);
    const std::string folder = shared::PicturesFolder();
    if (png.empty()) {
      result.kind = PictureSaved::Kind::Failed;
    } else if (folder.empty()) {
      result.kind = PictureSaved::Kind::NoPermission;
    } else {
      result = shared::WritePictureInto(folder, png, when);
    }
    save.result = std::move(result);
    save.done.store(true, std::memory_order_release);
  });
  rgba.clear();
  return true;
}

bool PollPictureSave(PictureSaved& result) {
  shared::Save& save = shared::TheSave();
  if (!save.running || !save.done.load(std::memory_order_acquire)) return false;
  save.thread.join();
  save.running = false;
  result = std::move(save.result);
  return true;
}

}  // namespace plat
