// One frame on real Mesa: the camera transform, the model on its stand and in the plate,
// the state a frame leaves for the next, the HUD lines (read back through feedback from
// glyph lists that announce their byte), the frame-rate text and the absence of heap
// allocation while a frame is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

// A PNG reader of the test's own (the program's copy is private to its image loader).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "app/frame.h"
#include "app/open_model.h"
#include "app/picture.h"
#include "app/winproc.h"
#include "app/mainform.h"
#include "assets/Alltypes.h"
#include "base/cp1251.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "support/fake_platform.h"
#include "support/scene_support.h"
#include "support/temp_dir.h"

// Counts every operator new in the test program, so a test can tell whether a frame
// touched the heap.
namespace {
std::atomic<long> g_newCalls{0};
void* CountedAlloc(std::size_t n) {
  ++g_newCalls;
  return std::malloc(n ? n : 1);
}
void* CountedAlignedAlloc(std::size_t n, std::align_val_t a) {
  ++g_newCalls;
  const std::size_t align = static_cast<std::size_t>(a);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}
// Out of line, so the compiler does not pair the free with the new it cannot see.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = CountedAlignedAlloc(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = CountedAlignedAlloc(n, a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace {

constexpr int kW = 640, kH = 480;  // wide enough for the mode line at x = 400

struct Rgb {
  int r, g, b;
};

// The glyph list of byte c passes c through to feedback and reports the raster position
// and colour with a blank one-pixel bitmap that does not advance (Mesa drops a bitmap
// of size 0 before feedback).
void BuildAnnouncingFont() {
  static const GLubyte blank = 0;
  fontBase = glGenLists(256);
  for (int c = 0; c < 256; ++c) {
    glNewList(fontBase + c, GL_COMPILE);
    glPassThrough(GLfloat(c));
    glBitmap(1, 1, 0, 0, 0, 0, &blank);
    glEndList();
  }
}

struct HudLine {
  int x, y;
  float r, g, b;
  std::string text;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    ctx_ = std::make_unique<OsMesaContext>(kW, kH);
    form_ = std::make_unique<Tmainform>();
    form_->Width = kW;
    form_->Height = kH;
    mainform = form_.get();
    hudWidth = kW;
    hudHeight = kH;
    ResizeViewport(kW, kH);
    // The standing state of the scene set-up.
    SetStandingGlState();
    BuildAnnouncingFont();

    for (std::uint32_t* slot : {&texFloor, &texCeiling, &texWall, &texDoor, &texPicture1, &texPicture2,
                                &texPicture3, &texPicture4, &texPicture5, &texNuclear})
      *slot = SolidTexture(0x4040c0);
    texGlass = SolidTexture(0xffffff);
    texChrome = SolidTexture(0x000000);
    // Every stand texture but the floor's (state 1) is green; state 2 is shown unless a
    // test picks another.
    texPlant = texSteel = texAka = texAug = texContr = texButterfly = SolidTexture(0x00c800);

    displayModel = new Tmodel;
    plantModel = new Tmodel;     // empty: draws nothing
    glassBoxModel = new Tmodel;  // empty: draws nothing
    LoadModel(2.0f);
    modelState = 2;
    camX = 0.0f;
    camZ = 7.0f;
  }
  void TearDown() override {
    delete displayModel;
    delete plantModel;
    delete glassBoxModel;
    displayModel = plantModel = glassBoxModel = nullptr;
    glFinish();  // Mesa crashes destroying a context with vertices still queued
    ctx_.reset();
    mainform = nullptr;
    form_.reset();
    ResetSharedState();
  }

  void LoadModel(float half) {
    const std::string text = SquareModelText(half);
    displayModel->LoadFromText(text.data(), text.size());
  }

  void Frame() {
    RenderFrame();
    glFinish();
  }
  Rgb At(int x, int y) {
    const std::uint32_t p = ctx_->Pixel(x, y);
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
  }
  // The pixel a world point lands on, under the camera transform the frame leaves.
  Rgb AtWorld(double x, double y, double z) {
    GLdouble mv[16], pr[16], wx, wy, wz;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    gluProject(x, y, z, mv, pr, vp, &wx, &wy, &wz);
    return At(int(wx), int(wy));
  }

