// The turntable and the clips against the scripted platform, on real Mesa: the turntable's
// arc, F9's whole cycle with its frames equal to the views of the turntable's times and the
// camera handed back, the clip's clock whatever the measured rate, what ends the
// turntable, the recording's limit, a window resized during a clip, the HUD's lines and a
// clip the program ends during.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/clip.h"
#include "app/frame.h"
#include "app/mainform.h"
#include "app/mainloop.h"
#include "app/turntable.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "base/cp1251.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "support/fake_platform.h"
#include "support/scene_support.h"

namespace {

// An odd window: the clip takes it rounded down to even numbers.
constexpr int kW = 33, kH = 25;

template <std::size_t N>
std::string Bytes(const Cp1251Text<N>& t) {
  return std::string(t.data(), t.size());
}

// The start view's distance from the plate's centre (0, 0.01), on the floor's plane.
const double kDistance = std::hypot(1.4, 7.0 - 0.01);

TEST(TurntableTest, PosesOnTheArcFacingThePlate) {
  const double s40 = std::sin(40.0 * M_PI / 180.0), c40 = std::cos(40.0 * M_PI / 180.0);
  struct Case {
    double t;
    double x, z, yaw;
  };
  // Worked out by hand: 40 degrees left of the axis (-x) at the start, on the axis at 2 s,
  // 40 degrees right at 4 s, on the axis at 6 s and back at 8 s.
  const Case cases[] = {
      {0.0, -kDistance * s40, 0.01 + kDistance * c40, 320.0}, {2.0, 0.0, 0.01 + kDistance, 0.0},
      {4.0, kDistance * s40, 0.01 + kDistance * c40, 40.0},   {6.0, 0.0, 0.01 + kDistance, 0.0},
      {8.0, -kDistance * s40, 0.01 + kDistance * c40, 320.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const TurntablePose p = TurntablePoseAt(c.t);
    EXPECT_NEAR(p.x, c.x, 1e-5);
    EXPECT_NEAR(p.z, c.z, 1e-5);
    EXPECT_NEAR(p.yaw, c.yaw, 1e-4);
  }
  // Everywhere on the way: at the same distance, looking at the centre, never more than 40
  // degrees off the axis, and slow at the ends (ease in and out).
  for (int k = 0; k <= 240; ++k) {
    SCOPED_TRACE(k);
    const TurntablePose p = TurntablePoseAt(k / 30.0);
    EXPECT_NEAR(std::hypot(p.x, p.z - 0.01), kDistance, 1e-5);
    const double h = p.yaw * M_PI / 180.0;
    const double lookX = -std::sin(h), lookZ = -std::cos(h);
    const double toX = (0.0 - p.x) / kDistance, toZ = (0.01 - p.z) / kDistance;
    EXPECT_NEAR(lookX, toX, 1e-5);
    EXPECT_NEAR(lookZ, toZ, 1e-5);
    EXPECT_GE(p.yaw, 0.0f);
    EXPECT_LT(p.yaw, 360.0f);
  }
  const auto angle = [](double t) { return std::atan2(-TurntablePoseAt(t).x, TurntablePoseAt(t).z - 0.01) * 180 / M_PI; };
  EXPECT_LT(std::fabs(angle(0.0) - angle(1.0 / 30)), 0.1) << "no ease at the start";
  EXPECT_GT(std::fabs(angle(2.0) - angle(2.0 + 1.0 / 30)), 1.0) << "too slow in the middle";
}

class ClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    ResetClip();
    form_ = std::make_unique<Tmainform>();
    form_->Width = kW;
    form_->Height = kH;
    mainform = form_.get();
    hudWidth = kW;
    hudHeight = kH;
    plat::RegisterWindowClass("OpenGL", WindowProcedure, plat::ModuleInstance());
    ResizeViewport(kW, kH);
    SetStandingGlState();
    // A room of two colours, so that the frames tell the camera's place.
    for (std::uint32_t* slot : {&texFloor, &texCeiling, &texWall, &texDoor, &texPicture1, &texPicture2,
                                &texPicture3, &texPicture4, &texPicture5, &texNuclear})
      *slot = SolidTexture(0x4080c0);
    texFloor = SolidTexture(0xc08040);
    displayModel = &models_[0];
    plantModel = &models_[1];
    glassBoxModel = &models_[2];
    // The cursor rests at the look point: no mouse look in these frames.
    fake::cursorX = kW / 2;
    fake::cursorY = kH / 2;
    camX = 3.0f;
    camZ = -5.0f;
    camYaw = 100.0f;
    camPitch = 12.0f;
    bobPhase = 1.25f;
  }
  void TearDown() override {
    ResetClip();
    mainform = nullptr;
    displayModel = plantModel = glassBoxModel = nullptr;
  }

