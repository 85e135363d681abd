// Golden images: three fixed views of the generated run directory, drawn by the program's
// own InitScene and RenderFrame into OSMesa and compared with committed references.
// VITRELLE_UPDATE_GOLDEN=1 rewrites the references (tests/data/golden/*.ppm, with a PNG copy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>  // compiled once in tools/common/image_write.cpp

#include "app/frame.h"
#include "app/mainform.h"
#include "app/scene_setup.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 320, kH = 240;
// A channel may differ by this much (driver rounding, dithering of the blends) ...
constexpr int kChannelTolerance = 8;
// ... and this share of the pixels may differ by more (a moved edge pixel here and there).
constexpr double kOutlierShare = 0.005;

struct View {
  const char* name;
  float camX, camZ, camYaw, camPitch;  // NaN-free; camYaw < 0 keeps the start camera
  bool hologram;
  int model;  // -1: the start model (state 1)
};

// The start view, the hologram with the torus knot, and the wall with the door and four
// pictures seen from across the room (the teapot and glass case in front of it).
const View kViews[] = {
    {"start", 0, 0, -1, 0, false, -1},
    {"hologram_model5", 0, 0, -1, 0, true, 5},
    {"door_wall", 8, 0, 90, 0, false, -1},
};

void PrintTo(const View& v, std::ostream* os) { *os << v.name; }

struct Rgb {
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;  // rows top to bottom, three bytes per pixel
};

fs::path GoldenDir() { return fs::path(VITRELLE_TEST_DATA) / "golden"; }
fs::path OutDir() { return fs::path(VITRELLE_RUN_DATA).parent_path() / "golden-out"; }

// The frame as a screen shows it: top row first, alpha dropped.
Rgb Capture(const OsMesaContext& ctx) {
  Rgb img{ctx.width(), ctx.height(), {}};
  img.data.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  const std::vector<std::uint8_t>& rgba = ctx.buffer();
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < 3; ++c)
        img.data[(static_cast<std::size_t>(img.height - 1 - y) * img.width + x) * 3 + c] =
            rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + c];
  return img;
}

// Binary PPM: "P6\n<w> <h>\n255\n" and the pixels.
bool WritePpm(const fs::path& path, const Rgb& img) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << img.width << ' ' << img.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(img.data.data()), static_cast<std::streamsize>(img.data.size()));
  return static_cast<bool>(out);
}

std::optional<Rgb> ReadPpm(const fs::path& path, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path.string();
    return std::nullopt;
  }
  std::string magic;
  Rgb img;
  int maxval = 0;
  in >> magic >> img.width >> img.height >> maxval;
  if (!in || magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0 || img.width > 4096 ||
      img.height > 4096) {
    why = path.string() + " is no 8-bit binary PPM";
    return std::nullopt;
  }
  in.get();  // the one blank after maxval
  img.data.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  in.read(reinterpret_cast<char*>(img.data.data()), static_cast<std::streamsize>(img.data.size()));
  if (in.gcount() != static_cast<std::streamsize>(img.data.size())) {
    why = path.string() + " is truncated";
    return std::nullopt;
  }
  return img;
}

bool WritePng(const fs::path& path, const Rgb& img) {
  return stbi_write_png(path.string().c_str(), img.width, img.height, 3, img.data.data(), img.width * 3) != 0;
}

struct Comparison {
  long outliers = 0;
  int worst = 0;
  Rgb diff;  // the actual frame greyed and darkened, outliers in full red
};

Comparison Compare(const Rgb& expected, const Rgb& actual) {
  Comparison r;
  r.diff = actual;
  for (std::size_t i = 0; i < actual.data.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(expected.data[i + c]) - int(actual.data[i + c])));
    r.worst = std::max(r.worst, d);
    const bool out = d > kChannelTolerance;
    r.outliers += out;
    const auto grey = static_cast<std::uint8_t>((actual.data[i] + actual.data[i + 1] + actual.data[i + 2]) / 9);
    r.diff.data[i] = out ? 255 : grey;
    r.diff.data[i + 1] = out ? 0 : grey;
    r.diff.data[i + 2] = out ? 0 : grey;
  }
  return r;
}

class GoldenView : public ::testing::TestWithParam<View> {
 protected:
  void SetUp() override {
    const fs::path run = VITRELLE_RUN_DATA;
    if (!fs::is_directory(run / "model") || !fs::is_directory(run / "bmp"))
      GTEST_FAIL() << "no generated run directory at " << run.string()
                   << " (model/ and bmp/ missing): build the target run-data, or run "
                      "scripts/prepare-run-dir.sh <build dir>";
    previous_ = fs::current_path();
    fs::current_path(run);  // the scene finds bmp\ and model\ from here, like the program
    entered_ = true;
  }
  void TearDown() override {
    if (entered_) fs::current_path(previous_);
  }