  // Draws a frame in feedback mode and collects the text lines the glyph lists report.
  std::vector<HudLine> HudLines() {
    std::vector<GLfloat> buffer(4 << 20);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    RenderFrame();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GT(used, 0) << "feedback buffer overflowed";
    std::vector<HudLine> lines;
    int pending = -1;
    bool lastWasGlyph = false;
    for (GLint i = 0; i < used;) {
      const GLfloat token = buffer[i];
      if (token == GL_PASS_THROUGH_TOKEN) {
        pending = int(buffer[i + 1]);
        i += 2;
      } else if (token == GL_BITMAP_TOKEN) {
        const GLfloat* v = &buffer[i + 1];  // x, y, z, r, g, b, a
        const int x = int(std::lround(v[0])), y = int(std::lround(v[1]));
        if (!lastWasGlyph || lines.back().x != x || lines.back().y != y)
          lines.push_back({x, y, v[3], v[4], v[5], {}});
        lines.back().text.push_back(char(pending));
        lastWasGlyph = true;
        i += 8;
      } else if (token == GL_POLYGON_TOKEN) {
        i += 2 + 7 * int(buffer[i + 1]);
        lastWasGlyph = false;
      } else {
        ADD_FAILURE() << "unexpected feedback token " << token;
        break;
      }
    }
    return lines;
  }

  std::unique_ptr<OsMesaContext> ctx_;
  std::unique_ptr<Tmainform> form_;
};

template <std::size_t N>
std::string Bytes(const Cp1251Text<N>& t) {
  return std::string(t.data(), t.size());
}

TEST_F(FrameTest, HudLinesTextPlaceAndColour) {
  const HudLine fpsLine{0, kH - 10, 1, 1, 1, "[60] FPS"};
  const HudLine help1{90, kH - 10, 0, 1, 1, Bytes(Cp1251(u8"\"H\" - показ голограммы/сцены"))};
  const HudLine help2{90, kH - 25, 0, 1, 1, Bytes(Cp1251(u8"\"ESC\" - выход, \"F1\" - помощь"))};
  const HudLine modeHologram{400, kH - 10, 0, 1, 1, Bytes(Cp1251(u8"(рисуется Голограмма)"))};
  const HudLine modeScene{400, kH - 10, 0, 1, 1, Bytes(Cp1251(u8"(рисуется Сцена)"))};
  const std::vector<HudLine> helpBlock = {
      {10, kH - 40, 0.3f, 1, 0, Bytes(Cp1251(u8"Программа (убогая) иммитации голограммы Денисюка."))},
      {10, kH - 55, 0, 1, 1, {}},  // the credit line: its text is ours, checked for presence only
      {10, kH - 70, 0, 1, 1, Bytes(Cp1251(u8"Управление: мышкой поворачивать \"камеру\" вверх/вниз и влево/вправо"))},
      {105, kH - 85, 0, 1, 1, Bytes(Cp1251(u8"\"W\" - движение вперёд, \"S\" - назад, \"A\" - влево, \"D\" - вправо."))},
      {105, kH - 100, 0, 1, 1, Bytes(Cp1251(u8"В общем, перемещение по \"миру\" - как почти в каждом 3D-шутере."))},
      {105, kH - 115, 0, 1, 1, Bytes(Cp1251(u8"(чуть не забыл: \"0\"..\"9\" - различные модели)"))},
      {105, kH - 130, 0, 1, 1, Bytes(Cp1251(u8"\"F12\" - снимок вида в папку изображений"))},
      {105, kH - 145, 0, 1, 1,
       Bytes(Cp1251(u8"\"T\" - облёт камеры, \"F9\" - ролик облёта, \"Shift+F9\" - запись ролика"))},
      {105, kH - 160, 0, 1, 1, Bytes(Cp1251(u8"Геймпад: левый стик - ходьба, правый - обзор, \"A\" - голограмма,"))},
      {105, kH - 175, 0, 1, 1, Bytes(Cp1251(u8"\"Y\" - снимок, \"Start\" - помощь, плечевые кнопки - модели"))},
  };
  fps = 60.0;
  for (bool hologram : {false, true}) {
    for (bool help : {false, true}) {
      SCOPED_TRACE(std::string(hologram ? "hologram" : "stand") + (help ? ", help" : ""));
      showHologram = hologram;
      helpShown = help;
      std::vector<HudLine> expected = {fpsLine, help1, help2, hologram ? modeHologram : modeScene};
      if (help) expected.insert(expected.end(), helpBlock.begin(), helpBlock.end());
      const std::vector<HudLine> got = HudLines();
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, expected[i].x);
        EXPECT_EQ(got[i].y, expected[i].y);
        EXPECT_NEAR(got[i].r, expected[i].r, 1e-3);
        EXPECT_NEAR(got[i].g, expected[i].g, 1e-3);
        EXPECT_NEAR(got[i].b, expected[i].b, 1e-3);
        if (!expected[i].text.empty())
          EXPECT_EQ(got[i].text, expected[i].text);
        else
          EXPECT_GT(got[i].text.size(), 10u);
      }
    }
  }
}

