// The program body and the loop against the scripted platform: idle-frame order, mouse
// look with truncating division, pitch clamp, Escape, quit, and the unhandled-error box.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <memory>

#include "app/mainform.h"
#include "app/mainloop.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "platform/null/offscreen.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    form_ = std::make_unique<Tmainform>();
    form_->Width = 1024;
    form_->Height = 768;
    mainform = form_.get();
    hudWidth = 1024;
    hudHeight = 768;
    plat::RegisterWindowClass("OpenGL", WindowProcedure, plat::ModuleInstance());
    // Empty models: the frames drawn here show the room only.
    displayModel = &models_[0];
    plantModel = &models_[1];
    glassBoxModel = &models_[2];
  }
  void TearDown() override {
    mainform = nullptr;
    displayModel = plantModel = glassBoxModel = nullptr;
  }

  Tmodel models_[3];
  OsMesaContext gl_{32, 32};
  std::unique_ptr<Tmainform> form_;
};

TEST_F(MainLoopTest, IdleFrameCountsDrawsPresentsAndRecentres) {
  fake::cursorX = 700;
  fake::cursorY = 100;
  EXPECT_FALSE(RunIdleFrame());
  EXPECT_EQ(frameCount, 1);
  EXPECT_TRUE(fake::Called("SwapWindowBuffers"));
  EXPECT_EQ(fake::cursorX, 512);
  EXPECT_EQ(fake::cursorY, 384);
}