  // One frame of the view, set up as the program does at start (vitrelle-shot does the same).
  Rgb Render(const View& v) {
    OsMesaContext ctx(kW, kH);
    Tmainform form;
    form.Width = kW;
    form.Height = kH;
    mainform = &form;
    hudWidth = kW;
    hudHeight = kH;
    ResizeViewport(kW, kH);
    modelState = 1;
    InitScene();
    if (v.camYaw >= 0) {
      camX = v.camX;
      camZ = v.camZ;
      camYaw = v.camYaw;
    }
    camPitch = v.camPitch;
    bobPhase = 0;
    if (v.model >= 0)
      for (const ModelKey& row : kModelTable)
        if (row.state == v.model) {
          displayModel->LoadFromFile(row.file);
          modelState = row.state;
        }
    showHologram = v.hologram;
    helpShown = false;
    fps = 60;  // the HUD's figure, fixed so the text is the same every run
    RenderFrame();
    glFinish();
    Rgb img = Capture(ctx);
    mainform = nullptr;
    return img;
  }

  fs::path previous_;
  bool entered_ = false;
};

TEST_P(GoldenView, FrameMatchesReference) {
  const View& v = GetParam();
  const Rgb actual = Render(v);
  const fs::path ppm = GoldenDir() / (std::string(v.name) + ".ppm");

  const char* update = std::getenv("VITRELLE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    fs::create_directories(GoldenDir());
    ASSERT_TRUE(WritePpm(ppm, actual)) << "cannot write " << ppm.string();
    ASSERT_TRUE(WritePng(GoldenDir() / (std::string(v.name) + ".png"), actual));
    std::printf("golden reference written: %s\n", ppm.string().c_str());
    return;
  }

  std::string why;
  const std::optional<Rgb> expected = ReadPpm(ppm, why);
  ASSERT_TRUE(expected) << why << "\n(run with VITRELLE_UPDATE_GOLDEN=1 to write the references)";
  ASSERT_EQ(expected->width, actual.width) << ppm.string();
  ASSERT_EQ(expected->height, actual.height) << ppm.string();

  const Comparison cmp = Compare(*expected, actual);
  const long pixels = static_cast<long>(actual.width) * actual.height;
  if (cmp.outliers <= static_cast<long>(kOutlierShare * pixels)) return;

  std::error_code ec;
  fs::create_directories(OutDir(), ec);
  const fs::path actualPng = OutDir() / (std::string(v.name) + "-actual.png");
  const fs::path expectedPng = OutDir() / (std::string(v.name) + "-expected.png");
  const fs::path diffPng = OutDir() / (std::string(v.name) + "-diff.png");
  WritePng(actualPng, actual);
  WritePng(expectedPng, *expected);
  WritePng(diffPng, cmp.diff);
  ADD_FAILURE() << v.name << ": " << cmp.outliers << " of " << pixels << " pixels differ by more than "
                << kChannelTolerance << " (largest difference " << cmp.worst << "; at most "
                << static_cast<long>(kOutlierShare * pixels) << " allowed)\n  actual:   " << actualPng.string()
                << "\n  expected: " << expectedPng.string() << "\n  diff:     " << diffPng.string()
                << "\nIf the change is intended, run with VITRELLE_UPDATE_GOLDEN=1 and commit tests/data/golden/.";
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenView, ::testing::ValuesIn(kViews),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// The comparison itself: a frame that differs only within the tolerance passes, one that
// differs beyond it in more than the allowed share of pixels fails and marks them.
TEST(GoldenCompare, ToleranceAndOutlierShare) {
  Rgb a{100, 100, std::vector<std::uint8_t>(100 * 100 * 3, 100)};
  Rgb b = a;
  for (auto& c : b.data) c = 100 + kChannelTolerance;
  Comparison within = Compare(a, b);
  EXPECT_EQ(within.outliers, 0);
  EXPECT_EQ(within.worst, kChannelTolerance);

  // 50 pixels (0.5 %) one step beyond: allowed; 51: not.
  for (int i = 0; i < 51; ++i) b.data[static_cast<std::size_t>(i) * 3 + 1] = 100 + kChannelTolerance + 1;
  Comparison beyond = Compare(a, b);
  EXPECT_EQ(beyond.outliers, 51);
  EXPECT_GT(beyond.outliers, static_cast<long>(kOutlierShare * 100 * 100));
  EXPECT_EQ(beyond.diff.data[0], 255);
  EXPECT_EQ(beyond.diff.data[1], 0);
  EXPECT_NE(beyond.diff.data[51 * 3 + 1], 0);  // a pixel within tolerance stays grey
}

}  // namespace