TEST_F(FrameTest, FpsLineBeforeTheFirstSampleShowsZero) {
  fps = 0.0;
  const std::vector<HudLine> got = HudLines();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].text, "[0] FPS");
}

TEST(FrameFpsText, GeneralNumberFormat) {
  struct {
    double value;
    const char* text;
  } const cases[] = {
      {0.0, "[0] FPS"},
      {60.0, "[60] FPS"},
      {1234567.0, "[1234567] FPS"},
      {12.5, "[12.5] FPS"},
      {0.1, "[0.1] FPS"},
      {1.0 / 3.0, "[0.333333333333333] FPS"},
      {2.0 / 3.0, "[0.666666666666667] FPS"},
      {-2.5, "[-2.5] FPS"},
      {0.00012, "[0.00012] FPS"},
      {999999999999999.0, "[999999999999999] FPS"},
      {123456789012345.6, "[123456789012346] FPS"},
      {999999999999999.9, "[1E15] FPS"},  // rounds up to 16 digits: exponent form
      {1e15, "[1E15] FPS"},
      {1.5e20, "[1.5E20] FPS"},
      {123456789012345678.0, "[1.23456789012346E17] FPS"},
      {-1e300, "[-1E300] FPS"},
      {INFINITY, "[INF] FPS"},
      {-INFINITY, "[-INF] FPS"},
      {NAN, "[NAN] FPS"},
  };
  for (const auto& c : cases) {
    char buf[512];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_STREQ(FormatFpsLine(c.value, buf, sizeof buf), c.text) << c.value;
  }
}

TEST(FrameFpsText, ShortBufferIsCutAndTerminated) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_STREQ(FormatFpsLine(123456.0, buf, 6), "[1234");
  EXPECT_EQ(buf[6], 'x') << "nothing written past the given size";
  // Even the longest plain number, the smallest denormal, fits the frame's own 512 bytes.
  char big[512];
  const std::string tiny = FormatFpsLine(4.9e-324, big, sizeof big);
  EXPECT_EQ(tiny.substr(0, 8), "[0.00000");
  EXPECT_EQ(tiny.substr(tiny.size() - 20), "494065645841247] FPS");
}

TEST_F(FrameTest, LeavesTheStandingStateInBothModes) {
  for (bool hologram : {false, true}) {
    for (int state : {1, 8, 9}) {
      SCOPED_TRACE(std::string(hologram ? "hologram" : "stand") + " state " + std::to_string(state));
      showHologram = hologram;
      modelState = state;
      helpShown = state == 9;
      Frame();
      EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
      EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
      EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
      EXPECT_FALSE(glIsEnabled(GL_BLEND));
      EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
      GLboolean mask[4];
      glGetBooleanv(GL_COLOR_WRITEMASK, mask);
      for (GLboolean m : mask) EXPECT_TRUE(m);
      GLint mode = 0, depth = 0;
      glGetIntegerv(GL_MATRIX_MODE, &mode);
      EXPECT_EQ(mode, GL_MODELVIEW);
      glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
      EXPECT_EQ(depth, 1);
      glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
      EXPECT_EQ(depth, 1);
    }
  }
}

