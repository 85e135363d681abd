// vitrelle-shot: draws one frame with the program's own scene set-up and frame code into
// an offscreen buffer and writes it as a PNG. Run it in a data directory, like the program.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <stb/stb_image_write.h>  // compiled once in tools/common/image_write.cpp

#include "app/frame.h"
#include "app/mainform.h"
#include "app/scene_setup.h"
#include "app/turntable.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "tool_args.h"

namespace {

// The parser and the error helpers all take this record. Its text repeats limits that the code
// below sets on its own: 16384 in ParseSize, 0 to 9 for --model, and 1024x768 and shot.png as
// main's starting values. A change to one needs the same change in the other.
const tool::Info kInfo = {
    "vitrelle-shot",
    "usage: vitrelle-shot [--size WxH] [--window WxH] [--camera X,Z,YAW,PITCH | --turntable T]\n"
    "                     [--bob PHASE] [--hologram] [--model N] [--help-shown] [--no-hud]\n"
    "                     [--out FILE]\n",
    "Draws one frame with the program's own scene set-up and frame code, offscreen, and\n"
    "writes it as a PNG. Run it in a data directory: it reads bmp/ and model/ from the\n"
    "current directory as the program does. config.ini is not read; the frame size is\n"
    "--size alone.\n"
    "\n"
    "  --size WxH      frame size in pixels, each side 1 to 16384 (default 1024x768)\n"
    "  --window WxH    the window size config.ini gives, which spans the HUD's space, when\n"
    "                  the frame has another size: a resized window, or the web page's\n"
    "                  canvas (whose config.ini says 1024x768); the HUD is laid out as the\n"
    "                  program lays it out there. Default: the frame size\n"
    "  --camera X,Z,YAW,PITCH\n"
    "                  eye position X, Z in world units (the room spans -20 to 20 in x and\n"
    "                  z; walking keeps the eye within 18.58 of the centre, 3 units above\n"
    "                  the floor), heading YAW and pitch PITCH in degrees. Heading 0 looks\n"
    "                  along -z, a larger heading turns further left; a positive pitch\n"
    "                  looks down (the mouse keeps it within -60 to 60, this tool takes it\n"
    "                  as given). Default: the program's start camera, 1.4,7,3.6,0\n"
    "  --turntable T   the camera where the turntable (key T) has it T seconds after its\n"
    "                  start: on the arc in front of the plate, facing its centre, 40 degrees\n"
    "                  left at 0, on the plate's axis at 2, 40 degrees right at 4 (a cycle\n"
    "                  is 8 seconds; frame k of an F9 clip is T = k/30, which may be written\n"
    "                  so). Not with --camera\n"
    "  --bob PHASE     the walking phase: each step forward adds a tenth of its length,\n"
    "                  and the eye rises by sin(PHASE)/50 (default 0, standing still)\n"
    "  --hologram      the model as a hologram in the plate (key H); default the plain model\n"
    "  --model N       the model of digit key N (0 to 9), loaded as the key loads it;\n"
    "                  default the start model (teapot, key 1)\n"
    "  --help-shown    the F1 help lines on screen\n"
    "  --no-hud        no HUD text at all: the view as F12 saves it (and the page's Save\n"
    "                  picture and Share hand it on)\n"
    "  --out FILE      the PNG to write (default shot.png)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Exits 0 when the picture is written, 1 when a model does not load or the file cannot\n"
    "be written (\"vitrelle-shot: FILE: message\" on stderr), 2 on a usage error.\n",
    nullptr,
};

// The models scene set-up loads before any key is pressed.
const char* const kStartModels[] = {"model\\teaport.txt", "model\\plant.txt", "model\\box.txt"};

// The whole string has to be the number. from_chars stops at the first character it can't use, so
// "12x" leaves r.ptr short of the end and is refused, though out already holds 12. An empty
// string, a leading space or a plus sign fails too.
bool ParseInt(std::string_view s, int& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The same whole-string rule as ParseInt. from_chars also reads "inf" and "nan", so a true result
// does not mean a finite number.
bool ParseFloat(std::string_view s, float& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits at the first x, so "800x600x2" fails because "600x2" is not a whole number. The range
// tests run after both sides have parsed, which means w and h may be overwritten even when the
// result is false; main leaves at once in that case.
bool ParseSize(std::string_view s, int& w, int& h) {
  const std::size_t x = s.find('x');
  return x != std::string_view::npos && ParseInt(s.substr(0, x), w) && ParseInt(s.substr(x + 1), h) && w > 0 &&
         h > 0 && w <= 16384 && h <= 16384;
}

// Seconds as a number or a fraction of two ("45/30"), finite.
bool ParseSeconds(std::string_view s, double& out) {
  // The finite test is needed because from_chars accepts "inf" and "nan" as numbers.
  const auto number = [](std::string_view t, double& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
  };
  const std::size_t slash = s.find('/');
  // Without a slash the text is a plain number of seconds. With one, "45/30" gives 1.5, while
  // "1/2/3" fails since "2/3" is not a number by itself.
  if (slash == std::string_view::npos) return number(s, out);
  double a = 0, b = 0;
  if (!number(s.substr(0, slash), a) || !number(s.substr(slash + 1), b) || b == 0.0) return false;
  out = a / b;
  // Two finite numbers can still overflow when divided, as 1e308/1e-10 does.
  return std::isfinite(out);
}

// X,Z,YAW,PITCH: four numbers separated by commas.
bool ParseCamera(std::string_view s, float (&v)[4]) {
  for (int i = 0; i < 4; ++i) {
    // The first three fields end at a comma and the last takes all that is left. Three numbers
    // fail for want of a comma, and a fifth fails because "0,5" does not parse as one number.
    const std::size_t comma = i < 3 ? s.find(',') : s.size();
    if (comma == std::string_view::npos || !ParseFloat(s.substr(0, comma), v[i])) return false;
    // The last field has no comma to skip; removing one character more than the view holds would
    // be undefined.
    s.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  return true;
}

// The frame as a screen shows it: top row first, alpha dropped (the frame's alpha is
// whatever the blending left, and an image viewer would show the background through it).
bool WriteOpaquePng(const OsMesaContext& context, const char* path) {
  const int w = context.width(), h = context.height();
  // Four bytes per pixel, with the bottom row first as OpenGL orders it.
  const std::vector<std::uint8_t>& rgba = context.buffer();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  // Row y goes to row h - 1 - y: at a height of 768, source row 0 becomes row 767 of the picture.
  // The loop over c stops at 3 and so leaves alpha behind.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c] = rgba[(static_cast<std::size_t>(y) * w + x) * 4 + c];
  // The last argument is the distance in bytes between rows, w * 3 because the rows are packed
  // without padding. stb returns 0 on failure.
  return stbi_write_png(path, w, h, 3, rgb.data(), w * 3) != 0;
}

// A model file as the scene loads it, so that a refused one is named before scene set-up
// raises its bare error.
bool ModelLoads(const char* file) {
  // The probe exists only to make the loader throw here, where the file's name is at hand. It is
  // discarded, and the scene loads the file again.
  try {
    Tmodel probe;
    probe.LoadFromFile(file);
  } catch (const VitrelleError& e) {
    // Only the printed name gets forward slashes; the loader is given the path as it stands in the
    // table.
    std::string shown = file;
    for (char& c : shown)
      if (c == '\\') c = '/';
    std::string message = std::string(e.what()) + " (" + e.kind() + ")";
    // A negative offset means the error has no position in the file, so none is printed.
    if (const long long offset = e.offset(); offset >= 0) message += " at byte " + std::to_string(offset);
    tool::Report(kInfo, shown, message);
    return false;
  }
  return true;
}

// The flag says whether the option takes a value. main compares the names as strings, so a new
// option needs both a row here and a branch there.
const tool::Option kOptions[] = {
    {"--size", true}, {"--window", true}, {"--camera", true}, {"--hologram", false}, {"--model", true}, {"--help-shown", false},
    {"--no-hud", false},
    {"--out", true}, {"--bob", true}, {"--turntable", true},
};

}  // namespace

int main(int argc, char** argv) {
  // -1 means that no --model was given; a parsed value is held to 0 to 9.
  int width = 1024, height = 768, model = -1;
  // 0 means that no --window was given, which ParseSize can never produce.
  int windowWidth = 0, windowHeight = 0;
  bool hasCamera = false, hologram = false, help = false, noHud = false;
  float camera[4] = {};
  float bob = 0.0f;
  bool hasTurntable = false;
  double turntable = 0.0;
  std::string out = "shot.png";

  tool::Args args;
  // A code of 0 or more ends the program with that exit status; a negative one means carry on.
  if (const int code = tool::Parse(kInfo, argc, argv, kOptions, args); code >= 0) return code;
  if (!args.operands.empty()) return tool::UsageError(kInfo, "unexpected argument " + std::string(args.operands[0]));
  for (const auto& [name, value] : args.options) {
    const std::string v(value);
    if (name == "--hologram") {
      hologram = true;
    } else if (name == "--help-shown") {
      help = true;
    } else if (name == "--no-hud") {
      noHud = true;
    } else if (name == "--size") {
      if (!ParseSize(v, width, height))
        return tool::UsageError(kInfo, "bad size " + v + " (want WxH, e.g. 800x600)");
    } else if (name == "--window") {
      if (!ParseSize(v, windowWidth, windowHeight))
        return tool::UsageError(kInfo, "bad window size " + v + " (want WxH, e.g. 1024x768)");
    } else if (name == "--camera") {
      if (!(hasCamera = ParseCamera(v, camera)))
        return tool::UsageError(kInfo, "bad camera " + v + " (want X,Z,YAW,PITCH, e.g. 1.4,7,3.6,0)");
    } else if (name == "--turntable") {
      if (!(hasTurntable = ParseSeconds(v, turntable)))
        return tool::UsageError(kInfo, "bad turntable time " + v + " (want seconds, e.g. 2 or 45/30)");
    } else if (name == "--bob") {
      if (!ParseFloat(v, bob) || !std::isfinite(bob)) return tool::UsageError(kInfo, "bad walking phase " + v);
    } else if (name == "--model") {
      if (!(ParseInt(v, model) && model >= 0 && model <= 9))
        return tool::UsageError(kInfo, "bad model " + v + " (want 0 to 9)");
    } else if (name == "--out") {
      if (v.empty()) return tool::UsageError(kInfo, "empty --out");
      out = v;
    }
  }

  // Tested after the loop, so the order of the two options on the command line does not matter.
  if (hasCamera && hasTurntable) return tool::UsageError(kInfo, "--camera and --turntable both place the camera");

  // These are tested even when --model picks another, because scene set-up loads them in any case.
  for (const char* file : kStartModels)
    if (!ModelLoads(file)) return tool::kFailed;
  const char* keyModel = nullptr;
  for (const ModelKey& row : kModelTable)
    if (model >= 0 && row.state == model) keyModel = row.file;
  if (keyModel != nullptr && !ModelLoads(keyModel)) return tool::kFailed;

  try {
    // Comes before InitScene and the drawing, which need a current OpenGL context.
    OsMesaContext context(width, height);
    Tmainform form;
    if (windowWidth == 0) {
      windowWidth = width;
      windowHeight = height;
    }
    // The HUD is laid out in the window's size and the viewport in the frame's. With --size
    // 1920x1080 --window 1024x768 the HUD's space is 1024x768 while the picture has 1920x1080
    // pixels.
    form.Width = windowWidth;
    form.Height = windowHeight;
    // Points at a local, so it is valid only until this block ends; all drawing happens before
    // that.
    mainform = &form;
    hudWidth = windowWidth;
    hudHeight = windowHeight;
    ResizeViewport(width, height);
    InitScene();

    // The camera is placed after InitScene, so these values are the ones the frame is drawn with.
    // Without either option the camera stays as set-up left it.
    if (hasCamera) {
      camX = camera[0];
      camZ = camera[1];
      camYaw = camera[2];
      camPitch = camera[3];
    }
    if (hasTurntable) {
      const TurntablePose pose = TurntablePoseAt(turntable);
      camX = pose.x;
      camZ = pose.z;
      camYaw = pose.yaw;
      camPitch = 0.0f;
    }
    bobPhase = bob;
    // The same steps as the digit key: load the file, then take its state.
    if (model >= 0) {
      for (const ModelKey& row : kModelTable) {
        if (row.state != model) continue;
        // The file is read into the model that set-up already made. If the load throws, modelState
        // keeps its old value and the handler below ends the run.
        displayModel->LoadFromFile(row.file);
        modelState = row.state;
      }
    }
    showHologram = hologram;
    helpShown = help;

    if (noHud)
      DrawView();
    else
      RenderFrame();
    // Waits until the drawing is complete, since the next step reads the pixels straight from the
    // context's memory.
    glFinish();
    if (!WriteOpaquePng(context, out.c_str())) return tool::Fail(kInfo, out, "cannot write the picture");
  } catch (const std::exception& e) {
    return tool::Fail(kInfo, "", e.what());
  }
  return tool::kOk;
}
