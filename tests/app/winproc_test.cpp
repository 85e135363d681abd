// The window procedure against the scripted platform: key table, model switch order,
// display toggles, frame-rate sample, mouse turn, capture, resize and close.
#include <gtest/gtest.h>

#include <memory>

#include "app/mainform.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "base/glinc.h"
#include "support/fake_platform.h"
#include "platform/null/offscreen.h"
#include "support/temp_dir.h"

namespace {

// Vertex count of each model file written by WriteAllModels, by state.
int VerticesOfState(int state) { return state == 0 ? 12 : state + 2; }

class WindowProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    WriteAllModels(dir_);
    form_ = std::make_unique<Tmainform>();
    form_->Width = 1024;
    form_->Height = 768;
    mainform = form_.get();
    model_ = std::make_unique<Tmodel>();
    model_->LoadFromFile("model\\teaport.txt");
    displayModel = model_.get();
  }
  void TearDown() override {
    mainform = nullptr;
    displayModel = nullptr;
  }

  plat::LResult Send(std::uint32_t message, plat::WParam wParam = 0, plat::LParam lParam = 0) {
    return WindowProcedure(0x100, message, wParam, lParam);
  }
  void Release(int vk) { Send(plat::kWmKeyUp, static_cast<plat::WParam>(vk)); }

  TempCurrentDir dir_;
  std::unique_ptr<Tmainform> form_;
  std::unique_ptr<Tmodel> model_;
};

TEST_F(WindowProcedureTest, KeyDownSetsAndKeyUpClears) {
  EXPECT_EQ(Send(plat::kWmKeyDown, 87), 0);
  EXPECT_TRUE(keys[87]);
  Send(plat::kWmKeyDown, 87);  // auto-repeat
  EXPECT_TRUE(keys[87]);
  EXPECT_EQ(Send(plat::kWmKeyUp, 87), 0);
  EXPECT_FALSE(keys[87]);
}

struct SwitchCase {
  const char* name;
  std::vector<int> held;
  int released;
  int startState;
  int expectedState;
};

TEST_F(WindowProcedureTest, ModelSwitchFollowsTableOrder) {
  const SwitchCase cases[] = {
      {"digit 5 released", {53}, 53, 1, 5},
      {"digit 0 picks the plant", {48}, 48, 1, 0},
      {"3 and 5 held, 5 released: 3 is first", {51, 53}, 53, 1, 3},
      {"3 and 5 held, 3 released", {51, 53}, 51, 1, 3},
      {"0 and 9 held: 9, since 0 comes last", {48, 57}, 48, 1, 9},
      {"2 held, W released", {50, 87}, 87, 1, 2},
      {"keypad 5 switches nothing", {101}, 101, 1, 1},
      {"no digit held", {87}, 87, 4, 4},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(std::begin(keys), std::end(keys), false);
    modelState = c.startState;
    for (int k : c.held) Send(plat::kWmKeyDown, static_cast<plat::WParam>(k));
    Release(c.released);
    EXPECT_EQ(modelState, c.expectedState);
    EXPECT_FALSE(keys[c.released]);
    if (c.expectedState != c.startState) {
      EXPECT_EQ(displayModel->vertexCount, VerticesOfState(c.expectedState));
    }
  }
}

TEST_F(WindowProcedureTest, DigitOfTheShownModelLoadsNothing) {
  modelState = 3;
  displayModel->vertexCount = 99;  // a reload would replace it
  Send(plat::kWmKeyDown, 51);
  Release(51);
  EXPECT_EQ(modelState, 3);
  EXPECT_EQ(displayModel->vertexCount, 99);
}