  static void Key(int vk) {
    WindowProcedure(0, plat::kWmKeyDown, static_cast<plat::WParam>(vk), 0);
    WindowProcedure(0, plat::kWmKeyUp, static_cast<plat::WParam>(vk), 0);
  }
  static void ShiftF9() {
    WindowProcedure(0, plat::kWmKeyDown, plat::kVkShift, 0);
    WindowProcedure(0, plat::kWmKeyDown, plat::kVkF9, 0);
    // Shift may come up first: F9 still means Shift+F9.
    WindowProcedure(0, plat::kWmKeyUp, plat::kVkShift, 0);
    WindowProcedure(0, plat::kWmKeyUp, plat::kVkF9, 0);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) RunIdleFrame();
  }
  // The view (no HUD) at a camera, as the clip's frames hold it: the lower left 32x24.
  static std::vector<std::uint8_t> ViewAt(const TurntablePose& p) {
    camX = p.x;
    camZ = p.z;
    camYaw = p.yaw;
    camPitch = 0.0f;
    bobPhase = 0.0f;
    DrawView();
    std::vector<std::uint8_t> rgba(32 * 24 * 4);
    glReadPixels(0, 0, 32, 24, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  Tmodel models_[3];
  OsMesaContext gl_{kW, kH};
  std::unique_ptr<Tmainform> form_;
};

// F9 with the hologram: 240 frames of 32x24 at a measured rate of 7 a second, frame k
// the view at turntable time k/30; walking keys do not take the camera from the clip; at
// the end the clip is finished once and the camera is where the user had it.
TEST_F(ClipTest, F9RecordsOneCycleAndHandsTheCameraBack) {
  showHologram = true;
  fps = 7.0;
  Key(plat::kVkF9);
  ASSERT_TRUE(fake::Called("StartClip 32x24"));
  ASSERT_TRUE(ClipRecording());
  Frames(100);
  // Frame 100 is drawn after these: they move nothing.
  WindowProcedure(0, plat::kWmKeyDown, plat::kVkW, 0);
  WindowProcedure(0, plat::kWmMouseMove, 0, plat::MakeLParam(kW / 2 + 30, kH / 2));
  Frames(20);
  WindowProcedure(0, plat::kWmKeyUp, plat::kVkW, 0);
  EXPECT_TRUE(TurntableRunning());
  Frames(119);
  EXPECT_FALSE(fake::Called("FinishClip"));
  Frames(1);
  EXPECT_TRUE(fake::Called("FinishClip"));
  EXPECT_FALSE(ClipRecording());
  EXPECT_FALSE(TurntableRunning());
  ASSERT_EQ(fake::clip.frames.size(), 240u);
  EXPECT_EQ(camX, 3.0f);
  EXPECT_EQ(camZ, -5.0f);
  EXPECT_EQ(camYaw, 100.0f);
  EXPECT_EQ(camPitch, 12.0f);
  EXPECT_EQ(bobPhase, 1.25f);
  Frames(5);
  EXPECT_EQ(fake::clip.frames.size(), 240u) << "frames after the clip's end";

  for (int k : {0, 60, 100, 119, 239}) {
    SCOPED_TRACE(k);
    ASSERT_EQ(fake::clip.frames[k].size(), 32u * 24 * 4);
    EXPECT_TRUE(fake::clip.frames[k] == ViewAt(TurntablePoseAt(k / 30.0))) << "not the view at " << k << "/30 s";
  }
  EXPECT_FALSE(fake::clip.frames[0] == fake::clip.frames[60]);

  // F9 during the clip ends it early, saving what was recorded.
  ResetClip();
  fake::clip = {};
  fake::calls.clear();
  Key(plat::kVkF9);
  Frames(10);
  Key(plat::kVkF9);
  EXPECT_TRUE(fake::Called("FinishClip"));
  EXPECT_EQ(fake::clip.frames.size(), 10u);
  EXPECT_FALSE(TurntableRunning());
}

// While a clip records, a frame walks half a unit (a 30th of a second at 15 units a
// second) whatever the measured rate; outside, the measured rate decides as always.
TEST_F(ClipTest, TheClipsClockStepsAThirtiethOfASecond) {
  struct Case {
    bool recording;
    double fps;
    float step;
  };
  const Case cases[] = {{false, 60.0, 0.25f}, {false, 10.0, 1.5f}, {false, 0.0, 1.0f},
                        {true, 60.0, 0.5f},   {true, 10.0, 0.5f},  {true, 0.0, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.recording ? "recording" : "live") << " at " << c.fps);
    ResetClip();
    fake::clip = {};
    camX = 0.0f;
    camZ = 0.0f;
    camYaw = 0.0f;
    bobPhase = 0.0f;
    fps = c.fps;
    if (c.recording) ShiftF9();
    ASSERT_EQ(ClipRecording(), c.recording);
    WindowProcedure(0, plat::kWmKeyDown, plat::kVkW, 0);
    Frames(4);
    WindowProcedure(0, plat::kWmKeyUp, plat::kVkW, 0);
    EXPECT_NEAR(camZ, -4 * c.step, 1e-5);
    EXPECT_NEAR(bobPhase, 4 * c.step / 10, 1e-5);
  }
}