// The eye sits at (camX, 1 - sin(bobPhase) / 50, camZ) and looks along
// (-sin yaw, 0, -cos yaw), tilted down by a positive pitch.
TEST_F(FrameTest, CameraTransformPlacesTheEye) {
  struct {
    float x, z, yaw, pitch, bob;
  } const cases[] = {
      {0, 0, 0, 0, 0}, {1.4f, 7, 3.6f, 0, 0}, {-5, 12, 90, 0, 1.5707964f}, {3, -4, 200, 30, -0.7f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    camX = c.x, camZ = c.z, camYaw = c.yaw, camPitch = c.pitch, bobPhase = c.bob;
    Frame();
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    auto toEye = [&](double x, double y, double z, double out[3]) {
      for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    };
    const double yaw = c.yaw * M_PI / 180, pitch = c.pitch * M_PI / 180;
    const double eyeY = 1.0 - std::sin(double(c.bob)) / 50.0;
    double e[3];
    toEye(c.x, eyeY, c.z, e);
    EXPECT_NEAR(e[0], 0, 1e-4);
    EXPECT_NEAR(e[1], 0, 1e-4);
    EXPECT_NEAR(e[2], 0, 1e-4);
    // One unit along the view direction, tilted down by the pitch, lands on -z.
    const double dx = -std::sin(yaw) * std::cos(pitch), dy = -std::sin(pitch), dz = -std::cos(yaw) * std::cos(pitch);
    toEye(c.x + dx, eyeY + dy, c.z + dz, e);
    EXPECT_NEAR(e[0], 0, 1e-4);
    EXPECT_NEAR(e[1], 0, 1e-4);
    EXPECT_NEAR(e[2], -1, 1e-4);
  }
}

// Plain stand: 0..7 lit with chrome, 8 unlit without, 9 unlit with chrome. In the plate
// every state is lit, and only 0..7 get the chrome.
TEST_F(FrameTest, StandAndHologramByModelState) {
  glDeleteTextures(1, &texChrome);
  texChrome = SolidTexture(0x0000ff);
  struct {
    bool hologram;
    int state;
    bool lit, chrome;
  } const cases[] = {
      {false, 0, true, true},  {false, 7, true, true},  {false, 8, false, false}, {false, 9, false, true},
      {true, 2, true, true},   {true, 7, true, true},   {true, 8, true, false},   {true, 9, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hologram ? "hologram" : "stand") + " state " + std::to_string(c.state));
    showHologram = c.hologram;
    modelState = c.state;
    Frame();
    const Rgb p = AtWorld(0, 0.5, -2);
    // Unlit, the white colour shows the texture's 200 as it is; lit, light 0 gives less.
    // In the plate the red glass then keeps 0.9 of it.
    const int unlit = c.hologram ? 180 : 200;
    if (c.lit)
      EXPECT_LT(p.g, unlit - 10);
    else
      EXPECT_NEAR(p.g, unlit, 2);
    EXPECT_GT(p.g, 60);
    if (c.chrome)
      EXPECT_GT(p.b, 80);
    else
      EXPECT_LT(p.b, 20);
  }
}

// H switches between stand and plate without moving the model: the model's pixels
// cover the same box on screen in both modes.
TEST_F(FrameTest, HologramKeepsTheModelInPlace) {
  LoadModel(0.5f);
  camX = 0.3f;
  camYaw = 4.0f;
  int box[2][4];
  for (int mode = 0; mode < 2; ++mode) {
    showHologram = mode == 1;
    Frame();
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int y = 0; y < kH - 130; ++y)  // below the HUD
      for (int x = 0; x < kW; ++x) {
        const Rgb p = At(x, y);
        if (p.g > 50 && p.g > p.r && p.g > p.b) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    box[mode][0] = x0, box[mode][1] = y0, box[mode][2] = x1, box[mode][3] = y1;
    ASSERT_GT(x1, x0 + 10) << "the model is visible";
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[0][i], box[1][i], 1) << i;
}

// From the front the plate reads as dark red glass; the room beside it is untouched.
TEST_F(FrameTest, PlateReadsRedTintedFromTheFront) {
  LoadModel(0.5f);
  showHologram = true;
  Frame();
  const Rgb plate = AtWorld(1.0, -1.0, 0.01);  // inside the plate, beside the model
  const Rgb room = AtWorld(2.0, -1.0, 0.01);   // the room seen past the plate's edge
  EXPECT_GT(plate.r, plate.g + 15);
  EXPECT_GT(plate.r, plate.b);
  EXPECT_LT(plate.b, room.b / 2) << "the full-brightness room is hidden behind the glass";
  EXPECT_EQ(room.r, room.g);
}

// Mesa compiles its pipeline variants with LLVM (which allocates) the first times a state
// combination is drawn, so each case is drawn twice before the counted frames.
TEST_F(FrameTest, DrawsWithoutTouchingTheHeap) {
  fps = 123.0;
  for (bool hologram : {false, true}) {
    for (int state : {2, 8, 9}) {
      showHologram = hologram;
      helpShown = true;
      modelState = state;
      for (int warm = 0; warm < 2; ++warm) RenderFrame();
      glFinish();
      const long before = g_newCalls.load();
      for (int frame = 0; frame < 3; ++frame) RenderFrame();
      const long after = g_newCalls.load();
      EXPECT_EQ(after - before, 0) << (hologram ? "hologram" : "stand") << " state " << state;
    }
  }
  // The counter itself works.
  const long before = g_newCalls.load();
  auto probe = std::make_unique<int>(1);
  EXPECT_EQ(g_newCalls.load() - before, 1);
}

}  // namespace