TEST_F(WindowProcedureTest, FailedSwitchEscapesAndKeepsTheState) {
  dir_.Remove("model/sphere.txt");
  Send(plat::kWmKeyDown, 51);
  try {
    Release(51);
    FAIL() << "the load error must reach the caller";
  } catch (const FileIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
  EXPECT_EQ(modelState, 1);
}

TEST_F(WindowProcedureTest, HologramAndHelpTogglesFlipOncePerRelease) {
  for (int i = 0; i < 5; ++i) Send(plat::kWmKeyDown, 72);  // auto-repeat
  Release(72);
  EXPECT_TRUE(showHologram);
  EXPECT_FALSE(keys[72]);

  Send(plat::kWmKeyDown, 72);
  Send(plat::kWmKeyDown, 87);
  Release(87);  // any key released while H is held flips it
  EXPECT_FALSE(showHologram);
  Release(72);
  EXPECT_TRUE(showHologram);

  Send(plat::kWmKeyDown, 112);
  Release(112);
  EXPECT_TRUE(helpShown);

  Send(plat::kWmKeyDown, 72);
  Send(plat::kWmKeyDown, 112);
  Release(112);  // F1 released while H held: both flip
  EXPECT_FALSE(helpShown);
  EXPECT_FALSE(showHologram);
}

TEST_F(WindowProcedureTest, TimerSamplesTheFrameRate) {
  frameCount = 37;
  EXPECT_EQ(Send(plat::kWmTimer, 1), 0);
  EXPECT_DOUBLE_EQ(fps, 74.0);
  EXPECT_EQ(frameCount, 0);

  frameCount = 12;
  Send(plat::kWmTimer, 2);
  EXPECT_DOUBLE_EQ(fps, 74.0);
  EXPECT_EQ(frameCount, 12);
}

TEST_F(WindowProcedureTest, QuietMessagesChangeNothing) {
  camYaw = 10.0f;
  frameCount = 5;
  for (std::uint32_t m : {plat::kWmMouseWheel, plat::kWmCreate}) {
    EXPECT_EQ(Send(m, 1, 1), 0);
  }
  EXPECT_EQ(camYaw, 10.0f);
  EXPECT_EQ(frameCount, 5);
  EXPECT_FALSE(fake::Called("DefaultWindowProc"));
}

TEST_F(WindowProcedureTest, SystemKeysAndOthersGoToDefaultProcessing) {
  for (std::uint32_t m : {plat::kWmSysKeyDown, plat::kWmSysKeyUp, plat::kWmMButtonDown, plat::kWmChar}) {
    fake::calls.clear();
    Send(m, 72);
    EXPECT_TRUE(fake::Called("DefaultWindowProc")) << m;
  }
  EXPECT_FALSE(keys[72]);
  EXPECT_FALSE(showHologram);
}

TEST_F(WindowProcedureTest, MouseMoveTurnsAndWrapsOnce) {
  struct Case {
    float yaw;
    int x;
    float expected;
  };
  const Case cases[] = {
      {100.0f, 512 - 25, 102.0f}, {100.0f, 512 + 25, 98.0f}, {100.0f, 512 - 9, 100.0f},
      {100.0f, 512 + 9, 100.0f},  {358.0f, 512 - 50, 3.0f},  {2.0f, 512 + 50, 357.0f},
      {360.0f, 512, 360.0f},      {0.0f, 512, 0.0f},
  };
  for (const Case& c : cases) {
    camYaw = c.yaw;
    Send(plat::kWmMouseMove, 0, plat::MakeLParam(static_cast<unsigned>(c.x), 300));
    EXPECT_FLOAT_EQ(camYaw, c.expected) << "yaw " << c.yaw << " x " << c.x;
  }
}

TEST_F(WindowProcedureTest, EveryButtonMessageRecapturesTheMouse) {
  for (std::uint32_t m : {plat::kWmLButtonDown, plat::kWmLButtonUp, plat::kWmRButtonDown, plat::kWmRButtonUp}) {
    fake::calls.clear();
    EXPECT_EQ(Send(m, 0, plat::MakeLParam(10, 20)), 0);
    ASSERT_EQ(fake::calls.size(), 2u);
    EXPECT_EQ(fake::calls[0], "ReleaseMouse");
    EXPECT_EQ(fake::calls[1], "CaptureMouse");
  }
  // Empty slots are skipped.
  form_->OnMouseDown = {};
  form_->OnMouseUp = {};
  Send(plat::kWmLButtonDown, 0, plat::MakeLParam(1, 2));
  Send(plat::kWmRButtonUp, 0, plat::MakeLParam(1, 2));
}

TEST_F(WindowProcedureTest, CloseRequestPostsQuitWithoutDestroying) {
  EXPECT_EQ(Send(plat::kWmClose), 0);
  EXPECT_EQ(fake::quitCode, 0);
  EXPECT_FALSE(fake::Called("DestroyPopupWindow"));
  ASSERT_FALSE(fake::queue.empty());
  EXPECT_EQ(fake::queue.back().message, plat::kWmQuit);
}

TEST_F(WindowProcedureTest, SizeSetsTheViewportWithHeightAtLeastOne) {
  OsMesaContext gl(64, 64);
  Send(plat::kWmSize, 0, plat::MakeLParam(640, 0));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 1);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // gluPerspective puts f / aspect in [0] and f in [5]: their ratio is the aspect.
  EXPECT_NEAR(projection[5] / projection[0], 640.0, 1e-3);
  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

}  // namespace