// T starts the turntable from its beginning; T again, a walking or turning key or a mouse
// move ends it, the camera staying where the turntable had it.
TEST_F(ClipTest, TheTurntableEndsOnTheUsersInput) {
  struct Case {
    const char* what;
    std::uint32_t message;
    plat::WParam key;
  };
  const Case cases[] = {{"T", plat::kWmKeyUp, plat::kVkT},       {"W", plat::kWmKeyDown, plat::kVkW},
                        {"Left", plat::kWmKeyDown, plat::kVkLeft}, {"D", plat::kWmKeyDown, plat::kVkD},
                        {"a mouse move", plat::kWmMouseMove, 0}};
  fps = 30.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Key(plat::kVkT);
    ASSERT_TRUE(TurntableRunning());
    const TurntablePose start = TurntablePoseAt(0.0);
    EXPECT_EQ(camX, start.x);
    EXPECT_EQ(camYaw, start.yaw);
    Frames(15);
    EXPECT_NEAR(TurntableTime(), 0.5, 1e-9);
    const TurntablePose now = TurntablePoseAt(0.5);
    EXPECT_EQ(camX, now.x);
    EXPECT_EQ(camZ, now.z);
    EXPECT_EQ(camYaw, now.yaw);
    if (c.message == plat::kWmKeyUp) WindowProcedure(0, plat::kWmKeyDown, c.key, 0);
    // A pixel off the look point: the user's move, too small to turn by itself.
    WindowProcedure(0, c.message, c.key, c.message == plat::kWmMouseMove ? plat::MakeLParam(kW / 2 + 1, kH / 2) : 0);
    EXPECT_FALSE(TurntableRunning());
    EXPECT_EQ(camX, now.x);
    EXPECT_EQ(camZ, now.z);
    EXPECT_EQ(camYaw, now.yaw);
    if (c.message == plat::kWmKeyDown) WindowProcedure(0, plat::kWmKeyUp, c.key, 0);
    Frames(2);
    EXPECT_EQ(camX, now.x) << "the camera moved on by itself";
  }
  // The cursor put back on the look point is no move of the user's; the cursor found away
  // from it at a frame (the page's finger moves it so) is.
  Key(plat::kVkT);
  WindowProcedure(0, plat::kWmMouseMove, 0, plat::MakeLParam(kW / 2, kH / 2));
  Frames(1);
  EXPECT_TRUE(TurntableRunning());
  fake::cursorX = kW / 2 + 3;
  Frames(1);
  EXPECT_FALSE(TurntableRunning());
}

// Shift+F9 records until Shift+F9 again, at most 30 seconds: frame 900 ends it.
TEST_F(ClipTest, ARecordingEndsAtThirtySeconds) {
  ShiftF9();
  ASSERT_TRUE(ClipRecording());
  EXPECT_FALSE(TurntableRunning());
  Frames(899);
  EXPECT_FALSE(fake::Called("FinishClip"));
  Frames(1);
  EXPECT_TRUE(fake::Called("FinishClip"));
  Frames(3);
  EXPECT_EQ(fake::clip.frames.size(), 900u);
}

// A window made smaller during a clip: the clip keeps its size, the view in its lower left
// part and black where the window no longer reaches.
TEST_F(ClipTest, AClipKeepsItsSizeWhenTheWindowShrinks) {
  ShiftF9();
  Frames(1);
  WindowProcedure(0, plat::kWmSize, 0, plat::MakeLParam(20, 10));
  Frames(1);
  ASSERT_EQ(fake::clip.frames.size(), 2u);
  const std::vector<std::uint8_t>& f = fake::clip.frames[1];
  ASSERT_EQ(f.size(), 32u * 24 * 4);
  std::vector<std::uint8_t> view(20 * 10 * 4);
  glReadPixels(0, 0, 20, 10, GL_RGBA, GL_UNSIGNED_BYTE, view.data());
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::uint8_t* p = f.data() + (y * 32 + x) * 4;
      if (x < 20 && y < 10) {
        ASSERT_EQ(std::memcmp(p, view.data() + (y * 20 + x) * 4, 4), 0) << x << "," << y;
      } else {
        ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
      }
    }
}

struct HudRow {
  std::string text;
  std::int32_t x, drop;
  float r, g, b;
};