// F12: the frame after its release hands its view, read before the HUD is drawn, to the
// save; the loop's poll takes the end, and the HUD's first free row says where the picture
// went (under the help when that is shown). The saved picture is the view alone, pixel for
// pixel.
TEST_F(FrameTest, F12SavesTheViewWithoutTheHud) {
  TempCurrentDir dir;
  const std::string home = dir.path().string();
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
  ResetPicture();
  fps = 60.0;
  for (bool help : {false, true}) {
    SCOPED_TRACE(help ? "help shown" : "no help");
    helpShown = help;
    RenderFrame();
    WindowProcedure(0, plat::kWmKeyDown, plat::kVkF12, 0);
    EXPECT_EQ(PictureLineShown(), nullptr);
    WindowProcedure(0, plat::kWmKeyUp, plat::kVkF12, 0);
    EXPECT_TRUE(PictureBusy());
    RenderFrame();
    glFinish();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (PictureLineShown() == nullptr) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      PollPicture();
    }
    const std::string line = PictureLineShown();
    const std::string saved = Bytes(Cp1251(u8"Снимок сохранён: "));
    ASSERT_EQ(line.rfind(saved, 0), 0u) << line;
    const std::string name = line.substr(saved.size());
    EXPECT_EQ(name.rfind("Vitrelle ", 0), 0u);

    int w = 0, h = 0, n = 0;
    stbi_uc* png = stbi_load((home + "/Pictures/" + name).c_str(), &w, &h, &n, 3);
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    DrawView();
    glFinish();
    long differing = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb want = At(x, kH - 1 - y);
        const stbi_uc* p = png + (static_cast<std::size_t>(y) * kW + x) * 3;
        if (p[0] != want.r || p[1] != want.g || p[2] != want.b) ++differing;
      }
    stbi_image_free(png);
    EXPECT_EQ(differing, 0) << "the picture is not the view";

    const std::vector<HudLine> lines = HudLines();
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const HudLine& l) { return l.text == line; });
    ASSERT_NE(it, lines.end()) << "the HUD does not say where the picture went";
    EXPECT_EQ(it->x, 10);
    EXPECT_EQ(it->y, kH - (help ? 190 : 40));
    EXPECT_NEAR(it->r, 1, 1e-3);
    EXPECT_NEAR(it->g, 1, 1e-3);
    EXPECT_NEAR(it->b, 0, 1e-3);
    ResetPicture();
  }
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
}

// A model that could not be shown: once its box is closed, the HUD says so in Russian in
// the import line's place, yellow, until an import runs there again.
TEST_F(FrameTest, UnshownModelLineStandsInTheImportLinesPlace) {
  fake::Reset();
  ReportUnshownModel("boat.stl", "Failed to determine STL storage representation for boat.stl");
  const std::string want = Bytes(Cp1251(u8"Модель \"boat.stl\" не открыта: файл повреждён или обрезан"));
  const std::vector<HudLine> lines = HudLines();
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const HudLine& l) { return l.text == want; });
  ASSERT_NE(it, lines.end()) << "the HUD does not say why the model is not shown";
  EXPECT_EQ(it->x, 400);
  EXPECT_EQ(it->y, kH - 25);
  EXPECT_NEAR(it->r, 1, 1e-3);
  EXPECT_NEAR(it->g, 1, 1e-3);
  EXPECT_NEAR(it->b, 0, 1e-3);
}

// Every release of F12 is a picture: releases that come while a save runs, or two between
// the same frames, are queued and saved one after the other, none dropped.
TEST_F(FrameTest, F12ReleasedInABurstSavesEachPicture) {
  TempCurrentDir dir;
  const std::string home = dir.path().string();
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
  ResetPicture();
  const auto release = [] {
    WindowProcedure(0, plat::kWmKeyDown, plat::kVkF12, 0);
    WindowProcedure(0, plat::kWmKeyUp, plat::kVkF12, 0);
  };
  // Frames between: 1 | 2 3 | 4 | 5, the first save still running for the later ones.
  for (int releases : {1, 2, 1, 1}) {
    for (int i = 0; i < releases; ++i) release();
    RenderFrame();
    PollPicture();
  }
  const std::filesystem::path folder = home + "/Pictures";
  std::set<std::string> names;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    names.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    if (names.size() >= 5 && !PictureBusy()) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << names.size() << " pictures so far";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PollPicture();
    if (PictureLineShown() != nullptr && names.size() >= 5) ResetPicture();  // the last line need not run out
  }
  EXPECT_EQ(names.size(), 5u);
  DrawView();
  glFinish();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    int w = 0, h = 0, n = 0;
    stbi_uc* png = stbi_load((folder / name).string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    long differing = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb want = At(x, kH - 1 - y);
        const stbi_uc* p = png + (static_cast<std::size_t>(y) * kW + x) * 3;
        if (p[0] != want.r || p[1] != want.g || p[2] != want.b) ++differing;
      }
    stbi_image_free(png);
    EXPECT_EQ(differing, 0) << "the picture is not the view";
  }
  ResetPicture();
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
}
