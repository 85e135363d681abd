// vitrelle-shot: draws one frame with the program's own scene set-up and frame code into
// an offscreen buffer and writes it as a PNG. Run it in a data directory, like the program.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <stb/stb_image_write.h>  // its implementation lives in the test support

#include "app/frame.h"
#include "app/mainform.h"
#include "app/scene_setup.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "assets/glinc.h"
#include "support/osmesa_context.h"

namespace {

const char kUsage[] =
    "usage: vitrelle-shot [--size WxH] [--camera X,Z,YAW,PITCH] [--hologram] [--model N]\n"
    "                     [--help-shown] [--out FILE]\n"
    "Draws one frame in the current directory's scene (config.ini, bmp/, model/) and writes\n"
    "it as a PNG (default shot.png, 1024x768, the program's start camera).\n";

bool ParseInt(std::string_view s, int& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseFloat(std::string_view s, float& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseSize(std::string_view s, int& w, int& h) {
  const std::size_t x = s.find('x');
  return x != std::string_view::npos && ParseInt(s.substr(0, x), w) && ParseInt(s.substr(x + 1), h) && w > 0 &&
         h > 0 && w <= 16384 && h <= 16384;
}

// X,Z,YAW,PITCH: four numbers separated by commas.
bool ParseCamera(std::string_view s, float (&v)[4]) {
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = i < 3 ? s.find(',') : s.size();
    if (comma == std::string_view::npos || !ParseFloat(s.substr(0, comma), v[i])) return false;
    s.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  return true;
}

// The frame as a screen shows it: top row first, alpha dropped (the frame's alpha is
// whatever the blending left, and an image viewer would show the background through it).
bool WriteOpaquePng(const OsMesaContext& context, const char* path) {
  const int w = context.width(), h = context.height();
  const std::vector<std::uint8_t>& rgba = context.buffer();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c] = rgba[(static_cast<std::size_t>(y) * w + x) * 4 + c];
  return stbi_write_png(path, w, h, 3, rgb.data(), w * 3) != 0;
}

int Fail(const char* what, const char* arg) {
  std::fprintf(stderr, "vitrelle-shot: %s%s%s\n%s", what, arg ? ": " : "", arg ? arg : "", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1024, height = 768, model = -1;
  bool hasCamera = false, hologram = false, help = false;
  float camera[4] = {};
  const char* out = "shot.png";

  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--hologram") {
      hologram = true;
    } else if (a == "--help-shown") {
      help = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--size" || a == "--camera" || a == "--model" || a == "--out") {
      if (!value) return Fail("missing value for", argv[i]);
      ++i;
      if (a == "--size" && !ParseSize(value, width, height)) return Fail("bad size", value);
      if (a == "--camera" && !(hasCamera = ParseCamera(value, camera))) return Fail("bad camera", value);
      if (a == "--model" && !(ParseInt(value, model) && model >= 0 && model <= 9)) return Fail("bad model", value);
      if (a == "--out") out = value;
    } else {
      return Fail("unknown option", argv[i]);
    }
  }

  try {
    OsMesaContext context(width, height);
    Tmainform form;
    form.Width = width;
    form.Height = height;
    mainform = &form;
    ResizeViewport(width, height);
    InitScene();

    if (hasCamera) {
      camX = camera[0];
      camZ = camera[1];
      camYaw = camera[2];
      camPitch = camera[3];
    }
    // The same steps as the digit key: load the file, then take its state.
    if (model >= 0) {
      for (const ModelKey& row : kModelTable) {
        if (row.state != model) continue;
        displayModel->LoadFromFile(row.file);
        modelState = row.state;
      }
    }
    showHologram = hologram;
    helpShown = help;

    RenderFrame();
    glFinish();
    if (!WriteOpaquePng(context, out)) {
      std::fprintf(stderr, "vitrelle-shot: cannot write %s\n", out);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