std::vector<HudRow> Rows() {
  HudLines hud;
  ComposeHud(hud);
  std::vector<HudRow> rows;
  for (int i = 0; i < hud.count; ++i)
    rows.push_back({std::string(hud.items[i].text, hud.items[i].length), hud.items[i].x, hud.items[i].drop,
                    hud.colour[i][0], hud.colour[i][1], hud.colour[i][2]});
  return rows;
}

const HudRow* Find(const std::vector<HudRow>& rows, const std::string& prefix) {
  for (const HudRow& r : rows)
    if (r.text.rfind(prefix, 0) == 0) return &r;
  return nullptr;
}

// The turntable's line, the red mark with the whole seconds recorded under it, then the
// line of the save's end, one per way it ends.
TEST_F(ClipTest, TheHudTellsOfTheTurntableTheRecordingAndTheSave) {
  Key(plat::kVkF9);
  Frames(65);
  std::vector<HudRow> rows = Rows();
  const HudRow* turntable = Find(rows, Bytes(Cp1251(u8"Облёт камеры")));
  ASSERT_NE(turntable, nullptr);
  EXPECT_EQ(turntable->text, Bytes(Cp1251(u8"Облёт камеры для ролика (\"F9\" - стоп)")));
  EXPECT_EQ(turntable->drop, 40);
  const HudRow* mark = Find(rows, Bytes(Cp1251(u8"\u2022 Запись ролика: ")));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->text, Bytes(Cp1251(u8"\u2022 Запись ролика: 2 с")));
  EXPECT_EQ(mark->drop, 55);
  EXPECT_EQ(mark->r, 1.0f);
  EXPECT_EQ(mark->g, 0.0f);
  EXPECT_EQ(mark->b, 0.0f);

  using Kind = plat::ClipSaved::Kind;
  struct Case {
    Kind kind;
    std::string name, folder;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {Kind::Saved, "Vitrelle 2027-01-03 10.00.00.mp4", "~/Видео", 0,
       Bytes(Cp1251(u8"Ролик сохранён: Vitrelle 2027-01-03 10.00.00.mp4 в ~/Видео"))},
      {Kind::Saved, "Vitrelle 2027-01-03 10.00.00 (2).mp4", "/mnt/\u4e2d", 0,
       Bytes(Cp1251(u8"Ролик сохранён: Vitrelle 2027-01-03 10.00.00 (2).mp4 в /mnt/?"))},
      {Kind::Shared, "Vitrelle 2027-01-03 10.00.00.mp4", "", 0,
       Bytes(Cp1251(u8"Ролик передан: Vitrelle 2027-01-03 10.00.00.mp4"))},
      {Kind::NoSpace, "", "", 28, Bytes(Cp1251(u8"Ролик не сохранён: нет места на диске"))},
      {Kind::NoPermission, "", "", 13, Bytes(Cp1251(u8"Ролик не сохранён: нет доступа к папке видео"))},
      {Kind::Failed, "", "", 5, Bytes(Cp1251(u8"Ролик не сохранён: ошибка 5"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetClip();
    fake::clip = {};
    fake::clipResult.kind = c.kind;
    fake::clipResult.name = c.name;
    fake::clipResult.folder = c.folder;
    fake::clipResult.code = c.code;
    ShiftF9();
    Frames(3);
    ShiftF9();
    EXPECT_EQ(ClipLineShown(), nullptr) << "a line before the save's end was polled";
    Frames(1);
    ASSERT_NE(ClipLineShown(), nullptr);
    EXPECT_EQ(ClipLineShown(), c.line);
    rows = Rows();
    const HudRow* line = Find(rows, c.line);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->drop, 40);
    EXPECT_EQ(Find(rows, Bytes(Cp1251(u8"\u2022 Запись"))), nullptr);
  }
}

// A clip the platform will not start (the one before is still being written): a line
// says so, and the clock and the camera stay the user's.
TEST_F(ClipTest, AClipThatCannotStartSaysSo) {
  fake::clipStarts = false;
  Key(plat::kVkF9);
  EXPECT_FALSE(ClipRecording());
  EXPECT_FALSE(TurntableRunning());
  EXPECT_EQ(camX, 3.0f);
  ASSERT_NE(ClipLineShown(), nullptr);
  EXPECT_EQ(std::string(ClipLineShown()), Bytes(Cp1251(u8"Ролик не начат: прежний ещё сохраняется")));
}

// Escape during a clip: the loop ends and the clip is given up, not finished.
TEST_F(ClipTest, EscapeDuringAClipAbandonsIt) {
  Key(plat::kVkF9);
  Frames(3);
  fake::Post(plat::kWmKeyDown, plat::kVkEscape);
  RunMainLoop();
  AbandonRunningClip();
  EXPECT_TRUE(fake::Called("AbandonClip"));
  EXPECT_FALSE(fake::Called("FinishClip"));
  EXPECT_FALSE(ClipRecording());
  EXPECT_FALSE(TurntableRunning());
}

}  // namespace