TEST_F(MainLoopTest, MouseLookTruncatesTowardZero) {
  struct Case {
    int dx, dy;  // cursor offset from the fixed point
    float yawTurn, pitchTurn;
  };
  const Case cases[] = {
      {-39, 39, 1.0f, 1.0f},   {39, -39, -1.0f, -1.0f}, {40, -40, -2.0f, -2.0f},
      {-19, 19, 0.0f, 0.0f},   {-20, 20, 1.0f, 1.0f},   {0, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    camYaw = 100.0f;
    camPitch = 0.0f;
    fake::cursorX = 512 + c.dx;
    fake::cursorY = 384 + c.dy;
    RunIdleFrame();
    EXPECT_FLOAT_EQ(camYaw, 100.0f + c.yawTurn) << c.dx;
    EXPECT_FLOAT_EQ(camPitch, c.pitchTurn) << c.dy;
  }
}

TEST_F(MainLoopTest, OddWidthHalvesDown) {
  form_->Width = 1023;
  form_->Height = 767;
  RunIdleFrame();
  EXPECT_EQ(fake::cursorX, 511);
  EXPECT_EQ(fake::cursorY, 383);
}

TEST_F(MainLoopTest, PitchIsClampedToSixtyDegrees) {
  struct Case {
    float start;
    int dy;
    float expected;
  };
  const Case cases[] = {{59.0f, 20, 60.0f}, {58.0f, 80, 60.0f}, {60.0f, 0, 60.0f},
                        {-59.0f, -40, -60.0f}, {-60.0f, 0, -60.0f}};
  for (const Case& c : cases) {
    camPitch = c.start;
    fake::cursorX = 512;
    fake::cursorY = 384 + c.dy;
    RunIdleFrame();
    EXPECT_FLOAT_EQ(camPitch, c.expected) << c.start << " + " << c.dy;
  }
}

// The hand in a frame: its look after the mouse's (one turn on the other), its walk
// after the keys'; the looks are used once, the walk holds from frame to frame.
TEST_F(MainLoopTest, HandLooksAfterTheMouseAndWalksAfterTheKeys) {
  fps = 15.0;
  camYaw = 10.0f;
  fake::cursorX = 512 - 40;  // the mouse turns 2 left
  fake::cursorY = 384;
  fake::hand.turnLeft = 0.5f;
  fake::hand.tiltDown = 70.0f;  // past the bound the mouse keeps too
  fake::hand.walkForward = 0.5f;
  keys[plat::kVkW] = true;
  EXPECT_FALSE(RunIdleFrame());
  EXPECT_FLOAT_EQ(camYaw, 12.5f);
  EXPECT_FLOAT_EQ(camPitch, 60.0f);
  const double rad = 12.5 * M_PI / 180.0;
  EXPECT_NEAR(camX, -1.5 * std::sin(rad), 1e-5);
  EXPECT_NEAR(camZ, -1.5 * std::cos(rad), 1e-5);
  keys[plat::kVkW] = false;
  RunIdleFrame();
  EXPECT_FLOAT_EQ(camYaw, 12.5f) << "a look is used once";
  EXPECT_NEAR(camX, -2.0 * std::sin(rad), 1e-5) << "the walk holds";
}

TEST_F(MainLoopTest, EscapeEndsAfterTheFrameWithoutWalking) {
  keys[plat::kVkEscape] = true;
  keys[plat::kVkW] = true;  // W would walk
  camX = 1.0f;
  camZ = 1.0f;
  fake::cursorX = 512 - 40;
  fake::cursorY = 384;
  camYaw = 10.0f;
  EXPECT_TRUE(RunIdleFrame());
  EXPECT_TRUE(fake::Called("SwapWindowBuffers"));
  EXPECT_FLOAT_EQ(camYaw, 12.0f);  // the mouse look still applies
  EXPECT_FLOAT_EQ(camX, 1.0f);
  EXPECT_FLOAT_EQ(camZ, 1.0f);
}

TEST_F(MainLoopTest, WaitingQuitEndsTheLoopBeforeAnyFrame) {
  fake::Post(plat::kWmKeyDown, plat::kVkW);
  fake::Post(plat::kWmQuit);
  fake::Post(plat::kWmKeyDown, plat::kVkA);
  RunMainLoop();
  EXPECT_FALSE(fake::Called("SwapWindowBuffers"));
  EXPECT_EQ(frameCount, 0);
  EXPECT_TRUE(keys[plat::kVkW]);   // messages before the quit were dispatched
  EXPECT_FALSE(keys[plat::kVkA]);  // none after it
}

TEST_F(MainLoopTest, EveryWaitingMessageComesBeforeTheNextFrame) {
  fake::Post(plat::kWmKeyDown, plat::kVkEscape);
  fake::Post(plat::kWmKeyUp, plat::kVkEscape);
  fake::Post(plat::kWmKeyDown, plat::kVkEscape);  // held when the queue runs dry
  RunMainLoop();
  EXPECT_EQ(frameCount, 1);
}

TEST(UnhandledErrorText, FormatsKindModuleAddressAndMessage) {
  struct Case {
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {"File not found", "Exception FileIoError in module vitrelle at 0040A1B2.\nFile not found.\n"},
      {"Ends with a point.", "Exception FileIoError in module vitrelle at 0040A1B2.\nEnds with a point.\n"},
      {"", "Exception FileIoError in module vitrelle at 0040A1B2.\n.\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnhandledErrorText("FileIoError", "vitrelle", 0x40A1B2, c.message), c.expected);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    dir_.Write("config.ini", "[MAIN]\nfulscreen=0\nwidth=64\nheight=48\n");
    WriteAllModels(dir_);
  }
  void TearDown() override { fake::glContext.reset(); }
  TempCurrentDir dir_;
};

TEST_F(ProgramTest, CloseRequestEndsWithZeroAndTearsDown) {
  fake::Post(plat::kWmClose);
  EXPECT_EQ(ProgramMain(), 0);
  EXPECT_TRUE(fake::boxes.empty());
  for (const char* step : {"MakeGlContextCurrent(none)", "DeleteGlContext", "ReleaseWindowDeviceContext",
                           "DestroyPopupWindow", "UnregisterWindowClass"})
    EXPECT_TRUE(fake::Called(step)) << step;
  EXPECT_FALSE(fake::Called("RestoreDisplayMode"));
  EXPECT_EQ(fake::cursorCount, 0);  // hidden once before the loop, shown once after
}

TEST_F(ProgramTest, MissingModelShowsApplicationErrorAndEndsWithOne) {
  dir_.Remove("model/box.txt");
  EXPECT_EQ(ProgramMain(), 1);
  ASSERT_EQ(fake::boxes.size(), 1u);
  const fake::Box& box = fake::boxes[0];
  EXPECT_EQ(box.title, "Application Error");
  EXPECT_EQ(box.flags, 0x2010u);
  EXPECT_EQ(box.text.rfind("Exception FileIoError in module ", 0), 0u) << box.text;
  const std::string tail = "\nFile not found.\n";
  ASSERT_GE(box.text.size(), tail.size());
  EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
  EXPECT_FALSE(fake::Called("SwapWindowBuffers"));
}

TEST_F(ProgramTest, FailedSwitchAtAKeyEndsWithOne) {
  dir_.Write("model/sphere.txt", "3 1 0 0 0 1 0 0 0 1 0 0 1 zz");
  fake::Post(plat::kWmKeyDown, plat::kVkDigit0 + 3);
  fake::Post(plat::kWmKeyUp, plat::kVkDigit0 + 3);
  EXPECT_EQ(ProgramMain(), 1);
  ASSERT_EQ(fake::boxes.size(), 1u);
  EXPECT_NE(fake::boxes[0].text.find("Invalid numeric input."), std::string::npos) << fake::boxes[0].text;
}

TEST_F(ProgramTest, FailedCreationNeverEntersTheLoop) {
  fake::failAt = "CreateGlContext";
  fake::Post(plat::kWmKeyDown, plat::kVkW);
  EXPECT_EQ(ProgramMain(), 1);
  EXPECT_FALSE(fake::Called("SwapWindowBuffers"));
  EXPECT_FALSE(keys[plat::kVkW]);
  EXPECT_FALSE(fake::Called("ShowCursor(false)"));
}

}  // namespace
