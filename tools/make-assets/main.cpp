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
#include "tool_args.h"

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

// The counts in this text are written by hand; the eleven models match the entries in MakeModels,
// so change both together. The null command makes the usage hint name make-assets itself.
const tool::Info kInfo = {
    "make-assets",
    "usage: make-assets DIR\n",
    "Writes the program's data directory into DIR (made if missing): config.ini, the\n"
    "eighteen pictures in bmp/ and the eleven models in model/, all drawn by this tool, and\n"
    "lists each file written. Existing files of those names are overwritten.\n"
    "Exits 0 when everything is written, 1 when a file cannot be, 2 on a usage error.\n"
    "  --help     this text\n"
    "  --version  the version\n",
    nullptr,
};

}  // namespace

// Works in a fixed order: directories, config.ini, pictures, models. The first failure ends the
// run with exit code 1, and files written before it stay in DIR.
int main(int argc, char** argv) {
  tool::Args args;
  // With an empty option table, any dashed argument except help and version is a usage error; a
  // DIR that starts with a dash has to follow "--".
  if (const int code = tool::Parse(kInfo, argc, argv, {}, args); code >= 0) return code;
  if (args.operands.size() != 1)
    return tool::UsageError(kInfo, args.operands.empty() ? "no DIR given" : "only one DIR");
  fs::path root = std::string(args.operands[0]);
  std::error_code ec;
  for (const fs::path& dir : {root, root / "bmp", root / "model"}) {
    // A directory that already exists is no error but makes the call return false, so ec is tested
    // and not the result.
    fs::create_directories(dir, ec);
    if (ec) return tool::Fail(kInfo, dir.string(), "cannot create the directory: " + ec.message());
  }

  {
    // Binary mode keeps the line ends as plain newlines on every platform, so the bytes match
    // kConfig.
    std::ofstream cfg(root / "config.ini", std::ios::binary);
    cfg << kConfig;
    if (!cfg) return tool::Fail(kInfo, (root / "config.ini").string(), "cannot write");
  }

  for (const auto& pic : assets::Pictures()) {
    assets::Image img = pic.paint();
    fs::path path = root / "bmp" / pic.name;
    if (!img.WriteBmp(path.string())) return tool::Fail(kInfo, path.string(), "cannot write");
    // The size is for the listing only; passing ec keeps a failed query from throwing.
    std::printf("bmp/%-14s %4d x %-4d %8ju bytes\n", pic.name.c_str(), img.width(), img.height(),
                static_cast<std::uintmax_t>(fs::file_size(path, ec)));
  }

  for (const auto& model : assets::MakeModels()) {
    // Checked before writing, so a mesh with a reported problem never reaches the disk. An empty
    // string means no problem.
    std::string problem = assets::CheckMesh(model.mesh);
    if (!problem.empty()) return tool::Fail(kInfo, model.name, problem);
    // Only display models are seen through the plate. The plant and the glass case get 0 and so
    // pass the limit below.
    double reach = model.display ? plate_fit::Reach(model.mesh.pos) : 0;
    if (reach > plate_fit::kMaxReach) {
      char msg[120];
      // snprintf cuts the text to the buffer, and Fail copies it into its own line before msg goes
      // out of scope.
      std::snprintf(msg, sizeof msg, "reaches %.2f of the plate; it would be cut off", reach);
      return tool::Fail(kInfo, model.name, msg);
    }
    fs::path path = root / "model" / model.name;
    if (!assets::WriteModel(model.mesh, path.string())) return tool::Fail(kInfo, path.string(), "cannot write");
    std::printf("model/%-14s %6zu vertices %6zu triangles %8ju bytes", model.name.c_str(),
                model.mesh.pos.size(), model.mesh.faces.size(),
                static_cast<std::uintmax_t>(fs::file_size(path, ec)));
    if (model.display) std::printf("  plate reach %.2f", reach);
    std::printf("\n");
  }
  return 0;
}
