// make-assets DIR: writes the program's run directory (config.ini, bmp/, model/) from
// procedural pictures and meshes. The output depends on nothing but this code.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mesh.h"
#include "models.h"
#include "pictures.h"
#include "plate_fit.h"

namespace fs = std::filesystem;

namespace {

const char kConfig[] =
    "[MAIN]\n"
    "; 1 switches the screen to a full-screen display mode; 0 opens a window on the desktop\n"
    "fulscreen=0\n"
    "; left edge of the window on the desktop, in pixels\n"
    "left=0\n"
    "; top edge of the window on the desktop, in pixels\n"
    "top=0\n"
    "; width of the window (and of the display mode in full screen), in pixels\n"
    "width=1024\n"
    "; height of the window (and of the display mode in full screen), in pixels\n"
    "height=768\n"
    "; colour bits per pixel of the display mode and of the drawing buffer\n"
    "pixeldepth=32\n"
    "; refresh rate of the full-screen display mode, in Hz\n"
    "frequency=85\n"
    "; bits of the depth buffer\n"
    "depthbits=32\n";

int Fail(const std::string& what) {
  std::fprintf(stderr, "make-assets: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-assets DIR\n");
    return 2;
  }
  fs::path root = argv[1];
  std::error_code ec;
  fs::create_directories(root / "bmp", ec);
  if (!ec) fs::create_directories(root / "model", ec);
  if (ec) return Fail("cannot create " + root.string() + ": " + ec.message());

  {
    std::ofstream cfg(root / "config.ini", std::ios::binary);
    cfg << kConfig;
    if (!cfg) return Fail("cannot write config.ini");
  }

  for (const auto& pic : assets::Pictures()) {
    assets::Image img = pic.paint();
    fs::path path = root / "bmp" / pic.name;
    if (!img.WriteBmp(path.string())) return Fail("cannot write " + path.string());
    std::printf("bmp/%-14s %4d x %-4d %8ju bytes\n", pic.name.c_str(), img.width(), img.height(),
                static_cast<std::uintmax_t>(fs::file_size(path, ec)));
  }

  for (const auto& model : assets::MakeModels()) {
    std::string problem = assets::CheckMesh(model.mesh);
    if (!problem.empty()) return Fail(model.name + ": " + problem);
    double reach = model.display ? plate_fit::Reach(model.mesh.pos) : 0;
    if (reach > plate_fit::kMaxReach) {
      char msg[120];
      std::snprintf(msg, sizeof msg, "%s reaches %.2f of the plate; it would be cut off",
                    model.name.c_str(), reach);
      return Fail(msg);
    }
    fs::path path = root / "model" / model.name;
    if (!assets::WriteModel(model.mesh, path.string())) return Fail("cannot write " + path.string());
    std::printf("model/%-14s %6zu vertices %6zu triangles %8ju bytes", model.name.c_str(),
                model.mesh.pos.size(), model.mesh.faces.size(),
                static_cast<std::uintmax_t>(fs::file_size(path, ec)));
    if (model.display) std::printf("  plate reach %.2f", reach);
    std::printf("\n");
  }
  return 0;
}
